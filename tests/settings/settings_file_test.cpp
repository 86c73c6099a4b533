#include "app/settings_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/text_codec.h"
#include "base/errors.h"
#include "settings_test_support.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Fixture for tests that touch the disk: each gets its own temporary folder, so no test sees
// another's files and the folder's entries can be compared exactly.
class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing six X in place, so it needs the string's own writable
        // buffer; a null return means no folder was made.
        std::string pattern = (fs::temp_directory_path() / "vandrax-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    // Removes the folder with everything the test left in it, copies and temporaries included.
    void TearDown() override { fs::remove_all(folder_); }

    // Reads the bytes unchanged; a path that cannot be opened gives an empty string rather than an
    // error.
    static std::string ReadWhole(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is a temporary, so the bytes are flushed and the file closed before the next
    // statement; write failures are not reported.
    static void WriteWhole(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // A set of names, so comparisons ignore the order the directory lists them in; sub-folders are
    // named but not entered.
    static std::set<std::string> Entries(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // The temporary folder made in SetUp; every file test builds its paths under it.
    fs::path folder_;
};

// Splits text whose every line ends in CR LF; text after the last CR LF is flagged as a failure
// and dropped. For "a\r\nb\r\n" the loop finds CR LF at 1 and 4, gives {"a", "b"} and ends with
// start 6, the text's size.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// Puts the line end after every line, the last one included, so joined lines end the way
// FormatConfig's output does.
std::string JoinLines(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

// Compares row by row so a failure names the row that differs.
void ExpectDefaultTable(const THighScoreTable& table) {
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].Name, DefaultHighScores()[i].Name) << "row " << i;
        EXPECT_EQ(table[i].Score, DefaultHighScores()[i].Score) << "row " << i;
    }
}

// 25 lines: three flags, two texts, and ten rows of a name line and a score line.
TEST(ConfigFormat, DefaultFileLayout) {
    const std::vector<std::string> lines = SplitCrLf(FormatConfig(ConfigValues{}));
    ASSERT_EQ(lines.size(), 25u);
    // The flags are written without filling: "false" reads back exactly, "true" with a byte 0 in front.
    EXPECT_EQ(lines[0], "N3SY265F");  // "false"
    EXPECT_EQ(lines[1], "B4HE7MF");   // "true"
    EXPECT_EQ(lines[2], "B4HE7MF");
    // An empty text is written as an empty line: there is nothing to fill.
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "JF1G85V3PX11L63F");  // "Anonymous%"
    EXPECT_EQ(lines[6], "GN2DANBF");          // "3000%"
    const std::vector<std::string> scores = {"3000%", "2500%", "2000%", "1500%", "1000%",
                                             "500%%", "400%%", "300%%", "200%%", "100%%"};
    // Default scores are filled with '%' to five characters, so "500" is written as "500%%".
    for (size_t row = 0; row < 10; ++row) {
        EXPECT_EQ(DecodeText(lines[5 + 2 * row]), "Anonymous%") << "row " << row;
        EXPECT_EQ(DecodeText(lines[6 + 2 * row]), scores[row]) << "row " << row;
    }
}

TEST(ConfigFormat, TextsAreFilledToMultiplesOfFive) {
    struct Case {
        std::string text;
        std::string written;
    };
    // Filling rounds up to the next multiple of five: "Abcdefg" has seven characters and gets
    // three '%' to reach ten; a text of exactly five or ten, or an empty one, is written as it
    // stands.
    const std::vector<Case> cases = {{"Abcde", "Abcde"},
                                     {"Abcdefghij", "Abcdefghij"},
                                     {"Abcdefg", "Abcdefg%%%"},
                                     {"A", "A%%%%"},
                                     {"", ""}};
    for (const auto& c : cases) {
        ConfigValues values;
        values.country = c.text;
        values.name = c.text;
        values.highScores[3].Name = c.text;
        const auto lines = SplitCrLf(FormatConfig(values));
        ASSERT_EQ(lines.size(), 25u);
        for (size_t line : {3u, 4u, 11u}) {
            EXPECT_EQ(lines[line], EncodeText(c.written)) << "'" << c.text << "' on line " << line + 1;
            EXPECT_EQ(DecodeText(lines[line]), c.written) << "'" << c.text << "' on line " << line + 1;
        }
    }
}

TEST(ConfigRead, EmptyTextAsksForFullScreenAndKeepsDefaults) {
    ConfigValues values;
    const ConfigReadResult result = ReadConfigText("", values);
    // With no first line at all the full-screen flag does not read as "false", so a switch is
    // asked for, as for the empty line in FlagsCompareExactlyWithFalse.
    EXPECT_TRUE(result.switchToFullScreen);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_TRUE(values.music);
    EXPECT_TRUE(values.sound);
    EXPECT_FALSE(values.fullScreen);  // switching is the caller's toggle
    EXPECT_EQ(values.country, "");
    EXPECT_EQ(values.name, "");
    ExpectDefaultTable(values.highScores);
}

