/*
 * Finds windows on the X server over a new connection for each call, walking the window tree
 * breadth first with XQueryTree from the root or from a given window. windowsNamed keeps the
 * viewable windows whose WM_NAME contains a text. innermostWindowOfSize keeps the deepest viewable
 * descendant of an exact size.
 */
#include "X11Windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <deque>
#include <memory>

namespace
{
using Connection = std::unique_ptr<Display, int (*) (Display*)>;

Connection openDisplay()
{
    return Connection (XOpenDisplay (nullptr), XCloseDisplay);
}

std::vector<Window> childrenOf (Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;

    // A failed query or a window without children gives an empty list; the array Xlib allocates is
    // copied and then freed.
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        result.assign (children, children + count);
        XFree (children);
    }

    return result;
}

bool isMapped (Display* display, Window window)
{
    XWindowAttributes attributes{};
    // IsViewable requires the window and all of its ancestors to be mapped, not only the window
    // itself.
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

/** Every window below the root, breadth first. */
std::vector<Window> allWindows (Display* display)
{
    std::vector<Window> found;
    // The root itself never appears in the result, only its descendants.
    std::deque<Window> waiting{ DefaultRootWindow (display) };

    while (!waiting.empty())
    {
        for (const auto child : childrenOf (display, waiting.front()))
        {
            found.push_back (child);
            // Each child is queued, so its own children come after every window at the current
            // depth.
            waiting.push_back (child);
        }

        waiting.pop_front();
    }

    return found;
}
} // namespace

std::vector<Window> windowsNamed (const std::string& text)
{
    const auto display = openDisplay();
    std::vector<Window> named;

    if (display == nullptr)
        return named;

    for (const auto window : allWindows (display.get()))
    {
        char* name = nullptr;

        // Windows without a WM_NAME are skipped, and the fetched string must be freed with XFree.
        if (XFetchName (display.get(), window, &name) != 0 && name != nullptr)
        {
            // A substring match: text "abc" matches a window named "xabcx", and an empty text
            // matches every named, viewable window.
            if (std::string (name).find (text) != std::string::npos && isMapped (display.get(), window))
                named.push_back (window);

            XFree (name);
        }
    }

    return named;
}

Window innermostWindowOfSize (Window inside, int width, int height)
{
    const auto display = openDisplay();
    // 0 means that nothing matched or that there is no display.
    Window found = 0;

    if (display == nullptr)
        return found;

    // Breadth first: the last one found lies deepest.
    std::deque<Window> waiting{ inside };

    while (!waiting.empty())
    {
        for (const auto child : childrenOf (display.get(), waiting.front()))
        {
            XWindowAttributes attributes{};

            // The inside window itself is never a candidate. A later match replaces an earlier
            // one, so a deeper window wins, and among matching siblings the last one in
            // XQueryTree's stacking order wins.
            if (XGetWindowAttributes (display.get(), child, &attributes) != 0
                && attributes.map_state == IsViewable && attributes.width == width
                && attributes.height == height)
                found = child;

            // Children are searched even below windows that do not match or are not viewable.
            waiting.push_back (child);
        }

        waiting.pop_front();
    }

    return found;
}
