/*
 * Scales the panel by the user's per cent times the extra host scale and sizes the holder to fit.
 * Every change goes through show(), which rebuilds the transform from both factors, so the two can
 * be set in either order.
 */
#include "EditorSize/PanelSize.h"

#include "Controls/EditorSizeControl.h"
#include "EditorSize/EditorSizeSetting.h"

#include <cmath>

PanelSize::PanelSize (juce::Component& panelToScale, juce::Component& panelHolder) noexcept
    : panel (panelToScale)
    , holder (panelHolder)
    , percent (EditorSizeControl::defaultSize)
{
}

void PanelSize::showUsersSize()
{
    // Falls back to the default size when nothing usable is stored, so percent always holds an
    // offered size.
    percent = EditorSizeSetting::load();
    show();
}

bool PanelSize::pick (int newPercent)
{
    if (!EditorSizeControl::isOffered (newPercent))
        return false;

    percent = newPercent;
    show();
    // Written after the panel is shown. save's result is not used, so a failed write leaves the
    // new size in use here.
    EditorSizeSetting::save (newPercent);
    return true;
}

void PanelSize::setExtraScale (float scale)
{
    extraScale = usableScale (scale);
    show();
}

float PanelSize::usableScale (float scale) noexcept
{
    // NaN, infinities, zero and negatives all become 1, so the transform never collapses or
    // mirrors the panel.
    return std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;
}

void PanelSize::show()
{
    // The holder's own transform, if any, belongs to its host; the panel is scaled inside it.
    panel.setTransform (juce::AffineTransform::scale (extraScale * static_cast<float> (percent) / 100.0f));
    // The panel's bounds are mapped through its transform into holder space. For example, a
    // 600×400 panel at the holder's origin at 150 % gives 900×600 for the holder.
    const auto area = holder.getLocalArea (&panel, panel.getLocalBounds());
    holder.setSize (area.getRight(), area.getBottom());
}