TEST(ConfigRead, ShortFileLeavesTheRestAtDefaults) {
    // Three "false" lines, LF ended, the last without a line end.
    ConfigValues values;
    // LF line ends and a last line without an end are accepted.
    const ConfigReadResult result = ReadConfigText("N3SY265F\nN3SY265F\nN3SY265F", values);
    EXPECT_FALSE(result.switchToFullScreen);
    EXPECT_FALSE(values.music);
    EXPECT_FALSE(values.sound);
    EXPECT_EQ(values.country, "");
    ExpectDefaultTable(values.highScores);

    // A file that stops in the middle of the table: the rows written are read, the rest stay.
    ConfigValues full;
    full.highScores[0] = {"First", 9000};
    full.highScores[1] = {"Second", 8000};
    auto lines = SplitCrLf(FormatConfig(full));
    lines.resize(8);  // up to row 2's name
    ConfigValues partial;
    ReadConfigText(JoinLines(lines, "\r\n"), partial);
    EXPECT_EQ(partial.highScores[0].Name, "First");
    EXPECT_EQ(partial.highScores[0].Score, 9000);
    EXPECT_EQ(partial.highScores[1].Name, "Second");
    EXPECT_EQ(partial.highScores[1].Score, 2500);
    EXPECT_EQ(partial.highScores[2].Name, "Anonymous");
}

TEST(ConfigRead, FlagsCompareExactlyWithFalse) {
    struct Case {
        std::string line;
        bool isFalse;
    };
    // Only a line that decodes to exactly "false" counts; capitals or the filled form "false%%%%%"
    // read as true, as does an empty line.
    const std::vector<Case> cases = {{EncodeText("false"), true},  {EncodeText("true"), false},
                                     {EncodeText("False"), false}, {EncodeText("false%%%%%"), false},
                                     {"zN3SY 265Fo", true},        {"", false}};
    for (const auto& c : cases) {
        ConfigValues values;
        // The same line three times, so each of the three flags gets it and can be checked against
        // the same expectation.
        const auto result = ReadConfigText(c.line + "\r\n" + c.line + "\r\n" + c.line + "\r\n", values);
        EXPECT_EQ(result.switchToFullScreen, !c.isFalse) << c.line;
        EXPECT_EQ(values.music, !c.isFalse) << c.line;
        EXPECT_EQ(values.sound, !c.isFalse) << c.line;
    }
}

TEST(ConfigRead, LfAndCrLfLineEndsReadTheSame) {
    ConfigValues written;
    written.music = false;
    written.country = "Norway";
    written.name = "Sigrid";
    written.highScores[9] = {"Last", 150};
    const auto lines = SplitCrLf(FormatConfig(written));
    // Each line end is copied into a std::string, so JoinLines gets the same argument type in both
    // rounds.
    for (const std::string end : {"\r\n", "\n"}) {
        ConfigValues values;
        const auto result = ReadConfigText(JoinLines(lines, end), values);
        EXPECT_FALSE(result.switchToFullScreen);
        EXPECT_FALSE(values.music);
        EXPECT_EQ(values.country, "Norway");
        EXPECT_EQ(values.name, "Sigrid");
        EXPECT_EQ(values.highScores[9].Name, "Last");
        EXPECT_EQ(values.highScores[9].Score, 150);
    }
}

TEST(ConfigRead, EmptyRowLinesKeepTheCurrentValue) {
    ConfigValues written;
    written.highScores[4].Name = "";  // an empty name is written as an empty line
    auto lines = SplitCrLf(FormatConfig(written));
    lines[14] = "";  // row 4's score line
    ConfigValues values;
    values.highScores[4] = {"Before", 1234};
    const auto result = ReadConfigText(JoinLines(lines, "\r\n"), values);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(values.highScores[4].Name, "Before");
    EXPECT_EQ(values.highScores[4].Score, 1234);
}

TEST(ConfigRead, BadScoreKeepsTheRowAndReadingGoesOn) {
    ConfigValues written;
    written.highScores[2] = {"Third", 2222};
    written.highScores[9] = {"Tenth", 111};
    auto lines = SplitCrLf(FormatConfig(written));
    lines[6] = EncodeText("12x45");       // row 0 score
    // 4294967296 is 2^32, beyond what a 32-bit score holds, so it is refused rather than wrapped.
    lines[8] = EncodeText("4294967296");  // row 1 score, beyond 32 bits
    // Five '%' are all filling; once it is stripped nothing is left, so the reported text is
    // empty.
    lines[20] = EncodeText("%%%%%");      // row 7 score, nothing left after the filling
    ConfigValues values;
    const auto result = ReadConfigText(JoinLines(lines, "\r\n"), values);
    ASSERT_EQ(result.problems.size(), 3u);
    EXPECT_EQ(result.problems[0], "'12x45' is not a valid integer value (line 7)");
    EXPECT_EQ(result.problems[1], "'4294967296' is not a valid integer value (line 9)");
    EXPECT_EQ(result.problems[2], "'' is not a valid integer value (line 21)");
    // Each bad score leaves its row's default in place (3000, 2500 and 300) while rows after the
    // bad lines are still read.
    EXPECT_EQ(values.highScores[0].Score, 3000);
    EXPECT_EQ(values.highScores[1].Score, 2500);
    EXPECT_EQ(values.highScores[7].Score, 300);
    EXPECT_EQ(values.highScores[2].Name, "Third");
    EXPECT_EQ(values.highScores[2].Score, 2222);
    EXPECT_EQ(values.highScores[9].Name, "Tenth");
    EXPECT_EQ(values.highScores[9].Score, 111);
}

TEST(ConfigRead, UnfilledScoreIsAProblemShownPrintably) {
    // "100" written without filling decodes with a byte 0 in front.
    auto lines = SplitCrLf(FormatConfig(ConfigValues{}));
    lines[24] = EncodeText("100");
    ConfigValues values;
    const auto result = ReadConfigText(JoinLines(lines, "\r\n"), values);
    ASSERT_EQ(result.problems.size(), 1u);
    // The byte 0 is shown as \x00 so the message stays printable.
    EXPECT_EQ(result.problems[0], "'\\x00100' is not a valid integer value (line 25)");
    // The row keeps its default score, which is also 100, so only the problem shows the line did
    // not read.
    EXPECT_EQ(values.highScores[9].Score, 100);
}

