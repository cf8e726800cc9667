#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small entry in which a value for Drive is typed: a slot in the plate, the panel's
    lettering in it, the knob's focus amber round it and in its caret.

    While open it has the keyboard: Return calls onApply and Escape onCancel (either may
    delete the entry), and every other key is its own, for typing or for nothing, so that
    nothing typed into it reaches the host; only shortcuts it has no use for (with Ctrl, Alt
    or Cmd) go on. Its loss of the focus is told by TextEditor::onFocusLost, after the
    event. Screen readers find a text field titled "Drive".
*/
class DriveEntry final : public juce::TextEditor
{
public:
    DriveEntry();
    ~DriveEntry() override;

    std::function<void()> onApply, onCancel;

    bool keyPressed (const juce::KeyPress& key) override;

private:
    /** The slot and its outline, drawn in place of the stock box. */
    class Look final : public juce::LookAndFeel_V4
    {
    public:
        void fillTextEditorBackground (juce::Graphics& g,
                                       int width,
                                       int height,
                                       juce::TextEditor& editor) override;
        void
        drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    };

    Look look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveEntry)
};
