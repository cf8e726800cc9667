// The C side of Torva's CLAP plug-ins: the calls of the plug-in record and of every
// extension it offers, each finding its TorvaClapPlugin through the record and forwarding
// on the host's thread.

#include "Formats/CLAP/TorvaClapPlugin.h"

#include "Formats/CLAP/TorvaClapEditor.h"

#include <cstring>

namespace clap = torva::clap;

// Static functions whose addresses fill the plug-in record and the extension tables. Each takes
// the host's record, finds its object through of() and forwards, first checking for null any host
// pointer it passes on by reference.
struct TorvaClapPlugin::Calls
{
    // clap::Plugin

    static bool init (const clap::Plugin* p) { return of (p).init(); }
    // Deletes the object that owns this record, so no further call may come through p afterwards.
    static void destroy (const clap::Plugin* p) { delete &of (p); }

    // The minimum frame count is dropped; only the sample rate and the largest block size reach
    // the object.
    static bool activate (const clap::Plugin* p, double sampleRate, std::uint32_t, std::uint32_t maxFrames)
    {
        return of (p).activate (sampleRate, maxFrames);
    }

    static void deactivate (const clap::Plugin* p) { of (p).deactivate(); }
    // Starting always succeeds and stopping does nothing; neither touches the object.
    static bool startProcessing (const clap::Plugin*) { return true; }
    static void stopProcessing (const clap::Plugin*) {}
    static void reset (const clap::Plugin* p) { of (p).reset(); }

    static clap::ProcessStatus process (const clap::Plugin* p, const clap::Process* block)
    {
        // A null block is reported with the error status rather than dereferenced.
        return block != nullptr ? of (p).process (*block) : clap::processStatus::error;
    }

    static const void* getExtension (const clap::Plugin* p, const char* id)
    {
        // Null ids are refused here because the lookup compares them with strcmp.
        return id != nullptr ? of (p).getExtension (id) : nullptr;
    }

    static void onMainThread (const clap::Plugin* p) { of (p).onMainThread(); }

    // clap::PluginAudioPorts

    static std::uint32_t audioPortCount (const clap::Plugin*, bool) { return 1; }

    static bool
    getAudioPort (const clap::Plugin* p, std::uint32_t index, bool isInput, clap::AudioPortInfo* info)
    {
        // There is one port each way, whatever isInput says; the object decides which indices are
        // valid and fills info.
        return info != nullptr && of (p).getAudioPort (index, isInput, *info);
    }

    // clap::PluginParams

    static std::uint32_t paramCount (const clap::Plugin*) { return ClapParameters::count(); }

    static bool getParamInfo (const clap::Plugin*, std::uint32_t index, clap::ParamInfo* info)
    {
        // Descriptions need no instance: ClapParameters answers through its static functions, so p
        // is unused.
        return info != nullptr && ClapParameters::describe (index, *info);
    }

    static bool getParamValue (const clap::Plugin* p, clap::Id id, double* value)
    {
        // Values, unlike descriptions, belong to each instance and come from this object's
        // parameters.
        return value != nullptr && of (p).parameters.value (id, *value);
    }

    static bool
    valueToText (const clap::Plugin*, clap::Id id, double value, char* text, std::uint32_t capacity)
    {
        // Forwarded unchanged, text pointer and capacity included.
        return ClapParameters::valueToText (id, value, text, capacity);
    }

    static bool textToValue (const clap::Plugin*, clap::Id id, const char* text, double* value)
    {
        // Both pointers are checked because the parse writes through value and reads text.
        return text != nullptr && value != nullptr && ClapParameters::textToValue (id, text, *value);
    }

    static void flush (const clap::Plugin* p, const clap::InputEvents* in, const clap::OutputEvents* out)
    {
        // The event lists are passed on as pointers without checks here, so their null handling is
        // the object's.
        of (p).flush (in, out);
    }

    // clap::PluginState

    static bool saveState (const clap::Plugin* p, const clap::OutputStream* stream)
    {
        // A stream whose write function is missing is refused before the object sees it, so the
        // object always gets a stream with a callable write.
        return stream != nullptr && stream->write != nullptr && of (p).saveState (*stream);
    }

