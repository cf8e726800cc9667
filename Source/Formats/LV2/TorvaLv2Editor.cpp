#include "Formats/LV2/TorvaLv2Editor.h"

#include "Components/TorvaUI.h"
#include "EditorSize/PanelSize.h"
#include "Parameters/DriveParameter.h"

#include <cmath>
#include <cstring>
#include <iterator>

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
    for (size_t i = 0; i < std::size (torva::settings::lists); ++i)
        choicePorts[i] = torva::settings::lists[i]->choices.byDefault().portValue;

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

    if (portIndex == layout.port (torva::settings::drive))
        drive = value;

    for (size_t i = 0; i < std::size (torva::settings::lists); ++i)
        if (portIndex == layout.port (*torva::settings::lists[i]))
            choicePorts[i] = value;
}

float TorvaLv2Editor::getDrive() const
{
    return drive;
}

void TorvaLv2Editor::setDriveByUser (float newValue)
{
    drive = newValue;
    writePort (layout.port (torva::settings::drive), newValue);
}

void TorvaLv2Editor::beginDriveGesture()
{
    if (touch != nullptr && touch->touch != nullptr)
        touch->touch (touch->handle, layout.port (torva::settings::drive), true);
}

void TorvaLv2Editor::endDriveGesture()
{
    if (touch != nullptr && touch->touch != nullptr)
        touch->touch (touch->handle, layout.port (torva::settings::drive), false);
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
    // As the plug-in reads the ports: a value not on offer is the default.
    OversamplingSettings settings;

    for (size_t i = 0; i < std::size (torva::settings::lists); ++i)
        settings.setValue (*torva::settings::lists[i],
                           torva::lv2::choiceFromPort (*torva::settings::lists[i], choicePorts[i]).value);

    return settings;
}

void TorvaLv2Editor::setOversamplingByUser (OversamplingSettings newSettings)
{
    // Only the ports whose value changes, so that the host records no change of the others.
    const auto settings = newSettings.validated();

    for (size_t i = 0; i < std::size (torva::settings::lists); ++i)
    {
        const auto& setting = *torva::settings::lists[i];
        const float value = torva::lv2::portValueOf (setting, settings.valueOf (setting));

        if (value != choicePorts[i])
        {
            writePort (layout.port (setting), value);
            choicePorts[i] = value;
        }
    }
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
