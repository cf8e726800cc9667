// The standalone starts quietly where no JACK server runs. JUCE looks for JACK devices when the
// standalone starts (and so does ALSA's JACK device, where alsa-plugins installs one), and
// libjack reports every failed connection on stderr, although the standalone never starts a
// server and simply offers no JACK device then. JUCE drops libjack's messages itself once a
// connection is made; these are dropped from the start.
//
// Linked into the Linux standalone only. libjack is opened, as JUCE opens it, at run time:
// nothing links it, and without it there is nothing to silence.

#include <dlfcn.h>

#include <initializer_list>

namespace
{
using JackMessageHandler = void (*) (const char*);
using SetJackMessageHandler = void (*) (JackMessageHandler);

void ignoreJackMessage (const char*) noexcept
{
}

/** Set while the program loads, before any device is looked for. libjack stays loaded (JUCE
    opens the same library), so its handlers stay ours until JUCE sets its own.
*/
struct QuietJack final
{
    QuietJack() noexcept
    {
        auto* const library = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return;

        for (const auto* name : { "jack_set_error_function", "jack_set_info_function" })
            if (auto* const set = reinterpret_cast<SetJackMessageHandler> (dlsym (library, name)))
                set (ignoreJackMessage);
    }
};

const QuietJack quietJack;
} // namespace
