#pragma once

#include <optional>
#include <string>

/** Everything the editor may do with Drive: read it, and change it as the user does.

    The panel talks to Drive only through this, so that it works the same whether the
    plug-in's processor sits behind it (VST 3, VST 2, Standalone) or a host's control
    port does (LV2, where the UI may even run in another process).
*/
class DriveControl
{
public:
    virtual ~DriveControl() = default;

    /** The current Drive value, as the shaper uses it (not clamped). */
    virtual float getDrive() const = 0;

    /** Sets Drive on the user's behalf and tells the host. */
    virtual void setDriveByUser (float newValue) = 0;

    /** Bracket a drag, a double-click reset or a wheel step, so that the host records
        the change as one automation gesture.
    */
    virtual void beginDriveGesture() = 0;
    virtual void endDriveGesture() = 0;

    /** A Drive value as the host shows it ("20 %"), which the panel gives screen readers. */
    virtual std::string getTextForDrive (float value) const = 0;

    /** The value that text such as "35 %" names, as the host reads it; nothing for text
        without a number. Screen readers may set Drive by its text.
    */
    virtual std::optional<float> getDriveForText (const std::string& text) const = 0;
};
