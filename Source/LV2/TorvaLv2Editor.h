#pragma once

#include "DriveControl.h"
#include "OversamplingControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/ui/ui.h>

#include <cstdint>
#include <memory>

class TorvaUI;

/** Torva's panel as an LV2 UI. It reaches the plug-in only through the Drive control
    port, as the host carries it, so it works whether the host runs the UI in the plug-in's
    process or in another: the knob writes the port, the host reports the port's value
    (port_event), and drags are announced with ui:touch where the host offers it.

    The panel polls getDrive() every 50 ms, as it polls the processor in other formats.
*/
class TorvaLv2Editor final : public DriveControl, public OversamplingControl
{
public:
    /** touch may be null: the host then hears no gestures. */
    TorvaLv2Editor (std::uint32_t drivePortIndex,
                    LV2UI_Write_Function writeFunction,
                    LV2UI_Controller controller,
                    const LV2UI_Touch* touch);
    ~TorvaLv2Editor() override;

    /** The 300 by 300 panel. */
    juce::Component& getPanel() noexcept;

    /** The host's news of a port: a new Drive value for the Drive port, in the float
        protocol (format 0); anything else is ignored.
    */
    void
    portEvent (std::uint32_t portIndex, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);

    float getDrive() const override;
    void setDriveByUser (float newValue) override;
    void beginDriveGesture() override;
    void endDriveGesture() override;

    OversamplingSettings getOversampling() const override;
    void setOversamplingByUser (OversamplingSettings newSettings) override;

private:
    const std::uint32_t drivePort;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touch;

    /** The port's value as the host last reported it or the knob last wrote it. */
    float drive;

    std::unique_ptr<TorvaUI> panel;
};
