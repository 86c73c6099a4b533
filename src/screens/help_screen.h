#pragma once
// "HELP": three pages on the panel (the story, the controls, about the game), turned with the
// previous and next buttons. It always opens on the first page.

#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "screens/menu_focus.h"
#include "screens/sub_screens.h"

// A line of a help page: its top-left, its size in points ("Arial", black) and its text.
struct HelpLine {
    int32_t x;
    int32_t y;
    int32_t size;
    const char* text;
};

// The lines of page 1 (the story), 2 (the controls) or 3 (about).
std::span<const HelpLine> HelpPageLines(int32_t page);

// The paper of the sub-screen panel ("menuPodmenu" at (17, 117)) where the pages are written: the
// lines lie inside it, clear of its edges.
inline constexpr Rect kHelpPaper{17 + 12, 117 + 42, 17 + 459, 117 + 398};

class HelpScreen : public SubScreen {
public:
    using SubScreen::SubScreen;
    void Enter() override;
    void Frame(int32_t lagCount) override;
    void KeyDown(int32_t key, uint32_t shift) override;
    void PointerMove(int32_t x, int32_t y) override;
    void PointerDown(MouseButton button) override;

private:
    // The pointer's hover and click at a place, which the keys' light uses at its item's centre.
    void HoverAt(int32_t x, int32_t y);
    void ClickAt(int32_t x, int32_t y);
    // Previous, Back and Next side by side.
    MenuFocus focus_;
};
