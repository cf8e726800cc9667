#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel shown at the size the user picked, in whichever window holds it (the
    plug-in's editor, the LV2 UI): the panel keeps its layout and is scaled, and
    the holder takes the scaled panel's extent as its own size, which the holder's host then
    gives its window. The choice is kept per user (EditorSizeSetting) for the next editors.
*/
class PanelSize final
{
public:
    /** Both components outlive this object; the panel is a child of the holder. */
    PanelSize (juce::Component& panel, juce::Component& holder) noexcept;

    /** Takes the size the user picked before (the default without one) and shows it. */
    void showUsersSize();

    /** The size in use, in per cent. */
    int getPercent() const noexcept { return percent; }

    /** Shows one of the sizes offered and keeps it for the user's next editors; if the
        file cannot be written the size still holds here. False, changing nothing, for any
        other value.
    */
    bool pick (int newPercent);

    /** A scale that the holder applies on top of the user's size (an LV2 host's display
        scale); shows the panel at the product.
    */
    void setExtraScale (float scale);

    /** A host's display scale as the editors use it: anything but a positive number is 1. */
    static float usableScale (float scale) noexcept;

private:
    void show();

    juce::Component& panel;
    juce::Component& holder;
    int percent;
    float extraScale = 1.0f;
};
