/*
 * Keeps the UI's copy of Drive, which the host reports through portEvent and the knob writes
 * through setDriveByUser, and passes the knob's writes and drags on to the host's callbacks. The
 * panel reads the copy back through getDrive.
 */
#include "TorvaLv2Editor.h"

#include "Components/TorvaUI.h"
#include "DriveParameter.h"

#include <cstring>

TorvaLv2Editor::TorvaLv2Editor (std::uint32_t drivePortIndex,
                                LV2UI_Write_Function writeFunction,
                                LV2UI_Controller hostController,
                                const LV2UI_Touch* hostTouch)
    : drivePort (drivePortIndex)
    , write (writeFunction)
    , controller (hostController)
    , touch (hostTouch)
    , drive (DriveParameter::defaultValue)
{
    // Made once every member is set, because the panel is handed this object for both of its
    // controls.
    panel = std::make_unique<TorvaUI> (*this, *this);
}

TorvaLv2Editor::~TorvaLv2Editor()
{
    // The panel may end an open gesture on its way out, through this object.
    panel.reset();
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
    // Only one float, in format 0, for the Drive port is taken; memcpy reads it without relying on
    // the host buffer's alignment.
    if (portIndex == drivePort && format == 0 && bufferSize == sizeof (float) && buffer != nullptr)
        std::memcpy (&drive, buffer, sizeof (float));
}

float TorvaLv2Editor::getDrive() const
{
    return drive;
}

void TorvaLv2Editor::setDriveByUser (float newValue)
{
    // Kept first so the panel's next poll shows the value before the host reports it back.
    drive = newValue;
    write (controller, drivePort, sizeof (float), 0, &newValue);
}

void TorvaLv2Editor::beginDriveGesture()
{
    // True opens the gesture, and endDriveGesture's false closes it.
    if (touch != nullptr && touch->touch != nullptr)
        touch->touch (touch->handle, drivePort, true);
}

void TorvaLv2Editor::endDriveGesture()
{
    if (touch != nullptr && touch->touch != nullptr)
        touch->touch (touch->handle, drivePort, false);
}

OversamplingSettings TorvaLv2Editor::getOversampling() const
{
    // The LV2 plug-ins have no oversampling ports yet.
    return {};
}

void TorvaLv2Editor::setOversamplingByUser (OversamplingSettings)
{
}
