/*
 * Converts between window pixels and surface pixels through the letterboxed picture, and keeps the
 * window's caption, full screen, placement, pointer and message boxes. Both pixel maps sample at
 * pixel centres and floor, so they agree at the picture's edges and keep points in the bars
 * outside it. The constructor registers an event watch on `this` that updates normal_ with each
 * move or resize while the window is plain; the destructor removes it. StorePlacement snapshots a
 * placement that RestorePlacement replays, and does nothing before a store. Cursors are created on
 * first use, cached and freed in the destructor.
 */
#include "platform/sdl/sdl_window.h"

#include "platform/sdl/sdl_message_box.h"
#include "platform/sdl/sdl_surface.h"

namespace {

// Rounds towards minus infinity, so points left of or above the picture stay negative.
int64_t FloorDiv(int64_t a, int64_t b) {
    // Plain division truncates towards zero; this floors for a positive b: a = -1, b = 4 gives
    // -((1 + 3) / 4) = -1, where -1 / 4 gives 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The pixel under the centre of pixel `at` of a row of `from` pixels shown over `to` pixels.
int32_t Rescale(int64_t at, int64_t from, int64_t to) {
    // The centre of pixel `at` lies at at + 0.5, so (2at + 1)·to / (2·from) scales it without
    // fractions: at = 799, from = 800, to = 640 gives 1599·640 / 1600 = 639.6, so 639; at = -1
    // gives -0.4, so -1, still left of the picture.
    return static_cast<int32_t>(FloorDiv((2 * at + 1) * to, 2 * from));
}

}  // namespace

void MapWindowToSurface(const Rect& place, int surfaceWidth, int surfaceHeight, int windowX, int windowY,
                        int32_t& x, int32_t& y) {
    // An empty place would divide by zero in Rescale, so the window point is passed through
    // unchanged.
    if (place.Width() <= 0 || place.Height() <= 0) {
        x = windowX;
        y = windowY;
        return;
    }
    x = Rescale(windowX - place.left, place.Width(), surfaceWidth);
    y = Rescale(windowY - place.top, place.Height(), surfaceHeight);
}

void MapSurfaceToWindow(const Rect& place, int surfaceWidth, int surfaceHeight, int32_t x, int32_t y,
                        int& windowX, int& windowY) {
    windowX = place.left + Rescale(x, surfaceWidth, place.Width());
    windowY = place.top + Rescale(y, surfaceHeight, place.Height());
}

SdlWindow::SdlWindow(SDL_Window* window, SdlDrawSurface* surface) : window_(window), surface_(surface) {
    caption_ = SDL_GetWindowTitle(window_);
    normal_ = Current();
    SDL_AddEventWatch(&SdlWindow::WatchEvents, this);
}

SdlWindow::~SdlWindow() {
    SDL_DelEventWatch(&SdlWindow::WatchEvents, this);
    for (SDL_Cursor* cursor : cursors_)
        if (cursor != nullptr) SDL_FreeCursor(cursor);
}

int SDLCALL SdlWindow::WatchEvents(void* self, SDL_Event* event) {
    auto* window = static_cast<SdlWindow*>(self);
    if (event->type == SDL_WINDOWEVENT && event->window.windowID == SDL_GetWindowID(window->window_))
        window->NotePlacement(event->window.event);
    return 1;
}

SdlWindow::Placement SdlWindow::Current() const {
    Placement p;
    SDL_GetWindowPosition(window_, &p.x, &p.y);
    SDL_GetWindowSize(window_, &p.w, &p.h);
    return p;
}

void SdlWindow::NotePlacement(uint8_t windowEvent) {
    if (windowEvent != SDL_WINDOWEVENT_MOVED && windowEvent != SDL_WINDOWEVENT_SIZE_CHANGED &&
        windowEvent != SDL_WINDOWEVENT_RESTORED && windowEvent != SDL_WINDOWEVENT_SHOWN)
        return;
    // Any of these states, or the window manager's own hold, leaves normal_ at the last plain
    // placement.
    const uint32_t notPlain = SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED;
    if ((SDL_GetWindowFlags(window_) & notPlain) != 0 || WindowManagerHoldsWindow(window_)) return;
    const Placement now = Current();
    SDL_Rect usable;
    const bool known = SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable) == 0;
    // With a usable area of 1920 x 1040, the 1920 x 1080 passed through on leaving full screen is
    // not kept; 1280 x 720 is.
    if (IsPlainWindowSize(now.w, now.h, known ? &usable : nullptr)) normal_ = now;
}

