// The help pages' text, measured in the game's own font, lies on the panel's paper: no line runs
// past its right edge, and no line's box (descenders included) reaches its bottom edge.

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sdl/sdl_surface.h"
#include "screens/help_screen.h"

namespace {

TEST(HelpText, EveryLineOfEveryPageLiesOnThePanelsPaper) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(pixels, nullptr) << SDL_GetError();
    {
        std::unique_ptr<SdlDrawSurface> surface = SdlDrawSurface::ForSurface(pixels);
        // The paper's bevel: a dark line down its left side and a light one along its foot.
        constexpr int32_t kBevel = 1;
        for (int32_t page = 1; page <= 3; ++page) {
            for (const HelpLine& line : HelpPageLines(page)) {
                SCOPED_TRACE("page " + std::to_string(page) + ": " + line.text);
                const int32_t width = surface->TextWidth("Arial", line.size, line.text);
                const int32_t height = surface->TextHeight("Arial", line.size);
                ASSERT_GT(width, 0) << "the font measures nothing";
                ASSERT_GT(height, line.size) << "the font measures nothing";
                EXPECT_GE(line.x, kHelpPaper.left + kBevel);
                EXPECT_GE(line.y, kHelpPaper.top);
                EXPECT_LE(line.x + width, kHelpPaper.right);
                EXPECT_LE(line.y + height, kHelpPaper.bottom - kBevel)
                    << "the line's box ends at " << line.y + height << ", the paper at " << kHelpPaper.bottom;
            }
        }
    }
    SDL_FreeSurface(pixels);
    TTF_Quit();
}

}  // namespace
