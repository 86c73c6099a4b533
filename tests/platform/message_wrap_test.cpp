// How a message is broken into lines for the message box: at spaces, the text's own breaks kept,
// a file name whole on a line of its own where it fits, and nothing of the text lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_wrap.h"
#include "platform/sdl/sdl_message_box.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct WrapCase {
    const char* what;
    const char* text;
    size_t columns;
    const char* want;
};

class WrapTextCases : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextCases, BreaksWhereExpected) {
    const WrapCase& c = GetParam();
    EXPECT_EQ(WrapText(c.text, c.columns), c.want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WrapTextCases,
    ::testing::Values(
        WrapCase{"short: as it is", "Can't connect to server!", 30, "Can't connect to server!"},
        WrapCase{"a line exactly full is not broken", "aaaa bbbb", 9, "aaaa bbbb"},
        WrapCase{"one over: the last word moves down", "aaaa bbbbb", 9, "aaaa\nbbbbb"},
        WrapCase{"greedy, at spaces", "one two three four five six", 10, "one two\nthree four\nfive six"},
        WrapCase{"the text's own breaks stay", "first line\nsecond", 40, "first line\nsecond"},
        WrapCase{"an empty line of the text stays", "a\n\nb", 40, "a\n\nb"},
        WrapCase{"spaces inside a line stay, at a break they go", "end.  Next one.  More", 11,
                 "end.  Next\none.  More"},
        WrapCase{"a file name that fits goes whole to a line of its own",
                 "kept as '/home/p/Config.cfg.bad'; the rest", 25,
                 "kept as\n'/home/p/Config.cfg.bad';\nthe rest"},
        WrapCase{"a name longer than a line breaks after a '/' near the end",
                 "as '/home/player/.config/vandrax/Config.cfg' now", 20,
                 "as\n'/home/player/\n.config/vandrax/\nConfig.cfg' now"},
        WrapCase{"with no '/' near the end it breaks at the line's end", "x /a/bcdefghijklmnopqrstuvwxyz y",
                 10, "x\n/a/bcdefgh\nijklmnopqr\nstuvwxyz y"},
        WrapCase{"characters, not bytes, are counted", "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9", 7,
                 "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9"},
        WrapCase{"a long word is never cut inside a character", "\xC3\xA9\xC3\xA9\xC3\xA9", 2,
                 "\xC3\xA9\xC3\xA9\n\xC3\xA9"}));

// The damaged-settings message as the game words it, with a settings folder deep enough that the
// copy's name is longer than a line: every line fits, the message reads the same with its breaks
// taken out, and the copy's name breaks only at its folders.
TEST(WrapText, KeepsEveryLineWithinTheBoxAndTheWholeText) {
    const std::string shortCopy = "/home/player/.config/vandrax/Config.cfg.damaged-20261212T130455Z-1";
    const std::string longCopy =
        "/home/a-player-with-a-long-name/some/deeply/nested/settings/folder/of/theirs/.config/vandrax/"
        "Config.cfg.damaged-20261212T130455Z-1";
    for (const std::string& copy : {shortCopy, longCopy}) {
        const std::string text = "The settings file was damaged. A copy of it is kept as '" + copy +
                                 "'; the settings and high scores that could be read are used.";
        const std::string shown = WrapText(text, kMessageColumns);
        const std::vector<std::string> lines = Lines(shown);
        ASSERT_GT(lines.size(), 1u) << shown;
        for (const std::string& line : lines) {
            EXPECT_LE(CharacterCount(line), kMessageColumns) << line;
            EXPECT_FALSE(line.empty()) << shown;
        }
        std::string joined;
        for (const std::string& line : lines) {
            const bool inName = !joined.empty() && joined.back() == '/';
            joined += (joined.empty() || inName ? "" : " ") + line;
        }
        EXPECT_EQ(joined, text) << shown;
        if (copy == shortCopy) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "'" + copy + "';"), lines.end())
                << "the copy's name is not whole on a line of its own:\n"
                << shown;
        }
    }
}

// Lines are as wide as the font makes them, not as many characters: with a W three times as wide
// as the rest, a line of Ws holds a third as many, and a long word of them breaks where its
// width runs out.
TEST(WrapText, MeasuresByTheWidthItIsGiven) {
    const TextMeasure wideW = [](std::string_view piece) {
        size_t width = 0;
        for (char c : piece) width += c == 'W' ? 3 : 1;
        return width;
    };
    EXPECT_EQ(WrapText("ab W cd", 6, wideW), "ab W\ncd");
    EXPECT_EQ(WrapText("ab WW cd", 6, wideW), "ab\nWW\ncd");
    EXPECT_EQ(WrapText("ab WWW cd", 6, wideW), "ab\nWW\nW cd");
    EXPECT_EQ(WrapText("WWWWWaaa", 9, wideW), "WWW\nWWaaa");
    // However narrow the line, every piece holds a character, and nothing is lost.
    EXPECT_EQ(WrapText("WW", 1, wideW), "W\nW");
}

}  // namespace
