/*
 * Test helpers for the editor: they run work on JUCE's message thread and wait for it, create an
 * editor through the processor and pick out its panel's children, paint components into images and
 * compare them, read the panel's context menu, log what the processor tells its listeners, and
 * drive components with made-up mouse events. SimulatedMouse calls one component's mouse methods
 * directly, while PeerMouse hands raw events to a window's peer so JUCE routes them as real input.
 * EditorSession builds its processor, then the open editor, then the host log, in member order, so
 * the log only starts listening once the editor exists.
 */
#include "EditorTestSupport.h"

#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

juce::File scratchFolder()
{
    return juce::File (TORVA_TEST_SCRATCH);
}

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

void OnDisplay::SetUp()
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
}

void onMessageThread (const std::function<void()>& function)
{
    auto* messageManager = juce::MessageManager::getInstance();

    // Running inline is required here: posting the call and then waiting on the message thread
    // would block the very thread that has to run it.
    if (messageManager->isThisTheMessageThread())
    {
        function();
        return;
    }

    // The lambda captures by reference; those references stay valid because done.wait() does not
    // return until the lambda has run and signalled.
    juce::WaitableEvent done;
    juce::MessageManager::callAsync (
        [&]
        {
            function();
            done.signal();
        });
    done.wait();
}

PngFile decodeEmbedded (const char* data, int size)
{
    std::string error;
    // On failure the test is marked failed but carries on with an empty PngFile, so callers always
    // get a value.
    auto png = PngFile::decode (data, static_cast<size_t> (size), error);
    EXPECT_TRUE (png.has_value()) << error;
    return png.value_or (PngFile{});
}

juce::Image snapshot (juce::Component& component, int scale)
{
    // The image is scale times the component's size and starts cleared to transparent; the
    // transform below lets the component paint in its own logical coordinates, so a 300 by 300
    // component at scale 2 fills a 600 by 600 image.
    juce::Image image (juce::Image::ARGB,
                       component.getWidth() * scale,
                       component.getHeight() * scale,
                       true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
    component.paintEntireComponent (g, false);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    // The -1 keeps a size mismatch from passing as a small count; otherwise pixels are compared
    // for exact equality, so a difference of one level in one channel still counts.
    if (a.getBounds() != b.getBounds())
        return -1;

    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return differing;
}

double contrast (juce::Colour a, juce::Colour b)
{
    // Relative luminance: each channel is turned back into linear light with the sRGB curve, then
    // weighted by how bright it looks to the eye.
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 level)
        {
            const double v = level / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    // The 0.05 offsets keep the ratio finite for black: white against black gives (1 + 0.05) / (0
    // + 0.05) = 21, and two equal colours give 1.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

std::vector<MenuItem> menuSection (TorvaUI& panel, const juce::String& heading)
{
    std::vector<MenuItem> items;
    const auto menu = panel.createContextMenu();
    bool inSection = false;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // Each header switches collection on only if its text matches, and the next header
        // switches it off again, so exactly one section is gathered; an unknown heading, or items
        // placed before any header, give nothing.
        if (item.isSectionHeader)
            inSection = item.text == heading;
        else if (inSection && !item.isSeparator)
            items.push_back ({ item.text, item.isTicked, item.action });
    }

    return items;
}

std::function<void()> menuAction (TorvaUI& panel, int index)
{
    const auto menu = panel.createContextMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (!it.getItem().isSectionHeader && index-- == 0)
            return it.getItem().action;

    return {};
}

HostEventLog::HostEventLog (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch)
{
    processor.addListener (this);
}

HostEventLog::~HostEventLog()
{
    processor.removeListener (this);
}

std::vector<HostEventLog::Event> HostEventLog::events() const
{
    std::lock_guard<std::mutex> guard (lock);
    return log;
}

int HostEventLog::count (Kind kind) const
{
    int n = 0;

    // events() hands back a copy taken under the lock, so the counting itself runs without holding
    // it.
    for (const auto& e : events())
        n += e.kind == kind ? 1 : 0;

    return n;
}

void HostEventLog::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    log.clear();
}

