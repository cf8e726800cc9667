// The panel as an LV2 UI: Drive travels only through the plug-in's control port, as the
// host carries it, and drags reach the host as touches of that port.

#include "EditorSize/EditorSizeSetting.h"
#include "EditorTestSupport.h"
#include "Formats/LV2/Lv2Ports.h"
#include "Formats/LV2/TorvaLv2Editor.h"
#include "RecordingLv2UiHost.h"
#include "SettingsCases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace
{
/** A UI for one of the plug-ins, built on the message thread, its knob at hand. */
struct Lv2EditorSession
{
    Lv2EditorSession (const torva::lv2::PortLayout& layout,
                      bool hostOffersTouch,
                      bool hostOffersResize = false)
    {
        onMessageThread (
            [&]
            {
                editor = std::make_unique<TorvaLv2Editor> (layout,
                                                           RecordingLv2UiHost::write,
                                                           &host,
                                                           hostOffersTouch ? &host.touch : nullptr,
                                                           hostOffersResize ? &host.resize : nullptr);
                panel = dynamic_cast<TorvaUI*> (&editor->getPanel());
                ASSERT_NE (panel, nullptr);
                knob = dynamic_cast<VeskSlider*> (panel->getChildComponent (2));
                ASSERT_NE (knob, nullptr);
            });
    }

    ~Lv2EditorSession()
    {
        onMessageThread ([this] { editor.reset(); });
    }

    /** The host reports a port's value; the panel polls. */
    void hostSetsPort (std::uint32_t port, float value)
    {
        onMessageThread (
            [&]
            {
                editor->portEvent (port, sizeof (float), 0, &value);
                panel->timerCallback (TorvaUI::pollTimerId);
            });
    }

    RecordingLv2UiHost host;
    std::unique_ptr<TorvaLv2Editor> editor;
    TorvaUI* panel = nullptr;
    VeskSlider* knob = nullptr;
};
} // namespace

TEST (Lv2Editor, DragWritesTheDrivePortBetweenATouchAndItsRelease)
{
    Lv2EditorSession session (torva::lv2::stereo, true);
    session.hostSetsPort (torva::lv2::stereo.port (torva::settings::drive), 0.3f);
    ASSERT_TRUE (session.host.events.empty());

    onMessageThread (
        [&]
        {
            SimulatedMouse mouse (*session.knob);
            mouse.press ({ 110.0f, 110.0f });

            for (float y = 105.0f; y >= 60.0f; y -= 5.0f)
                mouse.dragTo ({ 112.0f, y });

            mouse.release();
        });

    using Kind = RecordingLv2UiHost::Kind;
    const auto& events = session.host.events;
    ASSERT_EQ (events.size(), 12u);
    EXPECT_EQ (events.front().kind, Kind::grab);
    EXPECT_EQ (events.back().kind, Kind::release);

    float previous = 0.3f;

    for (const auto& event : events)
    {
        EXPECT_EQ (event.port, 4u);

        if (event.kind != Kind::write)
            continue;

        // The float protocol: one float, format 0.
        EXPECT_EQ (event.protocol, 0u);
        EXPECT_EQ (event.size, sizeof (float));
        EXPECT_GT (event.value, previous);
        previous = event.value;
    }

    // 50 pixels of the 250 that span the range, from the value the host reported.
    EXPECT_EQ (previous, static_cast<float> (static_cast<double> (0.3f) + 50.0 / 250.0));
    EXPECT_EQ (session.editor->getDrive(), previous);
}

TEST (Lv2Editor, HostsPortEventsMoveTheKnobOnThePollWithoutEcho)
{
    Lv2EditorSession session (torva::lv2::mono, true);
    session.hostSetsPort (torva::lv2::mono.port (torva::settings::drive), 0.7f);
    onMessageThread ([&] { EXPECT_EQ (session.knob->getValue(), static_cast<double> (0.7f)); });

    // News of other ports, or in another protocol or size, is not Drive.
    const float other = 0.1f;
    const struct
    {
        std::uint32_t port, size, protocol;
    } ignored[] = { { torva::lv2::stereo.port (torva::settings::drive), sizeof (float), 0 },
                    { torva::lv2::mono.port (torva::settings::drive), 2, 0 },
                    { torva::lv2::mono.port (torva::settings::drive), sizeof (float), 1 } };

    for (const auto& event : ignored)
    {
        onMessageThread ([&] { session.editor->portEvent (event.port, event.size, event.protocol, &other); });
        EXPECT_EQ (session.editor->getDrive(), 0.7f)
            << event.port << ", " << event.size << ", " << event.protocol;
    }

    EXPECT_TRUE (session.host.events.empty());
}

TEST (Lv2Editor, WithoutTouchTheHostStillGetsTheValue)
{
    Lv2EditorSession session (torva::lv2::mono, false);
    session.hostSetsPort (torva::lv2::mono.port (torva::settings::drive), 0.9f);
    onMessageThread ([&] { SimulatedMouse (*session.knob).doubleClick ({ 100.0f, 120.0f }); });

    ASSERT_EQ (session.host.events.size(), 1u);
    EXPECT_EQ (session.host.events[0].kind, RecordingLv2UiHost::Kind::write);
    EXPECT_EQ (session.host.events[0].port, 2u);
    EXPECT_EQ (session.host.events[0].value, 0.2f);
}

