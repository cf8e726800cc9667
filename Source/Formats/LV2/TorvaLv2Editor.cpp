#include "Formats/LV2/TorvaLv2Editor.h"

#include "Components/TorvaUI.h"
#include "EditorSize/PanelSize.h"
#include "Settings/PercentageText.h"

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
{
    for (size_t i = 0; i < torva::settings::count; ++i)
        portValues[i] = torva::lv2::defaultPortValueOf (*torva::settings::all[i]);

    panel = std::make_unique<TorvaUI> (*this, *this);

    // The host's window holds the UI's: keys the panel does not use are the host's.
    panel->passUnusedKeysToHost (true);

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

    for (size_t i = 0; i < torva::settings::count; ++i)
        if (const auto& setting = *torva::settings::all[i];
            setting.lv2.symbol != nullptr && portIndex == layout.port (setting))
            portValues[i] = value;
}

float TorvaLv2Editor::getDrive() const
{
    return portValues[torva::settings::indexOf (torva::settings::drive)];
}

void TorvaLv2Editor::setDriveByUser (float newValue)
{
    writePort (torva::settings::drive, newValue);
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
    return torva::percentageText (value);
}

std::optional<float> TorvaLv2Editor::getDriveForText (const std::string& text) const
{
    return torva::valueForText (text);
}

torva::SettingsValues TorvaLv2Editor::getSettings() const
{
    // As the plug-in reads the ports: a value not on offer is the default.
    torva::SettingsValues values;

    for (size_t i = 0; i < torva::settings::count; ++i)
    {
        const auto& setting = *torva::settings::all[i];

        if (setting.hasChoices())
            values.set (setting, torva::lv2::choiceFromPort (setting, portValues[i]).value);
        else
            values.setNumber (setting, portValues[i]);
    }

    return values;
}

void TorvaLv2Editor::setChoiceByUser (const torva::settings::Setting& setting, int value)
{
    // Only a port whose value changes, so that the host records no change that is none.
    if (!setting.hasChoices() || setting.lv2.symbol == nullptr)
        return;

    if (const float portValue = torva::lv2::portValueOf (setting, value);
        portValue != portValues[torva::settings::indexOf (setting)])
        writePort (setting, portValue);
}

void TorvaLv2Editor::writePort (const torva::settings::Setting& setting, float value)
{
    portValues[torva::settings::indexOf (setting)] = value;
    write (controller, layout.port (setting), sizeof (float), 0, &value);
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
