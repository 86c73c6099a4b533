// A damaged settings file as a player meets it: the game starts with what could be read of it,
// keeps the damaged bytes in a copy beside it, says once where that copy is, and writes the file
// anew; the next start finds it whole and leaves it alone.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "app/high_scores.h"
#include "app/settings_file.h"
#include "sim_run.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using scenario::ReadWhole;

std::string RandomBytes(size_t count) {
    std::mt19937 bytes(7);
    std::string text(count, '\0');
    for (char& c : text) c = static_cast<char>(bytes() & 0xFF);
    return text;
}

TEST(SettingsScenario, ADamagedSettingsFileIsKeptBesideAndWhatCanBeReadIsUsed) {
    ConfigValues played;
    played.music = false;
    played.country = "Iceland";
    InsertHighScore(played.highScores, "Vera", 2600);
    InsertHighScore(played.highScores, "Rex", 1700);
    // One row's score spoilt among good rows: line 11, the fourth row's score.
    std::string oneBadLine = FormatConfig(played);
    size_t at = 0;
    for (int line = 1; line < 11; ++line) at = oneBadLine.find("\r\n", at) + 2;
    oneBadLine.insert(at, "x");
    struct Case {
        const char* what;
        std::string bytes;
        bool rowsKept;  // the player's own rows were readable
    };
    const Case cases[] = {
        {"4 KiB of random bytes", RandomBytes(4096), false},
        {"1 MB of random bytes", RandomBytes(1000000), false},
        {"2 MB, too large to read", RandomBytes(2000000), false},
        {"empty", "", false},
        {"one bad line among good rows", oneBadLine, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scenario::SimFolder folder("settings");
        fs::create_directories(folder.Home());
        const fs::path file = folder.Home() / "Config.cfg";
        std::ofstream(file, std::ios::binary) << c.bytes;

        const json first = folder.Run("", 500, "--seed 1");
        ASSERT_EQ(first["errors"].size(), 1u) << first["errors"];
        const std::string message = first["errors"][0];
        EXPECT_NE(message.find("The settings file was damaged"), std::string::npos) << message;
        // The copy beside it, byte for byte, named in the message.
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(folder.Home()))
            if (entry.path().filename().string().rfind("Config.cfg.damaged-", 0) == 0)
                copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_NE(message.find(copies[0].string()), std::string::npos) << message;
        EXPECT_TRUE(ReadWhole(copies[0]) == c.bytes);
        // What could be read is in use, and the file is whole again.
        const auto hasRow = [&](const char* name, int score) {
            for (const json& row : first["highScores"])
                if (row["name"] == name && row["score"] == score) return true;
            return false;
        };
        EXPECT_EQ(hasRow("Vera", 2600), c.rowsKept) << first["highScores"];
        EXPECT_EQ(hasRow("Rex", 1700), c.rowsKept) << first["highScores"];
        EXPECT_EQ(first["CountryName"] == "Iceland%%%", c.rowsKept);
        ConfigValues values;
        ConfigReadResult result;
        ASSERT_TRUE(ReadConfigFile(file, values, result));
        EXPECT_TRUE(result.whole);

        // The next start finds nothing wrong, tells nothing, and writes nothing.
        const std::string rewritten = ReadWhole(file);
        const auto written = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(file, written);
        const json second = folder.Run("", 500, "--seed 1");
        EXPECT_TRUE(second["errors"].empty()) << second["errors"];
        EXPECT_EQ(ReadWhole(file), rewritten);
        EXPECT_EQ(fs::last_write_time(file), written);
        EXPECT_EQ(second["highScores"], first["highScores"]);
    }
}

// A damaged file in a settings folder the player cannot write into: no copy can be kept, and the
// player is told so, with no claim of a copy; the file is left as it was. Root writes into any
// folder, so the game runs as another user there.
TEST(SettingsScenario, WhenNoCopyCanBeKeptThePlayerIsToldSo) {
    std::string asAnotherUser;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "running as root without setpriv";
        asAnotherUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    scenario::SimFolder folder("no-copy");
    fs::permissions(folder.Dir(), fs::perms::all);  // the state is written there
    fs::create_directories(folder.Home());
    const fs::path file = folder.Home() / "Config.cfg";
    const std::string damaged = RandomBytes(3000);
    scenario::WriteWhole(file, damaged);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    fs::permissions(folder.Home(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    // Into the options and back: a save that finds nothing changed writes nothing.
    const json state = folder.Run(
        "300 key-down Escape\n400 mouse-move 600 210\n450 mouse-down left\n"
        "700 key-down Escape\n",
        800, "--seed 1", asAnotherUser);
    ASSERT_EQ(state["errors"].size(), 1u) << state["errors"];
    const std::string message = state["errors"][0];
    EXPECT_NE(message.find("The settings file was damaged"), std::string::npos) << message;
    EXPECT_NE(message.find("Cannot keep a copy of '" + file.string() + "'"), std::string::npos) << message;
    EXPECT_EQ(message.find("kept as"), std::string::npos) << message;
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder.Home()))
        entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"Config.cfg"});
    EXPECT_TRUE(ReadWhole(file) == damaged);
    fs::permissions(folder.Home(), fs::perms::owner_all);
}

// A first start writes the settings file with the defaults, making the settings folder when there
// is none: players and outside checks look for the file after a start. A start that would write
// what the file already holds leaves it alone: the same file, its time untouched.
TEST(SettingsScenario, AFirstStartCreatesTheFileAndAnUnchangedOneIsLeftAlone) {
    for (const bool folderMade : {false, true}) {
        SCOPED_TRACE(folderMade ? "an empty settings folder" : "no settings folder");
        scenario::SimFolder folder("first-start");
        if (folderMade) fs::create_directories(folder.Home());
        const json state = folder.Run("", 500, "--seed 1");
        EXPECT_TRUE(state["errors"].empty()) << state["errors"];
        EXPECT_EQ(ReadWhole(folder.Home() / "Config.cfg"), FormatConfig(ConfigValues{}));
    }

    ConfigValues played;
    played.fullScreen = true;
    played.sound = false;
    played.country = "Iceland";
    played.name = "Rex";
    InsertHighScore(played.highScores, "Vera", 2600);
    std::string withLf = FormatConfig(played);
    for (size_t at; (at = withLf.find("\r\n")) != std::string::npos;) withLf.replace(at, 2, "\n");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"the defaults", FormatConfig(ConfigValues{})},
        {"a player's settings and table", FormatConfig(played)},
        {"a player's, with the line ends of another system", withLf},
    };
    const std::string seeOptions =
        "300 key-down Escape\n400 mouse-move 600 210\n450 mouse-down left\n700 key-down Escape\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scenario::SimFolder folder("unchanged");
        fs::create_directories(folder.Home());
        const fs::path file = folder.Home() / "Config.cfg";
        scenario::WriteWhole(file, c.bytes);
        // An hour old: a rewrite, even of the same bytes, shows in its time and its inode.
        const auto written = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(file, written);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        for (const std::string& script : {std::string(), seeOptions}) {
            const json state = folder.Run(script, 800, "--seed 1");
            EXPECT_TRUE(state["errors"].empty()) << state["errors"];
            struct stat after {};
            ASSERT_EQ(::stat(file.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << script;
            EXPECT_EQ(fs::last_write_time(file), written) << script;
            EXPECT_EQ(ReadWhole(file), c.bytes) << script;
        }
    }
}

}  // namespace