void HostEventLog::add (Kind kind, float value, int index)
{
    // The log expects a single parameter at index 0; any other index fails the test but is still
    // recorded.
    EXPECT_EQ (index, 0);
    std::lock_guard<std::mutex> guard (lock);
    log.push_back ({ kind, value });
}

void HostEventLog::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    add (Kind::value, value, index);
}

void HostEventLog::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
}

void HostEventLog::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    add (Kind::begin, 0.0f, index);
}

void HostEventLog::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    add (Kind::end, 0.0f, index);
}

OpenEditor::OpenEditor (TorvaAudioProcessor& processor)
{
    onMessageThread (
        [&]
        {
            editor.reset (processor.createEditor());
            // A failing ASSERT returns only from this lambda, so the constructor still finishes,
            // leaving the pointers that follow null.
            ASSERT_NE (dynamic_cast<TorvaAudioProcessorEditor*> (editor.get()), nullptr);
            ASSERT_EQ (editor->getNumChildComponents(), 1);

            panel = dynamic_cast<TorvaUI*> (editor->getChildComponent (0));
            ASSERT_NE (panel, nullptr);
            ASSERT_EQ (panel->getNumChildComponents(), 3);

            // Back to front.
            glow = dynamic_cast<juce::ImageButton*> (panel->getChildComponent (0));
            label = dynamic_cast<juce::Label*> (panel->getChildComponent (1));
            knob = dynamic_cast<VeskSlider*> (panel->getChildComponent (2));
            ASSERT_NE (glow, nullptr);
            ASSERT_NE (label, nullptr);
            ASSERT_NE (knob, nullptr);
        });
}

OpenEditor::~OpenEditor()
{
    // The editor is deleted on the message thread, the same thread the constructor created it on.
    onMessageThread ([this] { editor.reset(); });
}

SimulatedMouse::SimulatedMouse (juce::Component& targetComponent)
    : target (targetComponent)
    , clock (juce::Time::currentTimeMillis())
{
}

void SimulatedMouse::holdKeys (juce::ModifierKeys keys)
{
    held = keys.withoutMouseButtons();
}

juce::MouseEvent SimulatedMouse::event (juce::Point<float> at, juce::ModifierKeys mods)
{
    // Held keyboard modifiers are merged into the button flags given, while the down position,
    // down time, click count and drag flag all come from the last press.
    clock += 20; // every event a little later than the one before
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             at,
                             mods.withFlags (held.getRawFlags()),
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &target,
                             &target,
                             juce::Time (clock),
                             downPosition,
                             downTime,
                             clicks,
                             dragged);
}

void SimulatedMouse::press (juce::Point<float> at)
{
    // A press soon after a release at the same place counts as the next click.
    const bool repeat = clicks > 0 && at == downPosition && clock - lastUpTime.toMilliseconds() < 400;
    clicks = repeat ? clicks + 1 : 1;
    position = downPosition = at;
    dragged = false;
    // Plus 20 matches the time event() is about to stamp on this mouseDown.
    downTime = juce::Time (clock + 20);
    target.mouseDown (event (at, juce::ModifierKeys::leftButtonModifier));
}

void SimulatedMouse::dragTo (juce::Point<float> at)
{
    position = at;
    dragged = true;
    target.mouseDrag (event (at, juce::ModifierKeys::leftButtonModifier));
}

void SimulatedMouse::release()
{
    const auto up = event (position, juce::ModifierKeys::leftButtonModifier);
    // Kept so the next press can decide whether it continues a run of clicks.
    lastUpTime = up.eventTime;
    target.mouseUp (up);

    // JUCE follows the second release with a double-click carrying the same details.
    if (clicks >= 2)
        target.mouseDoubleClick (up);
}

