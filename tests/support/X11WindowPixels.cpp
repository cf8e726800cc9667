#include "X11WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace
{
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

std::vector<std::uint32_t> readWindowPixels (Window window, int x, int y, int width, int height)
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr || width <= 0 || height <= 0)
        return {};

    XWindowAttributes attributes{};

    if (XGetWindowAttributes (display.get(), window, &attributes) == 0 || x < 0 || y < 0
        || x + width > attributes.width || y + height > attributes.height)
        return {};

    // A window that changes its size meanwhile is no reason to end the program: no image, this
    // time. (The handler is the process's, set and restored on the caller's thread.)
    const auto previousHandler = XSetErrorHandler (ignoreError);
    auto* const read = XGetImage (display.get(),
                                  window,
                                  x,
                                  y,
                                  static_cast<unsigned int> (width),
                                  static_cast<unsigned int> (height),
                                  AllPlanes,
                                  ZPixmap);
    XSync (display.get(), False);
    XSetErrorHandler (previousHandler);

    // XDestroyImage and XGetPixel are macros.
    const auto destroy = [] (XImage* image) { XDestroyImage (image); };
    const std::unique_ptr<XImage, decltype (destroy)> image (read, destroy);

    if (image == nullptr)
        return {};

    std::vector<std::uint32_t> pixels;
    pixels.reserve (static_cast<size_t> (width) * static_cast<size_t> (height));

    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back (
                0xff000000u | static_cast<std::uint32_t> (XGetPixel (image.get(), column, row) & 0xffffffu));

    return pixels;
}
