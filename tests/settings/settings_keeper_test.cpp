// The settings file as the game keeps it across starts: when it is written, and what the player
// is told of a damaged one, with the wall clock and the folder's permissions as the test sets them.

#include "app/settings_keeper.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "settings_test_support.h"

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class SettingsKeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vandrax-keeper-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        file = folder / "Config.cfg";
    }
    void TearDown() override {
        ::chmod(folder.c_str(), 0700);
        fs::remove_all(folder);
    }

    // A keeper on a state at the defaults, as the window makes one at start-up.
    SettingsKeeper Keeper(GameState& state) {
        return SettingsKeeper(
            state, folder,
            {.switchToFullScreen = [&state] { state.GameFullScreen = !state.GameFullScreen; },
             .tell = [this](const std::string& message) { told.push_back(message); },
             .tellWriteFailure = [this](const std::string& message) { writeFailures.push_back(message); },
             .note = [](const std::string&) {},
             .now = [this] { return now; }});
    }

    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path folder;
    fs::path file;
    std::time_t now = 1796900000;
    std::vector<std::string> told;
    std::vector<std::string> writeFailures;
};

struct FileMark {
    ino_t inode = 0;
    fs::file_time_type time;
    bool operator==(const FileMark&) const = default;
};

FileMark Mark(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {info.st_ino, fs::last_write_time(path)};
}

// A missing file is a change: the first save of a first start writes it with the defaults. After
// that the file is written only when what it would hold changes.
TEST_F(SettingsKeeperTest, AMissingFileIsWrittenAndAnUnchangedOneIsNot) {
    {
        GameState state;
        SettingsKeeper keeper = Keeper(state);
        keeper.Load();
        keeper.Save();
    }
    EXPECT_EQ(ReadWhole(file), FormatConfig(ConfigValues{}));
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const FileMark written = Mark(file);

    GameState state;
    SettingsKeeper keeper = Keeper(state);
    keeper.Load();
    keeper.Save();
    keeper.Save();
    EXPECT_TRUE(Mark(file) == written) << "the same content, not written again";
    state.GameMusic = false;
    keeper.Save();
    EXPECT_FALSE(Mark(file) == written);
    ConfigValues music;
    music.music = false;
    EXPECT_EQ(ReadWhole(file), FormatConfig(music));
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(writeFailures.empty());
}

// In Berlin the night summer time ends, a file found damaged in the second 02:05 is kept beside the
// copies made in the first 02:35, 02:45 and 02:55 (named in local time by an earlier version): the
// message names the copy, the copy is there with the damaged bytes, and the file is whole again.
TEST_F(SettingsKeeperTest, TheDamagedFilesMessageNamesACopyThatIsThere) {
    const TimeZoneGuard berlin("Europe/Berlin");
    for (const char* stamp : {"20261025-023500", "20261025-024500", "20261025-025500"})
        WriteWhole(folder / (std::string("Config.cfg.damaged-") + stamp), "an earlier copy");
    const std::string damaged = "\x93\xFF not a settings file\r\n";
    WriteWhole(file, damaged);
    now = 1792890000 + 5 * 60;  // 2026-10-25 01:05 UTC, 02:05 CET

    GameState state;
    SettingsKeeper keeper = Keeper(state);
    keeper.Load();
    ASSERT_EQ(told.size(), 1u);
    const std::string& message = told[0];
    EXPECT_NE(message.find("The settings file was damaged"), std::string::npos) << message;
    const std::string kept = "A copy of it is kept as '";
    const size_t at = message.find(kept);
    ASSERT_NE(at, std::string::npos) << message;
    const fs::path copy =
        message.substr(at + kept.size(), message.find('\'', at + kept.size()) - at - kept.size());
    EXPECT_EQ(copy.parent_path(), folder);
    EXPECT_EQ(ReadWhole(copy), damaged) << copy;
    EXPECT_NE(copy.filename().string().find("20261025-010500"), std::string::npos) << copy;
    EXPECT_EQ(Entries().size(), 4u) << "the file and the newest three copies";

    ConfigValues values;
    ConfigReadResult result;
    ASSERT_TRUE(ReadConfigFile(file, values, result));
    EXPECT_TRUE(result.whole);
    EXPECT_TRUE(writeFailures.empty());
}

// When no copy can be made the player is told so, and nothing claims one: no "kept as", no copy,
// and the damaged file is not replaced (its bytes would be lost with nothing kept).
TEST_F(SettingsKeeperTest, WhenNoCopyCanBeMadeTheMessageSaysSo) {
    const std::string damaged(3000, '\xA5');
    WriteWhole(file, damaged);
    const auto toldTruly = [&] {
        if (told.size() != 1) return false;
        return told[0].find("The settings file was damaged") != std::string::npos &&
               told[0].find("Cannot keep a copy of '" + file.string() + "'") != std::string::npos &&
               told[0].find("kept as") == std::string::npos;
    };

    // A folder the player cannot write into.
    ::chmod(folder.c_str(), 0555);
    ::chmod(file.c_str(), 0644);
    const int status = AsAnotherUser([&] {
        GameState state;
        SettingsKeeper keeper = Keeper(state);
        keeper.Load();
        keeper.Save();
        if (!toldTruly()) return 1;
        if (!writeFailures.empty()) return 2;
        return 0;
    });
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(status, 0) << "1: the message is not what happened, 2: the file was written";
    EXPECT_EQ(Entries(), std::set<std::string>{"Config.cfg"});
    EXPECT_EQ(ReadWhole(file), damaged);

    // A disk that fills up half-way through the copy.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    GameState state;
    SettingsKeeper keeper = Keeper(state);
    keeper.Load();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    keeper.Save();
    EXPECT_TRUE(toldTruly()) << (told.empty() ? "nothing told" : told.back());
    EXPECT_TRUE(writeFailures.empty());
    EXPECT_EQ(Entries(), std::set<std::string>{"Config.cfg"});
    EXPECT_EQ(ReadWhole(file), damaged);
}

}  // namespace