TEST_F(SettingsFileTest, NoFileGivesDefaultsAndTheFileExistsAfterwards) {
    const fs::path path = ConfigPath(folder_ / "home" / ".config" / "vandrax");
    ConfigValues values;
    ConfigReadResult result;
    // A missing file is not an error: the call returns false and leaves the values as they were.
    EXPECT_FALSE(ReadConfigFile(path, values, result));
    EXPECT_FALSE(result.switchToFullScreen);
    EXPECT_TRUE(values.music);
    EXPECT_TRUE(values.sound);
    ExpectDefaultTable(values.highScores);

    WriteConfigFile(path, FormatConfig(values));  // creates the missing folders
    EXPECT_EQ(ReadWhole(path), FormatConfig(ConfigValues{}));
    // Only Config.cfg is in the new folder: nothing used while writing is left behind.
    EXPECT_EQ(Entries(path.parent_path()), std::set<std::string>{"Config.cfg"});

    ConfigValues again;
    ConfigReadResult againResult;
    // true means a file was found and read.
    ASSERT_TRUE(ReadConfigFile(path, again, againResult));
    EXPECT_FALSE(againResult.switchToFullScreen);
    EXPECT_TRUE(again.music);
    EXPECT_TRUE(again.sound);
    EXPECT_TRUE(againResult.problems.empty());
    ExpectDefaultTable(again.highScores);
}

TEST_F(SettingsFileTest, EmptyFileAsksForFullScreen) {
    const fs::path path = ConfigPath(folder_);
    WriteWhole(path, "");
    ConfigValues values;
    ConfigReadResult result;
    // An empty file exists, so the read returns true, and like empty text it asks for full screen.
    ASSERT_TRUE(ReadConfigFile(path, values, result));
    EXPECT_TRUE(result.switchToFullScreen);
    EXPECT_TRUE(values.music);
    EXPECT_TRUE(values.sound);
    ExpectDefaultTable(values.highScores);
}

TEST_F(SettingsFileTest, FullRoundTrip) {
    ConfigValues written;
    written.fullScreen = true;
    written.music = false;
    written.sound = false;
    written.country = "Ukraine";
    written.name = "Oksana";
    // Names of one to ten characters, a byte above 0x7F, digits, a space and a '%' inside a name;
    // the scores cover both 32-bit limits, zero and a negative value.
    const std::vector<std::string> names = {"A",      "Bo",        "Cid",       "Dana",       "Erik5",
                                            "Fedor6", "G\xFCnter", "Hana12345", "Ivan123456", "J0 k%x"};
    const std::vector<int32_t> scores = {
        std::numeric_limits<int32_t>::max(), 1000000, 65536, 4242, 999, 10, 1, 0, -7,
        std::numeric_limits<int32_t>::min()};
    for (size_t i = 0; i < 10; ++i) written.highScores[i] = {names[i], scores[i]};

    const fs::path path = ConfigPath(folder_);
    WriteConfigFile(path, FormatConfig(written));
    ConfigValues values;
    ConfigReadResult result;
    ASSERT_TRUE(ReadConfigFile(path, values, result));
    // The full-screen flag comes back as a request in the result, not in values.fullScreen.
    EXPECT_TRUE(result.switchToFullScreen);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_FALSE(values.music);
    EXPECT_FALSE(values.sound);
    EXPECT_EQ(values.country, "Ukraine");
    EXPECT_EQ(values.name, "Oksana");
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(values.highScores[i].Name, names[i]) << "row " << i;
        EXPECT_EQ(values.highScores[i].Score, scores[i]) << "row " << i;
    }

    // Saving again what was read gives the same file.
    values.fullScreen = true;
    // Formatting the values read gives the file byte for byte.
    EXPECT_EQ(FormatConfig(values), ReadWhole(path));
}

TEST_F(SettingsFileTest, TrailingPercentIsLostAfterSaveAndRead) {
    ConfigValues written;
    written.country = "Fr%";  // filled to "Fr%%%"
    written.name = "Bob%%";   // five characters: written as is
    written.highScores[0].Name = "Max%";
    const fs::path path = ConfigPath(folder_);
    WriteConfigFile(path, FormatConfig(written));
    ConfigValues values;
    ConfigReadResult result;
    ASSERT_TRUE(ReadConfigFile(path, values, result));
    // Reading strips every trailing '%', a player's own included: "Fr%" is written "Fr%%%" and
    // read "Fr", "Bob%%" is written as is and read "Bob", "Max%" becomes "Max%%" and then "Max".
    EXPECT_EQ(values.country, "Fr");
    EXPECT_EQ(values.name, "Bob");
    EXPECT_EQ(values.highScores[0].Name, "Max");
}

TEST_F(SettingsFileTest, NamesOfFiveAndTenCharactersComeBackUnchanged) {
    for (const std::string text : {"Pavel", "Alexandra1"}) {
        ConfigValues written;
        written.country = text;
        written.name = text;
        written.highScores[5].Name = text;
        const std::string file = FormatConfig(written);
        // Every five characters become eight encoded ones: "Pavel" gives 8, "Alexandra1" gives 16,
        // so the length shows that no '%' was added.
        EXPECT_EQ(SplitCrLf(file)[4].size(), text.size() / 5 * 8) << "no filling";
        const fs::path path = ConfigPath(folder_);
        WriteConfigFile(path, file);
        ConfigValues values;
        ConfigReadResult result;
        ASSERT_TRUE(ReadConfigFile(path, values, result));
        EXPECT_EQ(values.country, text);
        EXPECT_EQ(values.name, text);
        EXPECT_EQ(values.highScores[5].Name, text);
    }
}

