// The entry point of Torva's LV2 UI: lv2ui_descriptor. An X11 UI for both plug-ins that
// embeds the panel in the host's window (ui:parent) and runs JUCE's message loop from
// the host's idle calls (ui:idleInterface). It needs no access to the plug-in instance.

#include "LV2/HostDrivenMessageLoop.h"
#include "LV2/Lv2Ports.h"
#include "LV2/TorvaLv2Editor.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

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
                const LV2UI_Touch* touch)
        : editor (layout, write, controller, touch)
    {
    }

    ~UiInstance() { editor.getPanel().removeFromDesktop(); }

    juce::SharedResourcePointer<HostDrivenMessageLoop> messageLoop;
    TorvaLv2Editor editor;
};

template <typename Data>
Data* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return static_cast<Data*> ((*feature)->data);

    return nullptr;
}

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
                                          featureData<const LV2UI_Touch> (features, LV2_UI__touch));
        auto& panel = instance->editor.getPanel();
        panel.setOpaque (true);
        panel.addToDesktop (0, parent);
        panel.setVisible (true);
        *widget = panel.getWindowHandle();

        if (const auto* resize = featureData<const LV2UI_Resize> (features, LV2_UI__resize))
            if (resize->ui_resize != nullptr)
                resize->ui_resize (resize->handle, panel.getWidth(), panel.getHeight());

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

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface{ idle };
    return std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

const LV2UI_Descriptor descriptor{ torva::lv2::uiUri, instantiate, cleanup, portEvent, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
