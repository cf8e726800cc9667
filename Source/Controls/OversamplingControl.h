#pragma once

#include "Oversampling/OversamplingSettings.h"

/** Everything the editor may do with the oversampling settings: read them, and change
    them as the user picks them from the menu.

    Like DriveControl, this keeps the panel away from the processor's insides, so that
    a host's ports can stand behind it as well as the processor.
*/
class OversamplingControl
{
public:
    virtual ~OversamplingControl() = default;

    /** The settings as they stand. */
    virtual OversamplingSettings getOversampling() const = 0;

    /** Changes the settings on the user's behalf; the host hears of the new latency.
        Called on the message thread.
    */
    virtual void setOversamplingByUser (OversamplingSettings newSettings) = 0;
};