void SimulatedMouse::click (juce::Point<float> at)
{
    press (at);
    release();
}

void SimulatedMouse::doubleClick (juce::Point<float> at)
{
    click (at);
    // The second press lands at the same point right after the first release, so it counts as
    // click two and release() then sends mouseDoubleClick.
    click (at);
}

void SimulatedMouse::wheel (juce::Point<float> at, float deltaY)
{
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    position = at;
    target.mouseWheelMove (event (at, {}), details);
}

bool eventually (const std::function<bool()>& condition,
                 const std::function<void()>& meanwhile,
                 int timeoutMs)
{
    // The condition is always checked at least once, even with a zero timeout; meanwhile runs on
    // the calling thread between checks, each 5 ms apart.
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        bool met = false;
        onMessageThread ([&] { met = condition(); });

        if (met)
            return true;

        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));

        if (meanwhile != nullptr)
            meanwhile();
    }
}

std::vector<HostEventLog::Kind> kinds (const std::vector<HostEventLog::Event>& events)
{
    std::vector<HostEventLog::Kind> result;

    for (const auto& event : events)
        result.push_back (event.kind);

    return result;
}

EditorSession::EditorSession (float drive)
{
    // setDrive clears the host log, so this initial change never appears in a test's events.
    setDrive (drive);
}

EditorSession::~EditorSession()
{
    onMessageThread (
        [this]
        {
            // Members are destroyed after this body, in reverse order, so the window is taken down
            // first, then the log stops listening, then the editor is deleted.
            if (open.editor != nullptr && open.editor->isOnDesktop())
                open.editor->removeFromDesktop();
        });
}

juce::ComponentPeer& EditorSession::show()
{
    // No style flags; getPeer() below returns the peer this call has just created.
    open.editor->addToDesktop (0);
    open.editor->setVisible (true);
    return *open.editor->getPeer();
}

void EditorSession::setDrive (float drive)
{
    processor.getDriveParameter().setValue (drive);
    onMessageThread ([this] { open.panel->updateUI(); });
    // Clearing after the panel update discards whatever the set and the poll reported, so later
    // checks see only the test's own actions.
    host.clear();
}

float EditorSession::drive() const
{
    return processor.getDriveParameter().getValue();
}

PeerMouse::PeerMouse (juce::ComponentPeer& peerToUse)
    : peer (peerToUse)
    , time (juce::Time::currentTimeMillis())
{
}

void PeerMouse::send (juce::Point<float> at, juce::ModifierKeys buttons)
{
    time += 20; // every event a little later than the one before
    position = at;
    // Remembered so that dragTo keeps the same button held down.
    held = buttons;
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons, 1.0f, 0.0f, time);
}

void PeerMouse::moveTo (juce::Point<float> at)
{
    send (at, {});
}

void PeerMouse::press (juce::Point<float> at, juce::ModifierKeys button)
{
    // Moving there with no buttons first lets JUCE find the component under the pointer and send
    // it enter before the button goes down.
    send (at, {});
    send (at, button);
}

void PeerMouse::dragTo (juce::Point<float> at)
{
    send (at, held);
}

void PeerMouse::release()
{
    send (position, {});
}

void PeerMouse::click (juce::Point<float> at, juce::ModifierKeys button)
{
    time += 2000; // too long after any earlier click to make a double-click of it
    press (at, button);
    release();
}

void PeerMouse::doubleClick (juce::Point<float> at)
{
    click (at);
    // This press follows the first release 20 ms later at the same place, which JUCE counts as the
    // second click; the 2000 ms jump inside click() keeps the first click from joining any earlier
    // one.
    press (at);
    release();
}

void PeerMouse::wheel (juce::Point<float> at, float deltaY)
{
    // The pointer moves there first, so the wheel reaches the component under it.
    send (at, {});
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    time += 20;
    peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, details);
}
