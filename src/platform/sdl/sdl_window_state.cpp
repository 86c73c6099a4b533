// The window's state as the window manager has set it on the X server, read at once. Kept apart:
// X11's headers define names (None, Status, ...) that clash with ours.
#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

bool WindowManagerHoldsWindow(SDL_Window* window);

// A window manager that maximises a window moves and sizes it first and sets its state after, or
// the other way round; SDL's flags follow the state only once its event is read. Asking the server
// tells a maximised or full-screen window from a plain one at the moment it moves.
bool WindowManagerHoldsWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", True);
    if (state == 0) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, info.info.x11.window, state, 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr)
        return false;
    bool held = false;
    if (format == 32) {
        const Atom held_states[] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", True),
                                    XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", True),
                                    XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True)};
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !held; ++i)
            for (const Atom a : held_states) held = held || (a != 0 && atoms[i] == a);
    }
    XFree(data);
    return held;
#else
    (void)window;
    return false;
#endif
}