TEST_F(SettingsFileTest, ProblemsNameTheFile) {
    auto lines = SplitCrLf(FormatConfig(ConfigValues{}));
    // Line index 10 is row 2's score; "lots%" reads as "lots" once the filling is stripped, and
    // that is what the problem names.
    lines[10] = EncodeText("lots%");
    const fs::path path = ConfigPath(folder_);
    WriteWhole(path, JoinLines(lines, "\r\n"));
    ConfigValues values;
    ConfigReadResult result;
    ASSERT_TRUE(ReadConfigFile(path, values, result));
    ASSERT_EQ(result.problems.size(), 1u);
    // ReadConfigFile puts the path and ": " in front of each problem ReadConfigText finds.
    EXPECT_EQ(result.problems[0], path.string() + ": 'lots' is not a valid integer value (line 11)");
    // The row keeps its default score of 2000.
    EXPECT_EQ(values.highScores[2].Score, 2000);
}

TEST_F(SettingsFileTest, UnreadableFileThrows) {
    ConfigValues values;
    ConfigReadResult result;
    // A folder where the file should be.
    fs::create_directory(ConfigPath(folder_));
    EXPECT_THROW(ReadConfigFile(ConfigPath(folder_), values, result), GameError);
    // Far larger than anything the game writes.
    const fs::path big = folder_ / "Big.cfg";
    // 3 << 20 is 3 MiB.
    WriteWhole(big, std::string(3 << 20, 'A'));
    EXPECT_THROW(ReadConfigFile(big, values, result), GameError);
    // Neither failed read changed the table.
    ExpectDefaultTable(values.highScores);
}

TEST_F(SettingsFileTest, FolderUnderARegularFileCannotBeWritten) {
    // Root ignores permissions, so the folder is made impossible instead: a file stands in its way.
    WriteWhole(folder_ / "home", "not a folder");
    // The path's parent chain runs through the regular file "home", so no folder can be made for
    // it.
    const fs::path path = ConfigPath(folder_ / "home" / "vandrax");
    try {
        WriteConfigFile(path, FormatConfig(ConfigValues{}));
        FAIL() << "no error";
    } catch (const GameError& error) {
        // The error names the file that could not be written.
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadWhole(folder_ / "home"), "not a folder");
    // Nothing was created next to "home", and its content is untouched.
    EXPECT_EQ(Entries(folder_), std::set<std::string>{"home"});
}

TEST_F(SettingsFileTest, FailedRenameLeavesNoTemporary) {
    // A folder named Config.cfg: the new file is written in full, but cannot replace it.
    const fs::path path = ConfigPath(folder_);
    // A directory at the file's own path: the new file can be written beside it, but the final
    // replace fails.
    fs::create_directory(path);
    EXPECT_THROW(WriteConfigFile(path, FormatConfig(ConfigValues{})), GameError);
    EXPECT_TRUE(fs::is_directory(path));
    // The written temporary is removed after the failure; only the directory is left.
    EXPECT_EQ(Entries(folder_), std::set<std::string>{"Config.cfg"});
}

TEST_F(SettingsFileTest, LeftoversOfKilledSavesGoAndEverythingElseStays) {
    const fs::path path = ConfigPath(folder_);
    WriteWhole(path, "settings");
    // A process that cannot be running (beyond the kernel's largest pid) and this one.
    const std::string own = std::to_string(::getpid());
    // Kept: the one temporary of this running process, and names that do not fit the pattern
    // ".Config.cfg.<number>.<number>.tmp", either because a part is not a number, because a part
    // is missing, because they belong to another file, or because they lack the leading dot.
    const std::set<std::string> kept = {
        "Config.cfg",         ".Config.cfg." + own + ".0.tmp", ".Config.cfg.notes.tmp",
        ".Config.cfg.12.tmp", ".Other.cfg.99999999.0.tmp",     "Config.cfg.99999999.0.tmp",
        ".Config.cfg.1.x.tmp"};
    // Both fit the pattern and carry numbers above the kernel's largest pid, so no process could
    // still be writing them.
    const std::set<std::string> leftovers = {".Config.cfg.99999999.0.tmp", ".Config.cfg.99999998.3.tmp"};
    for (const std::string& name : kept)
        if (name != "Config.cfg") WriteWhole(folder_ / name, "x");
    for (const std::string& name : leftovers) WriteWhole(folder_ / name, "half a file");
    // The count returned is the number of leftovers removed.
    EXPECT_EQ(RemoveLeftoverTemporaries(path), 2);
    EXPECT_EQ(Entries(folder_), kept);
    EXPECT_EQ(ReadWhole(path), "settings");
    // No folder yet: nothing to do, no error.
    EXPECT_EQ(RemoveLeftoverTemporaries(folder_ / "none" / "Config.cfg"), 0);
}