bool IsPlainWindowSize(int width, int height, const SDL_Rect* usable) {
    // Only a size at least as large as the usable area in both directions is refused.
    return usable == nullptr || width < usable->w || height < usable->h;
}

void SdlWindow::SetCaption(const std::string& caption) {
    // An unchanged caption is not sent to SDL again.
    if (caption == caption_) return;
    caption_ = caption;
    SDL_SetWindowTitle(window_, caption.c_str());
}

void SdlWindow::SetFullScreen(bool fullScreen) {
    SDL_SetWindowFullscreen(window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool SdlWindow::IsFullScreen() const {
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes this bit, so the desktop full screen set above is
    // caught too.
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool SdlWindow::IsMaximized() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
}

void SdlWindow::StorePlacement() {
    // A maximised window goes back to where it was before it was maximised.
    const bool plain = (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0;
    // A maximised or minimised window's own size is that state's, so the last plain placement
    // noted is stored instead.
    stored_ = plain ? Current() : normal_;
    placementStored_ = true;
}

void SdlWindow::RestorePlacement() {
    if (!placementStored_) return;
    // Un-maximises first, so the size and position below apply to a plain window.
    SDL_RestoreWindow(window_);
    SDL_SetWindowSize(window_, stored_.w, stored_.h);
    SDL_SetWindowPosition(window_, stored_.x, stored_.y);
}

void SdlWindow::ShowNormal() {
    if (!IsFullScreen() && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) != 0)
        SDL_RestoreWindow(window_);
}

void SdlWindow::SetPointer(PointerShape shape) {
    if (shape == PointerShape::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    const auto index = static_cast<size_t>(shape);
    // Each shape has its own slot, filled by the first request for it.
    if (cursors_[index] == nullptr) {
        const SDL_SystemCursor id = shape == PointerShape::Hand    ? SDL_SYSTEM_CURSOR_HAND
                                    : shape == PointerShape::IBeam ? SDL_SYSTEM_CURSOR_IBEAM
                                                                   : SDL_SYSTEM_CURSOR_ARROW;
        // NULL where the video driver has no cursors (the dummy driver): the shape just stays.
        cursors_[index] = SDL_CreateSystemCursor(id);
    }
    // Without a cursor the previous shape stays, but the pointer is still shown.
    if (cursors_[index] != nullptr) SDL_SetCursor(cursors_[index]);
    SDL_ShowCursor(SDL_ENABLE);
}

void SdlWindow::WarpPointer(int32_t x, int32_t y) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // The letterbox is worked out from the window's size at each call, so warping follows resizes.
    const Rect place = LetterboxRect(w, h, surface_->Width(), surface_->Height());
    int windowX = 0;
    int windowY = 0;
    MapSurfaceToWindow(place, surface_->Width(), surface_->Height(), x, y, windowX, windowY);
    SDL_WarpMouseInWindow(window_, windowX, windowY);
}

void SdlWindow::MapPointer(int windowX, int windowY, int32_t& x, int32_t& y) const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const Rect place = LetterboxRect(w, h, surface_->Width(), surface_->Height());
    MapWindowToSurface(place, surface_->Width(), surface_->Height(), windowX, windowY, x, y);
}

void SdlWindow::ShowMessage(const std::string& text) {
    // The text is broken into lines first, so the box stays narrow enough for the desktop.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vandrax", MessageBoxText(window_, text).c_str(), window_);
}

void SdlWindow::ShowInformation(const std::string& text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Vandrax", MessageBoxText(window_, text).c_str(),
                             window_);
}
