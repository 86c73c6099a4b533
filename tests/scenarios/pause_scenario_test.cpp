// A game held still says so on the picture, whatever holds it: the P key, or the window in the
// background. The caption alone is not seen in full screen.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "screenshot.h"
#include "sim_run.h"
using nlohmann::json;

namespace {

// Where the game writes PAUSE.
constexpr scenario::Region kPauseSign{330, 265, 480, 315};
// The score at the top and the speed at the bottom right: they stay as the last frame left them.
constexpr scenario::Region kScore{300, 0, 500, 40};
constexpr scenario::Region kSpeed{690, 500, 799, 599};

class PauseScenario : public ::testing::Test {
protected:
    // The state at `ms` and the screenshots at `before` and `ms`.
    json Run(const std::string& script, uint64_t before, uint64_t ms) {
        const std::string options = "--seed 3 --play 1 --screenshot " + std::to_string(before) + ":" +
                                    (folder.Dir() / "before.png").string() + " --screenshot " +
                                    std::to_string(ms) + ":" + (folder.Dir() / "after.png").string();
        const json state = folder.Run(script, ms, options);
        EXPECT_TRUE(state["errors"].empty()) << state["errors"];
        shotBefore = scenario::ReadPicture(folder.Dir() / "before.png");
        shotAfter = scenario::ReadPicture(folder.Dir() / "after.png");
        EXPECT_FALSE(shotBefore.Empty());
        EXPECT_FALSE(shotAfter.Empty());
        return state;
    }

    static int Signs(const json& state) {
        int n = 0;
        for (const json& text : state["hud"]) n += text["text"] == "PAUSE" ? 1 : 0;
        return n;
    }

    scenario::SimFolder folder{"pause"};
    scenario::Picture shotBefore;
    scenario::Picture shotAfter;
};

TEST_F(PauseScenario, TheWindowInTheBackgroundHoldsTheGameWithPauseOnThePicture) {
    // Focus lost at 3000 ms: no frame is drawn from then on, so the picture at 3400 ms is the one
    // of 2999 ms with the sign over it. The game drives from 2600 ms.
    struct Case {
        const char* what;
        std::string script;
        bool sign;  // drawn over the held picture
    };
    const Case cases[] = {
        {"driving", "2600 key-down Up\n3000 focus-lost\n", true},
        {"at a standstill", "3000 focus-lost\n", true},
        // P already shows it: not written twice.
        {"paused by P", "2600 key-down P\n3000 focus-lost\n", false},
        // The quit question says the game is held.
        {"asking to quit", "2600 key-down Escape\n3000 focus-lost\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json state = Run(c.script, 2999, 3400);
        EXPECT_EQ(state["ScreenState"], 4);
        EXPECT_EQ(state["caption"], "Vandrax [Pause]");
        EXPECT_EQ(Signs(state), c.what == std::string("paused by P") || c.sign ? 1 : 0);
        if (c.sign) {
            EXPECT_GT(scenario::PixelsChanged(shotBefore, shotAfter, kPauseSign), 200);
        } else {
            EXPECT_EQ(scenario::PixelsChanged(shotBefore, shotAfter, kPauseSign), 0);
        }
        EXPECT_EQ(scenario::PixelsChanged(shotBefore, shotAfter, kScore), 0);
        EXPECT_EQ(scenario::PixelsChanged(shotBefore, shotAfter, kSpeed), 0);
    }
}

TEST_F(PauseScenario, HeldUnderTheLevelsBannerTheSignGoesBeneathIt) {
    const json state = Run("1200 focus-lost\n", 1199, 1400);
    bool banner = false;
    bool sign = false;
    for (const json& text : state["hud"]) {
        banner = banner || (text["text"] == "Level 1" && text["y"] == 250);
        sign = sign || (text["text"] == "PAUSE" && text["y"] == 300);
    }
    EXPECT_TRUE(banner);
    EXPECT_TRUE(sign);
    EXPECT_EQ(Signs(state), 1);
    EXPECT_GT(scenario::PixelsChanged(shotBefore, shotAfter, {330, 300, 480, 345}), 200);
}

TEST_F(PauseScenario, TheSignGoesWhenTheWindowIsBackInFront) {
    const json state = Run("2600 key-down Up\n3000 focus-lost\n3500 focus-gained\n", 3400, 3700);
    EXPECT_EQ(state["caption"], "Vandrax");
    EXPECT_EQ(Signs(state), 0);
    EXPECT_GT(scenario::PixelsChanged(shotBefore, shotAfter, kPauseSign), 200);
}

}  // namespace
