// The editor's size as the user picks it from the panel's menu: the whole editor scales,
// the choice outlives the editor and the process, and a project's state never changes.
// Every run has a scratch home folder (EditorTestMain.cpp), where the choice is kept.

#include "EditorTestSupport.h"

#include "EditorSize/EditorSizeSetting.h"
#include "PluginEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>

// JUCE's Standalone window, header only, on the modules above.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** The items of the menu's "Size" section as the user sees them: "150 %", ticked or not. */
std::vector<MenuItem> sizeItems (TorvaUI& panel)
{
    return menuSection (panel, "Size");
}

/** Picks an item of the panel's menu, as the menu does when the user clicks it. */
void pick (TorvaUI& panel, const juce::String& text)
{
    for (auto& item : sizeItems (panel))
        if (item.text == text)
        {
            ASSERT_TRUE (item.action != nullptr) << text;
            item.action();
            return;
        }

    FAIL() << "no item " << text;
}

juce::String tickedItem (TorvaUI& panel)
{
    for (auto& item : sizeItems (panel))
        if (item.ticked)
            return item.text;

    return {};
}

/** The settings file as the next process reads it. */
juce::String storedSize()
{
    juce::PropertiesFile::Options options;
    return juce::PropertiesFile (EditorSizeSetting::getFile(), options).getValue ("editorSize");
}

/** Screen pixels to a pixel of the panel's pictures: every scale on the way, the user's
    (on the panel) times the host's (on the editor).
*/
float shownScale (const OpenEditor& open)
{
    return juce::Component::getApproximateScaleFactorForComponent (open.knob);
}

juce::MemoryBlock stateOf (TorvaAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** A settings file that starts empty, and nothing left behind for the next test. */
class EditorSize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written only inside the scratch home that the test program made.
#if JUCE_WINDOWS
        if (!EditorSizeSetting::getFile().isAChildOf (scratchFolder()))
            GTEST_SKIP() << "the settings file would go into the real AppData folder";
#endif
        ASSERT_TRUE (EditorSizeSetting::getFile().isAChildOf (scratchFolder()))
            << EditorSizeSetting::getFile().getFullPathName();
        EditorSizeSetting::getFile().deleteRecursively();
    }

    void TearDown() override
    {
        EditorSizeSetting::getFile().deleteRecursively();
    }
};
} // namespace

TEST_F (EditorSize, MenuOffersTheSizesWithTheOneInUseTicked)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);

    onMessageThread (
        [&]
        {
            const auto items = sizeItems (*open.panel);
            ASSERT_EQ (items.size(), 3u);
            EXPECT_EQ (items[0].text, "100 %");
            EXPECT_EQ (items[1].text, "150 %");
            EXPECT_EQ (items[2].text, "200 %");
            EXPECT_EQ (tickedItem (*open.panel), "100 %");

            // A panel whose holder cannot resize its window offers no sizes.
            open.panel->setSizeControl (nullptr);
            EXPECT_TRUE (sizeItems (*open.panel).empty());
        });
}

TEST_F (EditorSize, PickedSizeScalesTheEditorAndOutlivesItAndTheProcess)
{
    TorvaAudioProcessor processor;
    processor.getDriveParameter().setValue (0.65f);
    const auto stateBefore = stateOf (processor);
    HostEventLog host (processor);

    {
        OpenEditor open (processor);

        onMessageThread (
            [&]
            {
                // Nothing stored: 100 %.
                EXPECT_EQ (open.editor->getBounds(), juce::Rectangle<int> (300, 300));
                EXPECT_FALSE (open.panel->isTransformed());
                pick (*open.panel, "150 %");

                // The same 300 by 300 panel, shown half as large again in an editor that
                // grew to hold it (which the host's window follows), its pictures drawn
                // from the paintings for that density.
                EXPECT_EQ (open.panel->getBounds(), juce::Rectangle<int> (300, 300));
                EXPECT_EQ (open.editor->getBounds(), juce::Rectangle<int> (450, 450));
                EXPECT_EQ (open.editor->getLocalArea (open.panel, open.panel->getLocalBounds()),
                           juce::Rectangle<int> (450, 450));
                EXPECT_FALSE (open.editor->isTransformed()) << "the editor's transform is the host's";
                EXPECT_FLOAT_EQ (shownScale (open), 1.5f);
                EXPECT_EQ (tickedItem (*open.panel), "150 %");
            });
    }

    EXPECT_EQ (storedSize(), "150");

    // Reopened: at the size picked.
    {
        OpenEditor open (processor);
        onMessageThread (
            [&]
            {
                EXPECT_EQ (open.editor->getBounds(), juce::Rectangle<int> (450, 450));
                EXPECT_FLOAT_EQ (shownScale (open), 1.5f);
                EXPECT_EQ (tickedItem (*open.panel), "150 %");
            });
    }

    // Restarted: a new process opens its editor at the size picked here.
    juce::ChildProcess restarted;
    ASSERT_TRUE (restarted.start (juce::StringArray{
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        printEditorSizeOption }));
    const auto printed = restarted.readAllProcessOutput();
    ASSERT_TRUE (restarted.waitForProcessToFinish (30000));
    EXPECT_EQ (restarted.getExitCode(), 0u);
    EXPECT_EQ (printed.trim(), "150 450 by 450");

    // Back to 100 %: no scale at all, as before any choice.
    {
        OpenEditor open (processor);
        onMessageThread (
            [&]
            {
                pick (*open.panel, "100 %");
                EXPECT_EQ (open.editor->getBounds(), juce::Rectangle<int> (300, 300));
                EXPECT_FALSE (open.panel->isTransformed());
            });
    }

    EXPECT_EQ (storedSize(), "100");

    // The project saw none of it: the same state, no parameter change, no gesture.
    EXPECT_EQ (stateOf (processor), stateBefore);
    EXPECT_TRUE (host.events().empty());
}