// A file is whole when it is what the game writes for what was read from it; anything else is
// damaged (or changed by hand), whatever could still be read of it.
TEST(ConfigRead, WholeOnlyWhenTheTextIsWhatTheGameWrites) {
    ConfigValues played;
    played.fullScreen = true;
    played.country = "Malta";
    InsertHighScore(played.highScores, "Vera", 2600);
    // A table with one inserted row, a country and full screen, all of which the game can write.
    const std::string good = FormatConfig(played);
    std::string lf = good;
    // Turns every CR LF into LF; such a file is still whole.
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
    std::string badScore = good;
    // The last CR LF sits at size - 2, so searching from size - 3 finds the one before it; the "x"
    // goes in at the start of the last line, row 9's score, so that row no longer reads.
    badScore.replace(badScore.rfind("\r\n", badScore.size() - 3) + 2, 0, "x");
    const std::pair<std::string, bool> cases[] = {
        {good, true},
        {FormatConfig(ConfigValues{}), true},
        {lf, true},                                // line ends of another system
        {"", false},                               // empty
        {good.substr(0, good.size() / 2), false},  // cut off
        {good + "more\r\n", false},                // more than the game writes
        {badScore, false},                         // a row that does not read
        {std::string(4096, '\xA5'), false},        // not our file at all
    };
    for (const auto& [text, whole] : cases) {
        ConfigValues values;
        // whole is set by the text alone, whatever could still be read from it.
        EXPECT_EQ(ReadConfigText(text, values).whole, whole) << text.size() << " bytes";
    }
}

// A damaged file is copied beside itself byte for byte under the time it was found (UTC) and a
// sequence number, and only the newest three copies stay.
TEST_F(SettingsFileTest, DamagedCopiesKeepTheBytesAndOnlyTheNewestThreeStay) {
    const fs::path path = ConfigPath(folder_);
    // The ""s literal keeps the byte 0 at the front; a plain literal would make an empty string.
    const std::string damaged = "\x00\xFF half a line\r\n\x7F"s;
    WriteWhole(path, damaged);
    // Three older copies already exist; with the two new ones there are five, so two must go.
    WriteWhole(folder_ / "Config.cfg.damaged-20200101-000000", "oldest");
    WriteWhole(folder_ / "Config.cfg.damaged-20210101-000000", "older");
    WriteWhole(folder_ / "Config.cfg.damaged-20220101-000000", "old");
    // A copy of another file does not count toward the three and is never removed.
    WriteWhole(folder_ / "Other.cfg.damaged-20000101-000000", "not ours");
    setenv("TZ", "UTC", 1);
    tzset();
    const std::time_t when = 1796900000;  // 2026-12-10 10:53:20 UTC
    // Two copies in the same second get sequence numbers 1 and 2; Z marks the stamp as UTC.
    const fs::path first = KeepDamagedCopy(path, when);
    const fs::path second = KeepDamagedCopy(path, when);
    EXPECT_EQ(first.filename(), "Config.cfg.damaged-20261210-105320Z-1");
    EXPECT_EQ(second.filename(), "Config.cfg.damaged-20261210-105320Z-2");
    EXPECT_EQ(ReadWhole(first), damaged);
    EXPECT_EQ(ReadWhole(second), damaged);
    // Copying leaves the damaged file in place.
    EXPECT_EQ(ReadWhole(path), damaged) << "the file itself is the caller's to replace";
    const std::set<std::string> left = {
        "Config.cfg", "Config.cfg.damaged-20220101-000000", "Config.cfg.damaged-20261210-105320Z-1",
        "Config.cfg.damaged-20261210-105320Z-2", "Other.cfg.damaged-20000101-000000"};
    // The two oldest prepared copies are gone; the newest prepared one stays beside the two just
    // made.
    EXPECT_EQ(Entries(folder_), left);
    // No file to copy: told, with its name.
    try {
        // The folder does not exist, so there is nothing to copy.
        KeepDamagedCopy(folder_ / "none" / "Config.cfg", when);
        ADD_FAILURE() << "no error";
    } catch (const GameError& error) {
        EXPECT_NE(std::string(error.what()).find("none/Config.cfg"), std::string::npos) << error.what();
    }
}