    static bool loadState (const clap::Plugin* p, const clap::InputStream* stream)
    {
        // In the same way, a stream without a read function is refused.
        return stream != nullptr && stream->read != nullptr && of (p).loadState (*stream);
    }

    // Latency, tail, render

    static std::uint32_t getLatency (const clap::Plugin* p) { return of (p).getLatency(); }
    static std::uint32_t getTail (const clap::Plugin* p) { return of (p).getTail(); }
    // Torva never insists on real-time rendering. The host's chosen mode goes to the object, whose
    // answer is returned.
    static bool hasHardRealtimeRequirement (const clap::Plugin*) { return false; }
    static bool setRenderMode (const clap::Plugin* p, clap::RenderMode mode)
    {
        return of (p).setRenderMode (mode);
    }

    // clap::PluginGui

    static bool isGuiApiSupported (const clap::Plugin* p, const char* api, bool isFloating)
    {
        return of (p).isGuiApiSupported (api, isFloating);
    }

    static bool getPreferredGuiApi (const clap::Plugin*, const char** api, bool* isFloating)
    {
        // Always an embedded window (not floating) in the window API TorvaClapEditor names; false
        // only when an out-pointer is null.
        if (api == nullptr || isFloating == nullptr)
            return false;

        *api = TorvaClapEditor::windowApi();
        *isFloating = false;
        return true;
    }

    static bool createGui (const clap::Plugin* p, const char* api, bool isFloating)
    {
        return of (p).createGui (api, isFloating);
    }

    static void destroyGui (const clap::Plugin* p) { of (p).destroyGui(); }

    static bool setGuiScale (const clap::Plugin* p, double scale)
    {
        // Setting the scale, size or parent, and showing or hiding, all fail while editor is null.
        auto& self = of (p);
        return self.editor != nullptr && self.editor->setScale (scale);
    }

    static bool getGuiSize (const clap::Plugin* p, std::uint32_t* width, std::uint32_t* height)
    {
        auto& self = of (p);

        if (self.editor == nullptr || width == nullptr || height == nullptr)
            return false;

        // Written only after both out-pointers have been checked.
        self.editor->getSize (*width, *height);
        return true;
    }

    // The editor's size is the user's pick from its menu: hosts cannot drag it.
    static bool canResizeGui (const clap::Plugin*) { return false; }

    static bool getGuiResizeHints (const clap::Plugin*, clap::GuiResizeHints* hints)
    {
        if (hints == nullptr)
            return false;

        *hints = { false, false, true, 1, 1 };
        // In the format's field order: no horizontal or vertical resizing, aspect ratio kept, at 1
        // to 1.
        return true;
    }

    // No size the host proposes is adjusted, since the host cannot resize the editor.
    static bool adjustGuiSize (const clap::Plugin*, std::uint32_t*, std::uint32_t*) { return false; }

    static bool setGuiSize (const clap::Plugin* p, std::uint32_t width, std::uint32_t height)
    {
        auto& self = of (p);
        // Nothing is resized from here: the host's size is accepted only when isCurrentSize agrees
        // with it, and refused otherwise.
        return self.editor != nullptr && self.editor->isCurrentSize (width, height);
    }

    static bool setGuiParent (const clap::Plugin* p, const clap::Window* window)
    {
        auto& self = of (p);
        // Embedding needs both an editor and the host's window record.
        return self.editor != nullptr && window != nullptr && self.editor->setParent (*window);
    }

    // Floating windows are not offered.
    static bool setGuiTransient (const clap::Plugin*, const clap::Window*) { return false; }
    // The title is ignored, since there is no floating window to carry it.
    static void suggestGuiTitle (const clap::Plugin*, const char*) {}

    static bool showGui (const clap::Plugin* p)
    {
        auto& self = of (p);
        return self.editor != nullptr && self.editor->show();
    }

    static bool hideGui (const clap::Plugin* p)
    {
        auto& self = of (p);
        return self.editor != nullptr && self.editor->hide();
    }