TEST_F (EditorSize, HostScaleAndPickedSizeMultiply)
{
    TorvaAudioProcessor processor;
    OpenEditor open (processor);

    const struct
    {
        float hostScale;
        const char* size;
        float shown;
    } cases[] = {
        { 2.0f, "100 %", 2.0f },
        { 2.0f, "150 %", 3.0f },
        { 1.25f, "200 %", 2.5f },
        { 1.0f, "150 %", 1.5f },
        // Scales a host should never send count as 1.
        { 0.0f, "150 %", 1.5f },
        { -2.0f, "200 %", 2.0f },
        { std::numeric_limits<float>::quiet_NaN(), "150 %", 1.5f },
        { std::numeric_limits<float>::infinity(), "100 %", 1.0f },
    };

    for (const auto& c : cases)
    {
        onMessageThread (
            [&]
            {
                // In either order: the host may tell its scale before or after the pick.
                open.editor->setScaleFactor (c.hostScale);
                pick (*open.panel, c.size);
                EXPECT_FLOAT_EQ (shownScale (open), c.shown) << c.hostScale << " times " << c.size;

                pick (*open.panel, "100 %");
                pick (*open.panel, c.size);
                open.editor->setScaleFactor (c.hostScale);
                EXPECT_FLOAT_EQ (shownScale (open), c.shown) << c.hostScale << " times " << c.size;
            });
    }
}

TEST_F (EditorSize, AnythingButAnOfferedSizeInTheFileOpensAt100Percent)
{
    const auto file = EditorSizeSetting::getFile();
    const auto withValue = [] (const char* value)
    {
        return juce::String (
                   R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="editorSize" val=")")
               + value + R"("/><VALUE name="other" val="kept"/></PROPERTIES>)";
    };

    const struct
    {
        juce::String contents;
        int opensAt;
    } cases[] = {
        { withValue ("200"), 200 },     { withValue ("150"), 150 },  { withValue ("100"), 100 },
        { withValue ("175"), 100 },     { withValue ("150 "), 100 }, { withValue ("150abc"), 100 },
        { withValue ("1.5"), 100 },     { withValue ("-150"), 100 }, { withValue (""), 100 },
        { "not a settings file", 100 }, { juce::String(), 100 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (c.contents));
        EXPECT_EQ (EditorSizeSetting::load(), c.opensAt) << c.contents;
    }

    // A pick keeps whatever else the file holds.
    ASSERT_TRUE (file.replaceWithText (withValue ("175")));
    EXPECT_TRUE (EditorSizeSetting::save (200));
    juce::PropertiesFile::Options options;
    EXPECT_EQ (juce::PropertiesFile (file, options).getValue ("other"), "kept");
    EXPECT_EQ (EditorSizeSetting::load(), 200);

    // Only the sizes offered are stored.
    EXPECT_FALSE (EditorSizeSetting::save (175));
    EXPECT_EQ (EditorSizeSetting::load(), 200);
}

TEST_F (EditorSize, PickedSizeHoldsWhenTheFileCannotBeWritten)
{
    // A folder where the file should be: nothing can be read or written there.
    ASSERT_TRUE (EditorSizeSetting::getFile().createDirectory());
    EXPECT_EQ (EditorSizeSetting::load(), 100);

    TorvaAudioProcessor processor;
    OpenEditor open (processor);

    onMessageThread (
        [&]
        {
            pick (*open.panel, "200 %");
            EXPECT_EQ (open.editor->getBounds(), juce::Rectangle<int> (600, 600));
            EXPECT_EQ (tickedItem (*open.panel), "200 %");
        });

    EXPECT_FALSE (EditorSizeSetting::save (200));
    EXPECT_TRUE (EditorSizeSetting::getFile().isDirectory());
}

TEST_F (EditorSize, StandaloneWindowFollowsThePickedSize)
{
    // A window needs a window system; EditorSize.InTheStandaloneUnderXvfb runs this case on
    // a virtual display.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    onMessageThread (
        [&]
        {
            // The Standalone's own window (JUCE's), without stored settings or audio state.
            juce::StandaloneFilterWindow window ("Torva", juce::Colours::black, nullptr, false);
            window.setVisible (true);

            auto* editor = window.getAudioProcessor()->getActiveEditor();
            ASSERT_NE (editor, nullptr);
            auto* panel = dynamic_cast<TorvaUI*> (editor->getChildComponent (0));
            ASSERT_NE (panel, nullptr);

            auto* content = window.getContentComponent();
            ASSERT_EQ (content->getWidth(), 300);
            const int banner = content->getHeight() - 300; // the muted-input notice, if shown
            const int frameWidth = window.getWidth() - content->getWidth();

            for (const auto& [size, pixels] : { std::pair<const char*, int>{ "150 %", 450 },
                                                std::pair<const char*, int>{ "200 %", 600 },
                                                std::pair<const char*, int>{ "100 %", 300 } })
            {
                pick (*panel, size);
                EXPECT_EQ (content->getWidth(), pixels) << size;
                EXPECT_EQ (content->getHeight(), pixels + banner) << size;
                EXPECT_EQ (window.getWidth(), pixels + frameWidth) << size;
            }
        });
}
