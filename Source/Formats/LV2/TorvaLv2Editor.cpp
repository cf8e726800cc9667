#include "Formats/LV2/TorvaLv2Editor.h"

#include "Components/TorvaUI.h"
#include "EditorSize/PanelSize.h"
#include "Parameters/DriveParameter.h"

#include <cmath>
#include <cstring>

TorvaLv2Editor::TorvaLv2Editor (const torva::lv2::PortLayout& portLayout,
                                LV2UI_Write_Function writeFunction,
                                LV2UI_Controller hostController,
                                const LV2UI_Touch* hostTouch,
                                const LV2UI_Resize* hostResize)
    : layout (portLayout)
    , write (writeFunction)
    , controller (hostController)
    , touch (hostTouch)
    , resize (hostResize != nullptr && hostResize->ui_resize != nullptr ? hostResize : nullptr)
    , drive (DriveParameter::defaultValue)
{
    panel = std::make_unique<TorvaUI> (*this, *this);

    // Showing the panel starts its polling timer.
    content.setOpaque (true);
    content.addAndMakeVisible (panel.get());

    // As the plug-in's editor in the other formats: the panel is scaled, and the window
    // takes its extent, which the host is asked to give it. A host that cannot resize the
    // window gets the default size and a menu without sizes.
    panelSize = std::make_unique<PanelSize> (*panel, content);

    if (resize != nullptr)
    {
        panel->setSizeControl (this);
        panelSize->showUsersSize();
        askHostForSize();
    }
    else
    {
        panelSize->setExtraScale (1.0f);
    }
}

TorvaLv2Editor::~TorvaLv2Editor()
{
    panelSize.reset();

    // The panel may end an open gesture on its way out, through this object.
    panel.reset();
}

juce::Component& TorvaLv2Editor::getContent() noexcept
{
    return content;
}

juce::Component& TorvaLv2Editor::getPanel() noexcept
{
    return *panel;
}

void TorvaLv2Editor::portEvent (std::uint32_t portIndex,
                                std::uint32_t bufferSize,
                                std::uint32_t format,
                                const void* buffer)
{
    if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr)
        return;

    float value = 0.0f;
    std::memcpy (&value, buffer, sizeof (float));

    // The settings are whole numbers; anything else the panel shows as not on offer.
    if (portIndex == layout.drive())
        drive = value;
    else if (portIndex == layout.oversampling())
        oversampling.playback = torva::lv2::settingFromPort (value);
    else if (portIndex == layout.renderOversampling())
        oversampling.rendering = torva::lv2::renderingFromPort (torva::lv2::settingFromPort (value));
    else if (portIndex == layout.filters())
        oversampling.filters = torva::lv2::filtersFromPort (torva::lv2::settingFromPort (value));
}

float TorvaLv2Editor::getDrive() const
{
    return drive;
}

void TorvaLv2Editor::setDriveByUser (float newValue)
{
    drive = newValue;
    writePort (layout.drive(), newValue);
}

void TorvaLv2Editor::beginDriveGesture()
{
    if (touch != nullptr && touch->touch != nullptr)
        touch->touch (touch->handle, layout.drive(), true);
}

void TorvaLv2Editor::endDriveGesture()
{
    if (touch != nullptr && touch->touch != nullptr)
        touch->touch (touch->handle, layout.drive(), false);
}

std::string TorvaLv2Editor::getTextForDrive (float value) const
{
    return DriveParameter::percentageText (value).toStdString();
}

std::optional<float> TorvaLv2Editor::getDriveForText (const std::string& text) const
{
    return DriveParameter::valueForText (juce::String (text));
}

OversamplingSettings TorvaLv2Editor::getOversampling() const
{
    return oversampling.validated();
}

void TorvaLv2Editor::setOversamplingByUser (OversamplingSettings newSettings)
{
    const auto settings = newSettings.validated();

    if (settings.playback != oversampling.playback)
        writePort (layout.oversampling(), static_cast<float> (settings.playback));

    if (settings.rendering != oversampling.rendering)
        writePort (layout.renderOversampling(), torva::lv2::renderPortValue (settings.rendering));

    if (settings.filters != oversampling.filters)
        writePort (layout.filters(), torva::lv2::filtersPortValue (settings.filters));

    oversampling = settings;
}

void TorvaLv2Editor::writePort (std::uint32_t portIndex, float value)
{
    write (controller, portIndex, sizeof (float), 0, &value);
}

int TorvaLv2Editor::getSizePercent() const
{
    return panelSize->getPercent();
}

void TorvaLv2Editor::setSizePercent (int percent)
{
    if (resize != nullptr && panelSize->pick (percent))
        askHostForSize();
}

void TorvaLv2Editor::setHostScale (float scale)
{
    panelSize->setExtraScale (scale);
    askHostForSize();
}

void TorvaLv2Editor::askHostForSize()
{
    if (resize != nullptr)
        resize->ui_resize (resize->handle, content.getWidth(), content.getHeight());
}