// A table that lost its order of lines to damage: two lines of junk among the rows shifted every
// row after them by one when rows were taken by position, so a junk name with the score of its
// place entered the table and the tenth row fell off. The rows are found by what their lines hold.
TEST(ConfigRead, ADamagedTableIsReadByWhatItsLinesHold) {
    ConfigValues played;
    played.music = false;
    played.country = "Chile";
    played.name = "Ana";
    played.highScores = {{{"Vera", 9100},
                          {"Rex", 8000},
                          {"Ana", 7700},
                          {"Bo", 6400},
                          {"Cid", 5100},
                          {"Dana", 4000},
                          {"Erik", 3300},
                          {"Fay", 2100},
                          {"Gus", 1800},
                          {"Hal", 900}}};
    const std::vector<std::string> lines = SplitCrLf(FormatConfig(played));
    // Line indices of row r: its name at 5 + 2r and its score at 6 + 2r.
    const auto nameLine = [](size_t row) { return 5 + 2 * row; };
    const auto scoreLine = [](size_t row) { return 6 + 2 * row; };
    // Bytes a damaged disk or a careless editor leaves: some of them symbols of the codec.
    const std::string junk = "\x93\xFFQ7\x01zz KX\x80\xC3"s;
    const std::string moreJunk = "#?!~\xC3\xA9 B4H 7 GN2D"s;
    // Nothing but symbols, and what they decode to is no name anyone types.
    const std::string controlBytes = EncodeText("\x01\x02\x03\x04\x05"s);
    using Lines = std::vector<std::string>;
    // A copy of the good lines with the given lines inserted before index at.
    const auto inserted = [&](size_t at, Lines more) {
        Lines result = lines;
        result.insert(result.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
        return result;
    };
    const auto replaced = [&](size_t at, const std::string& with) {
        Lines result = lines;
        result[at] = with;
        return result;
    };
    // The table expected when one row cannot be read: the rows after it move up one place and the
    // tenth place keeps its default row.
    const auto without = [&](size_t row) {
        THighScoreTable table;
        size_t to = 0;
        for (size_t i = 0; i < 10; ++i)
            if (i != row) table[to++] = played.highScores[i];
        table[9] = DefaultHighScores()[9];  // the place no row read keeps its default
        return table;
    };
    // After one junk line before row 5, rows 5 to 9 sit one line lower, so nameLine(9) + 1 and
    // scoreLine(9) + 1 hold row 9; swapping it with row 0 puts the lowest row first, and the
    // expected table is still in score order.
    const auto swapped = [&] {
        Lines result = inserted(nameLine(5), {junk});
        std::swap(result[nameLine(0)], result[nameLine(9) + 1]);
        std::swap(result[scoreLine(0)], result[scoreLine(9) + 1]);
        return result;
    }();
    Lines around = inserted(nameLine(0), {junk});
    around.push_back(moreJunk);
    // Junk, a complete eleventh row and more junk, inserted before row 4.
    const auto oneRowMore = [&] {
        Lines result = inserted(nameLine(4), {junk, EncodeText("Zed%%"), EncodeText("5000%"), moreJunk});
        return result;
    }();
    // The inserted row scores 5000, between rows 4 (5100) and 5 (4000), so it takes place 5, rows
    // 5 to 8 move down one, and row 9 (900) falls off.
    THighScoreTable bestTen = played.highScores;
    bestTen[5] = {"Zed", 5000};
    std::copy(played.highScores.begin() + 5, played.highScores.begin() + 9, bestTen.begin() + 6);

    struct Case {
        const char* what;
        Lines lines;
        THighScoreTable table;
    };
    const Case cases[] = {
        {"two junk lines between two rows", inserted(nameLine(4), {junk, moreJunk}), played.highScores},
        {"two junk lines between a name and its score", inserted(scoreLine(6), {moreJunk, junk}),
         played.highScores},
        {"junk before the first row and after the last", around, played.highScores},
        {"symbols that decode to control bytes", inserted(nameLine(3), {controlBytes, controlBytes}),
         played.highScores},
        {"a name spoilt", replaced(nameLine(6), junk), without(6)},
        {"a score spoilt", replaced(scoreLine(2), moreJunk), without(2)},
        {"the first and last rows swapped, and junk", swapped, played.highScores},
        {"a row more than the table holds, and junk", oneRowMore, bestTen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string end : {"\r\n", "\n"}) {
            ConfigValues values;
            const ConfigReadResult result = ReadConfigText(JoinLines(c.lines, end), values);
            // Any of this damage makes the text not whole, so the table is found by content rather
            // than position.
            EXPECT_FALSE(result.whole);
            // The flags and texts before the table are still read.
            EXPECT_FALSE(values.music);
            EXPECT_EQ(values.country, "Chile");
            EXPECT_EQ(values.name, "Ana");
            for (size_t i = 0; i < 10; ++i) {
                EXPECT_EQ(values.highScores[i].Name, c.table[i].Name) << "row " << i;
                EXPECT_EQ(values.highScores[i].Score, c.table[i].Score) << "row " << i;
            }
        }
    }
}

// Damage of every kind at random places (lines of random bytes inserted, lines replaced by them,
// lines lost, one to three at a time, with a fixed seed): whatever is lost, no name enters the
// table that the file did not hold, and the table is in score order.
TEST(ConfigRead, RandomDamageNeverPutsAStrangeNameInTheTable) {
    ConfigValues played;
    played.highScores = {{{"Vera", 9100},
                          {"Rex", 8000},
                          {"Ana", 7700},
                          {"Bo", 6400},
                          {"Cid", 5100},
                          {"Dana", 4000},
                          {"Erik", 3300},
                          {"Fay", 2100},
                          {"Gus", 1800},
                          {"Hal", 900}}};
    // The default name is allowed, since a place no row fills keeps its default row.
    const std::set<std::string> names = {"Vera", "Rex", "Ana", "Bo",  "Cid",      "Dana",
                                         "Erik", "Fay", "Gus", "Hal", "Anonymous"};
    const std::vector<std::string> lines = SplitCrLf(FormatConfig(played));
    // A fixed seed gives the same 20000 rounds on every run, so a failing round can be found
    // again.
    std::mt19937 random(1);
    const auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::string> damaged = lines;
        for (size_t edits = 1 + below(3); edits > 0; --edits) {
            std::string junk(below(20), '\0');
            for (char& c : junk) c = static_cast<char>(random() & 0xFF);
            // Removing '\n' keeps each junk string a single line once the lines are joined.
            std::erase(junk, '\n');
            // at lies between 5 and the line count, so only the table is damaged; at the count,
            // inserting appends, while replacing and erasing are skipped by their bounds checks.
            const size_t at = 5 + below(damaged.size() - 4);
            switch (below(3)) {
                case 0:
                    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), junk);
                    break;
                case 1:
                    if (at < damaged.size()) damaged[at] = junk;
                    break;
                default:
                    if (at < damaged.size()) damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
            }
        }
        ConfigValues values;
        const std::string text = JoinLines(damaged, "\r\n");
        ReadConfigText(text, values);
        // Each name must be one the file held or the default.
        for (const auto& row : values.highScores)
            ASSERT_TRUE(names.count(row.Name)) << "round " << round << ": '" << row.Name << "'";
        // Scores must never rise from one row to the next; equal scores are allowed.
        ASSERT_TRUE(std::is_sorted(values.highScores.begin(), values.highScores.end(),
                                   [](const auto& a, const auto& b) { return a.Score > b.Score; }))
            << "round " << round;
    }
}