TEST (Lv2Editor, MenuItemsWriteTheirSettingsPortAndTheHostsValuesShowOnThePanel)
{
    Lv2EditorSession session (torva::lv2::mono, true);
    const auto& mono = torva::lv2::mono;
    namespace settings = torva::settings;

    // The host reports the settings' ports; the panel shows the playing factor.
    session.hostSetsPort (mono.port (settings::oversampling), 16.0f);
    session.hostSetsPort (mono.port (settings::renderOversampling), 4.0f);
    session.hostSetsPort (mono.port (settings::filters), 1.0f);
    onMessageThread ([&] { EXPECT_EQ (session.panel->getShownOversamplingFactor(), 16); });
    EXPECT_EQ (session.editor->getSettings(),
               (torva::test::playbackAt (16, 4, torva::OversamplingFilters::lowLatency)));

    // Item by item, among those that are not headers, in menu order: from another choice
    // of its setting, as the host reports it, each writes its own setting's port, once, with
    // the choice's port value; the choice already made writes nothing.
    const auto click = [&] (int index)
    {
        session.host.events.clear();
        onMessageThread (
            [&]
            {
                if (const auto action = menuAction (*session.panel, index))
                    action();
            });
    };

    int index = 1; // 0 types Drive's value

    for (const auto* setting : settings::all)
    {
        if (!setting->inMenu)
            continue;

        for (const auto& choice : setting->choices)
        {
            const auto& other =
                choice.value == setting->choices[0].value ? setting->choices[1] : setting->choices[0];
            session.hostSetsPort (mono.port (*setting), other.portValue);
            click (index);

            ASSERT_EQ (session.host.events.size(), 1u) << "item " << index;
            EXPECT_EQ (session.host.events[0].kind, RecordingLv2UiHost::Kind::write);
            EXPECT_EQ (session.host.events[0].port, mono.port (*setting)) << "item " << index;
            EXPECT_EQ (session.host.events[0].value, choice.portValue) << "item " << index;
            EXPECT_EQ (session.editor->getSettings().valueOf (*setting), choice.value) << "item " << index;

            click (index);
            EXPECT_TRUE (session.host.events.empty()) << "item " << index << " again";
            ++index;
        }
    }

    onMessageThread ([&] { EXPECT_EQ (session.panel->getShownOversamplingFactor(), 16); });
}

TEST (Lv2Editor, SizeFromTheMenuGrowsTheWindowAsksTheHostAndIsKeptWhereTheHostCanResize)
{
    // The per-user size setting, in the scratch home that the test program made.
    const auto settings = EditorSizeSetting::getFile();
    ASSERT_TRUE (settings.isAChildOf (scratchFolder())) << settings.getFullPathName();
    settings.deleteRecursively();

    {
        Lv2EditorSession session (torva::lv2::stereo, true, true);
        EXPECT_EQ (session.host.sizes, (std::vector<std::pair<int, int>>{ { 300, 300 } }));

        onMessageThread (
            [&]
            {
                for (const auto& item : menuSection (*session.panel, "Size"))
                    if (item.text == "200 %")
                        item.action();

                EXPECT_EQ (session.editor->getContent().getWidth(), 600);
                EXPECT_EQ (session.editor->getContent().getHeight(), 600);
            });

        EXPECT_EQ (session.host.sizes.back(), std::make_pair (600, 600));
        EXPECT_TRUE (session.host.events.empty()) << "the size is no port";

        // The host's display scale (ui:scaleFactor) multiplies the user's size; a scale that
        // is not a positive number counts as 1.
        const struct
        {
            float hostScale;
            int size;
        } scales[] = { { 1.5f, 900 }, { 0.0f, 600 }, { std::numeric_limits<float>::quiet_NaN(), 600 } };

        for (const auto& scale : scales)
        {
            onMessageThread ([&] { session.editor->setHostScale (scale.hostScale); });
            EXPECT_EQ (session.host.sizes.back(), std::make_pair (scale.size, scale.size)) << scale.hostScale;
        }
    }

    {
        // The next UI, in any format, opens at the size picked.
        Lv2EditorSession session (torva::lv2::mono, true, true);
        EXPECT_EQ (session.host.sizes, (std::vector<std::pair<int, int>>{ { 600, 600 } }));
    }

    {
        // A host that cannot resize the UI's window gets the panel at 300 by 300, and no sizes
        // to pick.
        Lv2EditorSession session (torva::lv2::stereo, true, false);
        onMessageThread (
            [&]
            {
                EXPECT_TRUE (menuSection (*session.panel, "Size").empty());
                EXPECT_EQ (session.editor->getContent().getWidth(), 300);
            });
    }

    settings.deleteRecursively();
}
