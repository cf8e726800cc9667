#pragma once

#include "Settings/SettingsValues.h"

/** Everything the editor may do with the settings: read them all, and change one that the
    user picks from the menu (every setting of the table in the menu: torva::settings).

    Like DriveControl, this keeps the panel away from the processor's insides, so that
    a host's ports can stand behind it as well as the processor.
*/
class SettingsControl
{
public:
    virtual ~SettingsControl() = default;

    /** Every setting's value as it stands. */
    virtual torva::SettingsValues getSettings() const = 0;

    /** Sets a setting with choices to the choice of this value on the user's behalf (one not
        on offer: the default), leaving the others as they are; the host hears of the new
        latency. A continuous setting is left alone. Called on the message thread.
    */
    virtual void setChoiceByUser (const torva::settings::Setting& setting, int value) = 0;
};
