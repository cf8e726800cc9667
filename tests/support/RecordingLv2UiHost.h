#pragma once

#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

/** The host side of an LV2 UI: what the UI tells its host (port writes, touches of a port,
    size requests), recorded in order, with the write function and the touch and resize
    features to hand to the UI.
*/
struct RecordingLv2UiHost
{
    enum class Kind
    {
        write,
        grab,
        release
    };

    struct Event
    {
        Kind kind;
        std::uint32_t port;
        float value = 0.0f; // of a write in the float protocol
        std::uint32_t size = 0, protocol = 0;
    };

    RecordingLv2UiHost() = default;
    RecordingLv2UiHost (const RecordingLv2UiHost&) = delete; // the features point here
    RecordingLv2UiHost& operator= (const RecordingLv2UiHost&) = delete;

    /** The UI's write function; its controller is the host. */
    static void write (LV2UI_Controller controller,
                       std::uint32_t port,
                       std::uint32_t size,
                       std::uint32_t protocol,
                       const void* buffer)
    {
        auto& host = *static_cast<RecordingLv2UiHost*> (controller);
        Event event{ Kind::write, port, 0.0f, size, protocol };

        if (size == sizeof (float) && protocol == 0)
            std::memcpy (&event.value, buffer, sizeof (float));

        host.events.push_back (event);

        if (host.onWrite)
            host.onWrite (event);
    }

    static void touched (LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed)
    {
        static_cast<RecordingLv2UiHost*> (handle)->events.push_back (
            { grabbed ? Kind::grab : Kind::release, port });
    }

    static int resized (LV2UI_Feature_Handle handle, int width, int height)
    {
        static_cast<RecordingLv2UiHost*> (handle)->sizes.emplace_back (width, height);
        return 0;
    }

    std::vector<Event> events;
    std::vector<std::pair<int, int>> sizes;

    /** Called after each write is recorded, as a host carries it on to the plug-in. */
    std::function<void (const Event&)> onWrite;

    LV2UI_Touch touch{ this, touched };
    LV2UI_Resize resize{ this, resized };
};