    // The host's main loop, for the editor

    static void onTimer (const clap::Plugin* p, clap::Id timerId)
    {
        // Timer and descriptor calls that arrive while there is no editor are dropped.
        if (auto& self = of (p); self.editor != nullptr)
            self.editor->onTimer (timerId);
    }

    // The event flags are not used; the editor learns only which descriptor is ready.
    static void onFd (const clap::Plugin* p, int fd, std::uint32_t)
    {
        if (auto& self = of (p); self.editor != nullptr)
            self.editor->onFd (fd);
    }
};

TorvaClapPlugin& TorvaClapPlugin::of (const clap::Plugin* clapPlugin) noexcept
{
    // pluginData holds the object that recordFor stored, so the cast back is valid only for
    // records made by recordFor.
    return *static_cast<TorvaClapPlugin*> (clapPlugin->pluginData);
}

clap::Plugin TorvaClapPlugin::recordFor (const clap::PluginDescriptor& descriptor,
                                         TorvaClapPlugin& self) noexcept
{
    // The order must follow clap::Plugin's: desc, pluginData, then the calls in the format's
    // order, which the layout checks in ClapCore.h pin.
    return { &descriptor,
             &self,
             Calls::init,
             Calls::destroy,
             Calls::activate,
             Calls::deactivate,
             Calls::startProcessing,
             Calls::stopProcessing,
             Calls::reset,
             Calls::process,
             Calls::getExtension,
             Calls::onMainThread };
}

const void* TorvaClapPlugin::getExtension (const char* id) const noexcept
{
    // Function-local statics: each table is built once and keeps one address while the module is
    // loaded, so a host may hold on to the pointer returned.
    static const clap::PluginAudioPorts audioPorts{ Calls::audioPortCount, Calls::getAudioPort };
    static const clap::PluginParams params{ Calls::paramCount,  Calls::getParamInfo, Calls::getParamValue,
                                            Calls::valueToText, Calls::textToValue,  Calls::flush };
    static const clap::PluginState state{ Calls::saveState, Calls::loadState };
    static const clap::PluginLatency latency{ Calls::getLatency };
    static const clap::PluginTail tail{ Calls::getTail };
    static const clap::PluginRender render{ Calls::hasHardRealtimeRequirement, Calls::setRenderMode };
    static const clap::PluginGui gui{ Calls::isGuiApiSupported,
                                      Calls::getPreferredGuiApi,
                                      Calls::createGui,
                                      Calls::destroyGui,
                                      Calls::setGuiScale,
                                      Calls::getGuiSize,
                                      Calls::canResizeGui,
                                      Calls::getGuiResizeHints,
                                      Calls::adjustGuiSize,
                                      Calls::setGuiSize,
                                      Calls::setGuiParent,
                                      Calls::setGuiTransient,
                                      Calls::suggestGuiTitle,
                                      Calls::showGui,
                                      Calls::hideGui };
    static const clap::PluginTimerSupport timerSupport{ Calls::onTimer };
    static const clap::PluginPosixFdSupport fdSupport{ Calls::onFd };

    // A plain table searched in order by strcmp; an id that matches no entry gives nullptr.
    const struct
    {
        const char* id;
        const void* extension;
    } extensions[] = {
        { clap::extension::audioPorts, &audioPorts },
        { clap::extension::params, &params },
        { clap::extension::state, &state },
        { clap::extension::latency, &latency },
        { clap::extension::tail, &tail },
        { clap::extension::render, &render },
        { clap::extension::gui, &gui },
#if JUCE_LINUX || JUCE_BSD
        { clap::extension::timerSupport, &timerSupport },
        { clap::extension::posixFdSupport, &fdSupport },
#endif
    };

    // On systems other than Linux and BSD the timer and descriptor tables are left out of the
    // list, so they are marked used to keep the build free of warnings.
    juce::ignoreUnused (timerSupport, fdSupport);

    // id must be non-null here; Calls::getExtension checks it before calling.
    for (const auto& extension : extensions)
        if (std::strcmp (id, extension.id) == 0)
            return extension.extension;

    return nullptr;
}
