#pragma once

#include "DriveControl.h"
#include "LV2/Lv2Ports.h"
#include "OversamplingControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/ui/ui.h>

#include <cstdint>
#include <memory>

class TorvaUI;

/** Torva's panel as an LV2 UI. It reaches the plug-in only through its control ports, as
    the host carries them, so it works whether the host runs the UI in the plug-in's
    process or in another: the knob and the menu write the Drive and oversampling ports,
    the host reports the ports' values (port_event), and drags are announced with ui:touch
    where the host offers it.

    The panel polls getDrive() and getOversampling() every 50 ms, as it polls the
    processor in other formats.
*/
class TorvaLv2Editor final : public DriveControl, public OversamplingControl
{
public:
    /** touch may be null: the host then hears no gestures. */
    TorvaLv2Editor (const torva::lv2::PortLayout& portLayout,
                    LV2UI_Write_Function writeFunction,
                    LV2UI_Controller controller,
                    const LV2UI_Touch* touch);
    ~TorvaLv2Editor() override;

    /** The 300 by 300 panel. */
    juce::Component& getPanel() noexcept;

    /** The host's news of a port: a new value for the Drive or an oversampling port, in
        the float protocol (format 0); anything else is ignored.
    */
    void
    portEvent (std::uint32_t portIndex, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);

    float getDrive() const override;
    void setDriveByUser (float newValue) override;
    void beginDriveGesture() override;
    void endDriveGesture() override;

    OversamplingSettings getOversampling() const override;

    /** Writes the oversampling ports whose setting changed; the plug-in reports its new
        latency to the host on its latency port.
    */
    void setOversamplingByUser (OversamplingSettings newSettings) override;

private:
    void writePort (std::uint32_t portIndex, float value);

    const torva::lv2::PortLayout& layout;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touch;

    /** The ports' values as the host last reported them or the panel last wrote them. */
    float drive;
    OversamplingSettings oversampling;

    std::unique_ptr<TorvaUI> panel;
};
