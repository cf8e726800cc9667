#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small entry in which a value for Drive is typed: a slot in the plate, the panel's
    lettering in it, the knob's focus amber round it and in its caret.

    While open it has the keyboard: Return calls onApply and Escape onCancel (either may
    delete the entry), and every other key is its own, for typing or for nothing, so that
    nothing typed into it reaches the host; only shortcuts it has no use for (with Ctrl, Alt
    or Cmd) and the function keys go on. Its loss of the focus is told by
    TextEditor::onFocusLost, after the event. Screen readers find a text field titled "Drive".

    Text that its holder refuses (refuse()) stays, all selected for the next try, and the
    slot's outline turns the refusal's red until the text changes; screen readers hear why.
*/
class DriveEntry final : public juce::TextEditor
{
public:
    DriveEntry();
    ~DriveEntry() override;

    std::function<void()> onApply, onCancel;

    bool keyPressed (const juce::KeyPress& key) override;

    /** Shows that the text is not a value (it stays, all selected), and tells screen readers. */
    void refuse();

    /** Whether the text shows as refused: from refuse() until it changes. */
    bool isRefused() const noexcept { return refused; }

    /** The outline of refused text. */
    static constexpr juce::uint32 refusedColour = 0xffff5a47;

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

    void showRefused (bool shouldShow);

    Look look;
    bool refused = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveEntry)
};
