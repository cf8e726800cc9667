#pragma once

#include "Components/TorvaUI.h"
#include "Components/VeskSlider.h"
#include "Controls/EditorSizeControl.h"
#include "Parameters/SettingParameter.h"
#include "PluginProcessor.h"
#include "PngFile.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** The build tree's folder for files that tests write; the editor tests' home folder
    (where the user's settings file lies) is inside it.
*/
juce::File scratchFolder();

/** Run with only this argument, the editor test program opens one editor and prints the
    size it opened at, in per cent and in pixels ("150 450 by 450").
*/
constexpr const char* printEditorSizeOption = "--print-editor-size";

/** Whether there is a display to open windows on (the Xvfb runs have one). */
bool hasDisplay();

/** The fixture of cases that open windows, or send focus, key and mouse events through them:
    skipped without a display.
*/
class OnDisplay : public ::testing::Test
{
protected:
    void SetUp() override;
};

/** Runs the function on JUCE's message thread and waits for it to finish. */
void onMessageThread (const std::function<void()>& function);

/** Waits on this thread while the message thread runs, until the condition holds there or
    the time is up; meanwhile, does what is given between one look and the next.
*/
bool eventually (const std::function<bool()>& condition,
                 const std::function<void()>& meanwhile = {},
                 int timeoutMs = 5000);

/** Decodes an embedded PNG; fails the current test when it does not decode. */
PngFile decodeEmbedded (const char* data, int size);

/** Paints the component and its children with the software renderer, at scale physical
    pixels to a logical pixel (as on a screen of that density): the image is scale times
    the component's size.
*/
juce::Image snapshot (juce::Component& component, int scale = 1);

/** How many pixels of two pictures differ; -1 when their sizes differ. */
int differingPixels (const juce::Image& a, const juce::Image& b);

/** WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black and white). */
double contrast (juce::Colour a, juce::Colour b);

/** An item of the panel's menu as the user sees it, and what picking it does. */
struct MenuItem
{
    juce::String text;
    bool ticked;
    std::function<void()> action;
};

/** The items under one heading of the panel's menu ("Oversampling", "When rendering",
    "Filters", "Size"), in order.
*/
std::vector<MenuItem> menuSection (TorvaUI& panel, const juce::String& heading);

/** What picking the panel's menu item at this index does, headings not counted; nothing
    when there is no such item.
*/
std::function<void()> menuAction (TorvaUI& panel, int index);

/** What a host hears from the processor: parameter changes and change gestures. */
class HostEventLog final : public juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        value,
        begin,
        end
    };

    struct Event
    {
        Kind kind;
        float value;
    };

    explicit HostEventLog (juce::AudioProcessor& processorToWatch);
    ~HostEventLog() override;

    std::vector<Event> events() const;
    int count (Kind kind) const;
    void clear();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

private:
    void add (Kind kind, float value, int index);

    juce::AudioProcessor& processor;
    mutable std::mutex lock;
    std::vector<Event> log;
};

/** The kinds of the events, in order: { begin, value, end } is one gesture. */
std::vector<HostEventLog::Kind> kinds (const std::vector<HostEventLog::Event>& events);

/** One change gesture with one value, as kinds() gives it. */
inline const std::vector<HostEventLog::Kind> oneGesture{ HostEventLog::Kind::begin,
                                                         HostEventLog::Kind::value,
                                                         HostEventLog::Kind::end };

/** An editor created through the processor, as a host does, with its children at hand.
    Construction and destruction happen on the message thread.
*/
struct OpenEditor
{
    explicit OpenEditor (TorvaAudioProcessor& processor);
    ~OpenEditor();

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TorvaUI* panel = nullptr;
    juce::ImageButton* glow = nullptr;
    juce::Label* label = nullptr;
    VeskSlider* knob = nullptr;
};

/** A processor with an open editor whose panel shows Drive as set, and what the host hears. */
struct EditorSession
{
    explicit EditorSession (float drive = 0.2f);
    ~EditorSession();

    /** Shows the editor in a window of its own, as a host shows it, until the session ends.
        Message thread.
    */
    juce::ComponentPeer& show();

    /** As a host's automation sets it, then one poll of the panel; the host log starts afresh. */
    void setDrive (float drive);

    float drive() const;

    TorvaAudioProcessor processor;
    OpenEditor open{ processor };
    HostEventLog host{ processor };
};

/** Mouse events built as JUCE's mouse input source builds them and delivered to one
    component in the order that JUCE delivers them: a double-click is a press and release,
    then a second press and release followed by mouseDoubleClick. (Delivered to the component
    alone, not to its mouse listeners.)
*/
class SimulatedMouse final
{
public:
    explicit SimulatedMouse (juce::Component& target);

    /** The keyboard's modifiers held from the next event on (Shift, Ctrl, Alt), as the
        events carry them; none at first.
    */
    void holdKeys (juce::ModifierKeys keys);

    void press (juce::Point<float> at);
    void dragTo (juce::Point<float> at);
    void release();
    void click (juce::Point<float> at);
    void doubleClick (juce::Point<float> at);
    void wheel (juce::Point<float> at, float deltaY);

private:
    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods);

    juce::Component& target;
    juce::ModifierKeys held;
    juce::Point<float> position, downPosition;
    juce::Time downTime, lastUpTime;
    int clicks = 0;
    bool dragged = false;
    juce::int64 clock;
};

/** The user's mouse over a window, as its platform reports it to JUCE's peer: JUCE then
    delivers it as it delivers the real thing, to the component under the pointer and its
    mouse listeners, with enter and exit, the keyboard's focus on a click, and double-clicks
    by time and place. Message thread.
*/
class PeerMouse final
{
public:
    explicit PeerMouse (juce::ComponentPeer& peer);

    /** Moves the pointer with no button down. */
    void moveTo (juce::Point<float> at);

    void press (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);
    void dragTo (juce::Point<float> at);
    void release();

    /** A press and release where the pointer is taken to; never the second of a double-click. */
    void click (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);
    void doubleClick (juce::Point<float> at);
    void wheel (juce::Point<float> at, float deltaY);

private:
    void send (juce::Point<float> at, juce::ModifierKeys buttons);

    juce::ComponentPeer& peer;
    juce::Point<float> position;
    juce::ModifierKeys held;
    juce::int64 time;
};
