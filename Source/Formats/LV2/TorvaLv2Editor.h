#pragma once

#include "Controls/DriveControl.h"
#include "Controls/EditorSizeControl.h"
#include "Controls/SettingsControl.h"
#include "Formats/LV2/Lv2Ports.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/ui/ui.h>

#include <array>
#include <cstdint>
#include <memory>

class PanelSize;
class TorvaUI;

/** Torva's panel as an LV2 UI. It reaches the plug-in only through its control ports, as
    the host carries them, so it works whether the host runs the UI in the plug-in's
    process or in another: the knob and the menu write the settings' ports (Drive's, the
    menu's), the host reports the ports' values (port_event), and drags are announced with
    ui:touch where the host offers it.

    The panel polls getDrive() and getSettings() every 50 ms, as it polls the processor in
    other formats.

    Where the host can resize the UI's window (ui:resize), the panel's menu offers the
    editor sizes of every format, kept per user: the panel is scaled, the window grows to
    hold it and the host is asked for the new size. The host's display scale, where it
    gives one, multiplies the user's size, as in the other formats.
*/
class TorvaLv2Editor final : public DriveControl, public SettingsControl, public EditorSizeControl
{
public:
    /** touch and resize may be null: the host then hears no gestures, and the editor keeps
        its size.
    */
    TorvaLv2Editor (const torva::lv2::PortLayout& portLayout,
                    LV2UI_Write_Function writeFunction,
                    LV2UI_Controller controller,
                    const LV2UI_Touch* touch,
                    const LV2UI_Resize* resize);
    ~TorvaLv2Editor() override;

    /** What goes into the host's window: the panel, at the size in use. */
    juce::Component& getContent() noexcept;

    /** The panel, at TorvaUI::logicalSize square before the user's size. */
    juce::Component& getPanel() noexcept;

    /** The host's news of a port: a new value for a setting's port, in the float protocol
        (format 0); anything else is ignored.
    */
    void
    portEvent (std::uint32_t portIndex, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);

    float getDrive() const override;
    void setDriveByUser (float newValue) override;
    void beginDriveGesture() override;
    void endDriveGesture() override;

    /** The plug-in's parameter text, which the host's generic controls show too. */
    std::string getTextForDrive (float value) const override;
    std::optional<float> getDriveForText (const std::string& text) const override;

    /** The settings as the plug-in reads the ports' values. */
    torva::SettingsValues getSettings() const override;

    /** Writes the setting's port if its value changes; the plug-in reports its new latency
        to the host on its latency port.
    */
    void setChoiceByUser (const torva::settings::Setting& setting, int value) override;

    int getSizePercent() const override;
    void setSizePercent (int percent) override;

    /** The host's display scale (ui:scaleFactor), which multiplies the user's size. A scale
        that is not a positive number counts as 1.
    */
    void setHostScale (float scale);

private:
    void writePort (const torva::settings::Setting& setting, float value);
    void askHostForSize();

    const torva::lv2::PortLayout& layout;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touch;
    const LV2UI_Resize* const resize;

    /** Each setting's port value as the host last reported it or the panel last wrote it,
        in the order of torva::settings::all.
    */
    std::array<float, torva::settings::count> portValues{};

    juce::Component content;
    std::unique_ptr<TorvaUI> panel;
    std::unique_ptr<PanelSize> panelSize;
};
