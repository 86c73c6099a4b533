// The message box's lines, measured in the box's own font. Kept apart: X11's headers define names
// (None, Status, ...) that clash with ours.
#include "platform/sdl/sdl_message_box.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>
#include <string_view>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include "base/text_wrap.h"

#if defined(SDL_VIDEO_DRIVER_X11)
std::string MessageBoxText(SDL_Window* window, const std::string& text) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return WrapText(text, kMessageColumns);
    // The font set SDL's X11 message box writes with, measured as it measures its lines.
    Display* display = info.info.x11.display;
    char** missing = nullptr;
    int missingCount = 0;
    XFontSet fonts =
        XCreateFontSet(display, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*", &missing, &missingCount, nullptr);
    if (missing != nullptr) XFreeStringList(missing);
    if (fonts == nullptr) return WrapText(text, kMessageColumns);
    const std::string lines = WrapText(text, kMessagePixels, [&](std::string_view piece) {
        XRectangle ink{};
        XRectangle logical{};
        Xutf8TextExtents(fonts, piece.data(), static_cast<int>(piece.size()), &ink, &logical);
        return static_cast<size_t>(logical.width);
    });
    XFreeFontSet(display, fonts);
    return lines;
}
#else
std::string MessageBoxText(SDL_Window*, const std::string& text) {
    return WrapText(text, kMessageColumns);
}
#endif
