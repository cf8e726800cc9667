// The entry point of Torva's LV2 UI: lv2ui_descriptor. An X11 UI for both plug-ins that
// embeds the panel in the host's window (ui:parent) and runs JUCE's message loop from
// the host's idle calls (ui:idleInterface). It needs no access to the plug-in instance.
// The host's display scale arrives as the option ui:scaleFactor, at instantiation or later
// through the options interface.

#include "Formats/HostDrivenMessageLoop.h"
#include "Formats/LV2/Lv2Ports.h"
#include "Formats/LV2/TorvaLv2Editor.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>
#include <new>

namespace
{
/** One open UI: JUCE's loop (shared by every open UI), the editor and its window. */
struct UiInstance
{
    UiInstance (const torva::lv2::PortLayout& layout,
                LV2UI_Write_Function write,
                LV2UI_Controller controller,
                const LV2UI_Touch* touch,
                const LV2UI_Resize* resize)
        : editor (layout, write, controller, touch, resize)
    {
    }

    ~UiInstance() { editor.getContent().removeFromDesktop(); }

    juce::SharedResourcePointer<HostDrivenMessageLoop> messageLoop;
    TorvaLv2Editor editor;

    /** ui:scaleFactor and atom:Float as the host maps them; 0 without urid:map. */
    LV2_URID scaleFactorKey = 0, floatType = 0;
    float hostScale = 1.0f;

    /** Takes the host's display scale from its options; anything else is left alone. */
    void readOptions (const LV2_Options_Option* options)
    {
        for (auto* option = options; option != nullptr && option->key != 0; ++option)
            if (scaleFactorKey != 0 && option->key == scaleFactorKey && option->type == floatType
                && option->size == sizeof (float) && option->value != nullptr)
            {
                std::memcpy (&hostScale, option->value, sizeof (float));
                editor.setHostScale (hostScale);
            }
    }
};

template <typename Data>
Data* featureData (const LV2_Feature* const* features, const char* uri)
{
    return static_cast<Data*> (lv2_features_data (features, uri));
}

/** Whether the host offers a feature, for features without data (ui:idleInterface), which
    lv2_features_data cannot tell from absent ones.
*/
bool hasFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return true;

    return false;
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*,
                          const char* pluginUri,
                          const char*,
                          LV2UI_Write_Function write,
                          LV2UI_Controller controller,
                          LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
    const auto* layout = torva::lv2::layoutForUri (pluginUri);
    void* parent = featureData<void> (features, LV2_UI__parent);

    // Without idle calls JUCE's loop would never run; without a parent there is no
    // window to live in.
    if (layout == nullptr || write == nullptr || widget == nullptr || parent == nullptr
        || !hasFeature (features, LV2_UI__idleInterface))
        return nullptr;

    try
    {
        auto instance =
            std::make_unique<UiInstance> (*layout,
                                          write,
                                          controller,
                                          featureData<const LV2UI_Touch> (features, LV2_UI__touch),
                                          featureData<const LV2UI_Resize> (features, LV2_UI__resize));
        if (const auto* uridMap = featureData<const LV2_URID_Map> (features, LV2_URID__map))
        {
            instance->scaleFactorKey = uridMap->map (uridMap->handle, LV2_UI__scaleFactor);
            instance->floatType = uridMap->map (uridMap->handle, LV2_ATOM__Float);
            instance->readOptions (featureData<const LV2_Options_Option> (features, LV2_OPTIONS__options));
        }

        auto& content = instance->editor.getContent();
        content.addToDesktop (0, parent);
        content.setVisible (true);
        *widget = content.getWindowHandle();
        return instance.release();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void cleanup (LV2UI_Handle ui)
{
    delete static_cast<UiInstance*> (ui);
}

void portEvent (LV2UI_Handle ui, uint32_t portIndex, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    static_cast<UiInstance*> (ui)->editor.portEvent (portIndex, bufferSize, format, buffer);
}

int idle (LV2UI_Handle ui)
{
    static_cast<UiInstance*> (ui)->messageLoop->dispatchPendingMessages();
    return 0;
}

uint32_t getOptions (LV2_Handle ui, LV2_Options_Option* options)
{
    auto& instance = *static_cast<UiInstance*> (ui);

    for (auto* option = options; option != nullptr && option->key != 0; ++option)
        if (instance.scaleFactorKey != 0 && option->key == instance.scaleFactorKey)
        {
            option->type = instance.floatType;
            option->size = sizeof (float);
            option->value = &instance.hostScale;
        }

    return LV2_OPTIONS_SUCCESS;
}

uint32_t setOptions (LV2_Handle ui, const LV2_Options_Option* options)
{
    static_cast<UiInstance*> (ui)->readOptions (options);
    return LV2_OPTIONS_SUCCESS;
}

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface{ idle };
    static const LV2_Options_Interface optionsInterface{ getOptions, setOptions };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;

    return std::strcmp (uri, LV2_OPTIONS__interface) == 0 ? &optionsInterface : nullptr;
}

const LV2UI_Descriptor descriptor{ torva::lv2::uiUri, instantiate, cleanup, portEvent, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