// A file that reads whole is read by position, as the game always has: nothing left out, nothing
// moved, even a table out of order or names that look like scores.
TEST(ConfigRead, AWholeFileIsReadByPosition) {
    ConfigValues played;
    played.fullScreen = true;
    played.country = "Peru";
    // A name made only of digits must stay a name.
    played.name = "12345";
    InsertHighScore(played.highScores, "Vera", 2600);
    ConfigValues oddTable;
    oddTable.sound = false;
    // Out of score order, with names that look like scores, a negative score, and two equal rows:
    // none of this may be reordered or dropped when the file is whole.
    oddTable.highScores = {{{"Low", 10},
                            {"2500", 2500},
                            {"Top", 99999},
                            {"G\xFCnter", 400},
                            {"J0 k%x", -7},
                            {"Anonymous", 100},
                            {"77777", 77777},
                            {"Same", 100},
                            {"Same", 100},
                            {"Last", 5000}}};
    for (const ConfigValues& written : {ConfigValues{}, played, oddTable}) {
        const auto lines = SplitCrLf(FormatConfig(written));
        for (const std::string end : {"\r\n", "\n"}) {
            ConfigValues values;
            const ConfigReadResult result = ReadConfigText(JoinLines(lines, end), values);
            EXPECT_TRUE(result.whole);
            EXPECT_TRUE(result.problems.empty());
            EXPECT_EQ(result.switchToFullScreen, written.fullScreen);
            EXPECT_EQ(values.music, written.music);
            EXPECT_EQ(values.sound, written.sound);
            EXPECT_EQ(values.country, written.country);
            EXPECT_EQ(values.name, written.name);
            // The whole table, rows in the same places.
            EXPECT_TRUE(values.highScores == written.highScores) << written.highScores[0].Name;
        }
    }
}

