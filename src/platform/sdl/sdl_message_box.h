#pragma once
// The lines of the message box. Kept apart from the window's header: its source includes X11's
// headers, whose names (None, Status, ...) clash with ours.

#include <SDL.h>

#include <cstddef>
#include <string>

// SDL's message box is as wide as its longest line, and a message naming a file in the settings
// folder runs to 1 500 pixels and more in one line. Lines are kept to this many pixels of the
// box's font, so that the box (its margins added) lies whole on a 1 024 x 768 desktop.
inline constexpr size_t kMessagePixels = 640;
// Where the box's font cannot be measured (no X11), to this many characters.
inline constexpr size_t kMessageColumns = 72;

// A message as the box over `window` shows it: broken into lines that fit.
std::string MessageBoxText(SDL_Window* window, const std::string& text);