// Every copy of Config.cfg with its bytes, sorted by name so repeated calls give the same order.
std::vector<std::pair<std::string, std::string>> DamagedCopies(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> copies;  // name, bytes
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Config.cfg.damaged-", 0) == 0) {
            std::ifstream in(entry.path(), std::ios::binary);
            copies.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

// The copies are ordered by the order they were made in, not by the clock. In Berlin the night
// summer time ends repeats the hour from 02:00 to 03:00; a copy made in the second 02:05 is newer
// than one of the first 02:55, and a clock set back a day makes no copy older either. Each copy
// just made stays, with the two made before it.
TEST_F(SettingsFileTest, TheCopyJustMadeStaysWhateverTheClockSays) {
    const TimeZoneGuard berlin("Europe/Berlin");
    const std::time_t change = 1792890000;  // 2026-10-25 01:00 UTC: 03:00 CEST becomes 02:00 CET
    // The local hour of a time in whatever zone is set at the moment.
    const auto localHour = [](std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        return local.tm_hour;
    };
    // 25 minutes before the change and 5 minutes after both read as hour 2; without zone data for
    // Berlin the first check fails and says so.
    ASSERT_EQ(localHour(change - 25 * 60), 2) << "no time zone data for Europe/Berlin";
    ASSERT_EQ(localHour(change + 5 * 60), 2);
    // Three times in the first 02:xx (02:35, 02:45, 02:55), then 02:05 and 02:30 of the repeated
    // hour, then a day earlier, then the same second twice more, which needs sequence numbers.
    const std::time_t times[] = {change - 25 * 60, change - 15 * 60,   change - 5 * 60,  change + 5 * 60,
                                 change + 30 * 60, change - 24 * 3600, change + 30 * 60, change + 30 * 60};
    const fs::path path = ConfigPath(folder_);
    std::vector<std::string> made;
    for (const std::time_t when : times) {
        // Each damaged file gets its own content, so a copy can be told apart from another by its
        // bytes alone.
        const std::string bytes = "damaged " + std::to_string(made.size());
        SCOPED_TRACE(bytes);
        WriteWhole(path, bytes);
        made.push_back(bytes);
        const fs::path copy = KeepDamagedCopy(path, when);
        ASSERT_TRUE(fs::exists(copy)) << copy;
        EXPECT_EQ(ReadWhole(copy), bytes);
        // Stamped in UTC, whatever the local zone.
        char stamp[32];
        std::tm utc{};
        gmtime_r(&when, &utc);
        // The expected stamp is worked out from UTC, whatever the local zone says.
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
        EXPECT_NE(copy.filename().string().find(stamp), std::string::npos) << copy;
        std::multiset<std::string> kept;
        for (const auto& [name, content] : DamagedCopies(folder_)) kept.insert(content);
        // The last up to three bytes written. After the sixth copy, whose stamp is a day early,
        // copies 3, 4 and 5 are expected, so order of making outweighs the stamp.
        const std::multiset<std::string> newest(made.end() - std::min<std::ptrdiff_t>(3, made.size()),
                                                made.end());
        EXPECT_EQ(kept, newest);
    }
}

// Copies named by earlier versions of the game (local time, "-N" after a second's first) are
// older than any made now, and go, oldest first, as new ones come; names the game never makes
// are left alone.
TEST_F(SettingsFileTest, CopiesOfEarlierVersionsGoFirst) {
    const TimeZoneGuard utc("UTC");
    const fs::path path = ConfigPath(folder_);
    WriteWhole(path, "damaged now");
    // Names in the earlier form: local time, no Z, and "-2" for a second's second copy.
    const std::vector<std::string> earlier = {"Config.cfg.damaged-20261210-105320-2",
                                              "Config.cfg.damaged-20261210-105320",
                                              "Config.cfg.damaged-20240101-000000"};
    for (const std::string& name : earlier) WriteWhole(folder_ / name, name);
    // Names the game never makes; they stay through every round.
    const std::set<std::string> strangers = {"Config.cfg.damaged-notes.txt",
                                             "Other.cfg.damaged-20000101-000000"};
    for (const std::string& name : strangers) WriteWhole(folder_ / name, "not a copy");
    // The new stamps are older than the earlier copies', so ordering by stamp alone would remove
    // the new copies first.
    const std::time_t when = 1700000000;  // 2023: earlier than the old copies' stamps
    std::set<std::string> made;
    for (int i = 0; i < 3; ++i) {
        made.insert(KeepDamagedCopy(path, when).filename().string());
        std::set<std::string> expected = strangers;
        expected.insert("Config.cfg");
        expected.insert(made.begin(), made.end());
        // The oldest of the earlier copies goes first: the one of 2024, then the second's first.
        for (size_t e = 0; e + made.size() < earlier.size(); ++e) expected.insert(earlier[e]);
        EXPECT_EQ(Entries(folder_), expected) << "after copy " << i + 1;
    }
}

// A copy that cannot be made is told, naming the file, and leaves nothing behind that could pass
// for a copy: a folder the player cannot write into, and a disk that fills up half-way.
TEST_F(SettingsFileTest, ACopyThatCannotBeMadeIsToldAndLeavesNothing) {
    const fs::path path = ConfigPath(folder_);
    const std::string damaged(5000, '\xA5');
    WriteWhole(path, damaged);
    const std::time_t when = 1796900000;

    ::chmod(folder_.c_str(), 0555);
    ::chmod(path.c_str(), 0644);
    // The lambda's result reaches status: 0 for an error naming the file, 1 when a copy was made,
    // 2 when the error does not name the file.
    const int status = AsAnotherUser([&] {
        try {
            KeepDamagedCopy(path, when);
            return 1;
        } catch (const GameError& error) {
            return std::string(error.what()).find(path.string()) != std::string::npos ? 0 : 2;
        }
    });
    ::chmod(folder_.c_str(), 0700);
    // The folder's permissions are restored before this check, so a failure here still lets
    // TearDown remove the folder.
    EXPECT_EQ(status, 0) << "1: a copy was made, 2: the message does not name the file";

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The soft file size limit is set below the 5000 bytes to copy. Ignoring SIGXFSZ makes the
    // write fail with an error instead of the signal ending the process.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        KeepDamagedCopy(path, when);
    } catch (const GameError& error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_NE(message.find(path.string()), std::string::npos) << "expected an error: " << message;

    // Neither failed copy left a file behind, not even a partial one.
    EXPECT_EQ(Entries(folder_), std::set<std::string>{"Config.cfg"});
    EXPECT_EQ(ReadWhole(path), damaged);
}

TEST_F(SettingsFileTest, FullDiskKeepsTheOldFileWhole) {
    const fs::path path = ConfigPath(folder_);
    ConfigValues old;
    old.name = "Old";
    WriteConfigFile(path, FormatConfig(old));
    const std::string before = ReadWhole(path);

    // A file size limit fails the write half-way, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 100 bytes is below the size of the formatted file, so the temporary cannot be written in
    // full.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        ConfigValues bigger;
        bigger.name = std::string(300, 'N');
        WriteConfigFile(path, FormatConfig(bigger));
    } catch (const GameError& error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_NE(message.find(path.string()), std::string::npos)
        << "expected an error naming the file: " << message;
    // The failed save did not touch the old file.
    EXPECT_EQ(ReadWhole(path), before);
    // The temporary of the failed save is removed.
    EXPECT_EQ(Entries(folder_), std::set<std::string>{"Config.cfg"});
}

// Saves one environment variable when made and restores it, or unsets it if it was not set, when
// destroyed, so a test's changes do not reach other tests. The name is held as a pointer, so it
// must outlive the guard; string literals do.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name) : name_(name) {
        const char* value = std::getenv(name);
        if (value != nullptr) saved_ = value;
        // Records separately whether the variable existed, so a set but empty value is told apart
        // from none.
        had_ = value != nullptr;
    }
    ~EnvironmentGuard() {
        if (had_) {
            ::setenv(name_, saved_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

TEST(SettingsFolder, FollowsXdgConfigHomeThenHome) {
    EnvironmentGuard home("HOME");
    EnvironmentGuard configHome("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/player", 1);
    struct Case {
        const char* configHome;
        const char* expected;
    };
    // Only an absolute XDG_CONFIG_HOME is followed; a relative, empty or unset one falls back to
    // HOME followed by ".config".
    const std::vector<Case> cases = {{"/srv/conf", "/srv/conf/vandrax"},
                                     {"relative/conf", "/home/player/.config/vandrax"},
                                     {"", "/home/player/.config/vandrax"},
                                     {nullptr, "/home/player/.config/vandrax"}};
    for (const auto& c : cases) {
        if (c.configHome != nullptr) {
            ::setenv("XDG_CONFIG_HOME", c.configHome, 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(SettingsFolder(), fs::path(c.expected)) << (c.configHome ? c.configHome : "(unset)");
    }
    // ConfigPath adds the file name Config.cfg to the settings folder.
    EXPECT_EQ(ConfigPath("/home/player/.config/vandrax"),
              fs::path("/home/player/.config/vandrax/Config.cfg"));
}

}  // namespace
