#include "app/settings_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/text_codec.h"
#include "base/errors.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLineCount = 25;
constexpr int kFirstRowLine = 6;
// The game writes a few hundred bytes; anything far larger is not our file.
constexpr off_t kMaxFileSize = 1 << 20;

std::string WithoutTrailingPercent(std::string text) {
    const size_t end = text.find_last_not_of('%');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

bool ParseScore(const std::string& text, int32_t& score) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last) return false;
    score = value;
    return true;
}

// Decoded lines may hold any byte; keep the problem text printable.
std::string Printable(std::string_view text) {
    std::string result;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            result.push_back(c);
        } else {
            result += FormatMessage("\\x%02X", byte);
        }
    }
    return result;
}

std::string WithoutCarriageReturns(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) result.push_back(text[i]);
    return result;
}

// Hands out the lines of a text one by one, CR LF or LF ended; past the end every line is empty.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    std::string_view Next() {
        const size_t end = rest_.find('\n');
        std::string_view line = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

private:
    std::string_view rest_;
};

// The lines of a text, CR LF or LF ended; a last line without its end counts when it holds anything.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    LineReader reader(text);
    for (size_t taken = 0; taken < text.size();) {
        const size_t end = text.find('\n', taken);
        lines.push_back(reader.Next());
        taken = end == std::string_view::npos ? text.size() : end + 1;
    }
    return lines;
}

// A line of the table as a damaged file is read: by what it holds, not by where it stands.
struct TableLine {
    enum class Kind { Empty, Score, Text };
    Kind kind = Kind::Empty;
    std::string value;    // decoded
    int number = 0;       // in the file, from 1
    bool blocks = false;  // the symbols make whole blocks of 8, as the game writes every value
};

// Only what the game writes decodes here: codec symbols and nothing else (spaces and tabs around
// them aside). Anything else is damage, and no part of a row.
std::optional<TableLine> DecodeTableLine(std::string_view line, int number) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return TableLine{TableLine::Kind::Empty, {}, number, true};
    line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
    if (line.find_first_not_of(kCodecAlphabet) != std::string_view::npos) return std::nullopt;
    TableLine decoded{TableLine::Kind::Text, DecodeText(line), number, line.size() % 8 == 0};
    const std::string digits = WithoutTrailingPercent(decoded.value);
    int32_t score = 0;
    if (ParseScore(digits, score) && std::to_string(score) == digits && FillToFive(digits) == decoded.value)
        decoded.kind = TableLine::Kind::Score;
    return decoded;
}

// A text line that can stand for a row's name: a whole number of the codec's blocks (a name the
// game writes is filled up to them) and no control bytes.
bool CanBeName(const TableLine& line) {
    return line.kind == TableLine::Kind::Text && line.blocks &&
           std::none_of(line.value.begin(), line.value.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte < 0x20 || byte == 0x7F;
           });
}

// One row as found in a damaged file; what is missing keeps the value of the place it lands on.
struct FoundRow {
    std::optional<std::string> name;
    std::optional<int32_t> score;
};

// Reads the table of a file that did not read whole by what its lines hold. Lines that do not
// decode are left out; a row is a name followed by its score, so the rows after a damaged line are
// found again; a name whose score is gone is left out, as is a score without its name. Every row
// found is kept (the best ten when there are more), a place no row was found for keeps its value,
// and the table ends in score order.
void ReadTableByContent(const std::vector<std::string_view>& fileLines, THighScoreTable& table,
                        std::vector<std::string>& problems) {
    const auto leftOut = [&](int number) {
        problems.push_back(FormatMessage("line %d is not part of a high-score row and is left out", number));
    };
    std::vector<TableLine> lines;
    for (size_t i = kFirstRowLine - 1; i < fileLines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        if (auto line = DecodeTableLine(fileLines[i], number)) {
            lines.push_back(std::move(*line));
        } else {
            leftOut(number);
        }
    }
    const auto nameOf = [](const TableLine& line) {
        return line.kind == TableLine::Kind::Empty
                   ? std::nullopt
                   : std::optional<std::string>(WithoutTrailingPercent(line.value));
    };
    const auto scoreOf = [](const TableLine& line) {
        int32_t score = 0;
        return line.kind == TableLine::Kind::Score && ParseScore(WithoutTrailingPercent(line.value), score)
                   ? std::optional<int32_t>(score)
                   : std::nullopt;
    };
    const auto isScore = [&](size_t i) {
        return i < lines.size() && lines[i].kind == TableLine::Kind::Score;
    };
    const int lastLine = static_cast<int>(fileLines.size());
    std::vector<FoundRow> rows;
    for (size_t i = 0; i < lines.size();) {
        const TableLine& line = lines[i];
        const TableLine* next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
        // Where a name and the line after it stand where the game writes a row, the row is read as it
        // always was: an empty line keeps the value of its place, and a score that does not read
        // leaves the place's score. A line that reads as a score is never taken for a name here.
        const bool inPlace = line.number % 2 == 0 && next != nullptr && next->number == line.number + 1;
        const bool nextIsScore = isScore(i + 1);
        bool taken = false;
        if (line.kind == TableLine::Kind::Empty) {
            taken = inPlace && (next->kind == TableLine::Kind::Empty || nextIsScore);
        } else if (CanBeName(line)) {
            // A name followed by its score is a row anywhere; in place, a name followed by an
            // empty line or by a line that is no score (and begins no row) is one too.
            const bool nextBeginsARow = next != nullptr && CanBeName(*next) && isScore(i + 2);
            taken = nextIsScore || (inPlace && !nextBeginsARow);
            if (!taken && next == nullptr && line.number % 2 == 0 && line.number == lastLine) {
                // The file ends after a name, as a file cut short does: the place keeps its score.
                rows.push_back({nameOf(line), std::nullopt});
                ++i;
                continue;
            }
        }
        if (!taken) {
            leftOut(line.number);
            ++i;
            continue;
        }
        FoundRow row{nameOf(line), scoreOf(*next)};
        if (next->kind == TableLine::Kind::Text) {
            const std::string digits = WithoutTrailingPercent(next->value);
            int32_t score = 0;
            if (ParseScore(digits, score)) {
                row.score = score;
            } else {
                problems.push_back(FormatMessage("'%s' is not a valid integer value (line %d)",
                                                 Printable(digits).c_str(), next->number));
            }
        }
        rows.push_back(std::move(row));
        i += 2;
    }
    // Empty rows hold a place only while there are places to spare.
    if (rows.size() > table.size())
        std::erase_if(rows, [](const FoundRow& row) { return !row.name && !row.score; });
    std::vector<TLocal_HighScores> ranked;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i < table.size()) {
            if (rows[i].name) table[i].Name = *rows[i].name;
            if (rows[i].score) table[i].Score = *rows[i].score;
        } else if (rows[i].name && rows[i].score) {
            ranked.push_back({*rows[i].name, *rows[i].score});
        }
    }
    ranked.insert(ranked.begin(), table.begin(), table.end());
    std::stable_sort(
        ranked.begin(), ranked.end(),
        [](const TLocal_HighScores& a, const TLocal_HighScores& b) { return a.Score > b.Score; });
    std::copy_n(ranked.begin(), table.size(), table.begin());
}

std::string ErrnoText() {
    return std::strerror(errno);
}

[[noreturn]] void ThrowWriteError(const fs::path& path, const std::string& reason) {
    throw GameError(FormatMessage("Cannot write '%s': %s", path.c_str(), reason.c_str()));
}

[[noreturn]] void ThrowReadError(const fs::path& path, const std::string& reason) {
    throw GameError(FormatMessage("Cannot read '%s': %s", path.c_str(), reason.c_str()));
}

bool WriteAll(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

std::string FillToFive(std::string text) {
    while (text.size() % 5 != 0) text.push_back('%');
    return text;
}

std::string FormatConfig(const ConfigValues& values) {
    std::string text;
    auto addLine = [&text](const std::string& value) {
        text += EncodeText(value);
        text += "\r\n";
    };
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    addLine(flag(values.fullScreen));
    addLine(flag(values.music));
    addLine(flag(values.sound));
    addLine(FillToFive(values.country));
    addLine(FillToFive(values.name));
    for (const auto& row : values.highScores) {
        addLine(FillToFive(row.Name));
        addLine(FillToFive(std::to_string(row.Score)));
    }
    return text;
}

ConfigReadResult ReadConfigText(std::string_view text, ConfigValues& values) {
    ConfigReadResult result;
    const THighScoreTable before = values.highScores;
    LineReader lines(text);
    // The comparisons with "false" are exact: "true" is written unfilled and reads back with a
    // byte 0 in front, and an empty or missing line is not "false" either.
    result.switchToFullScreen = DecodeText(lines.Next()) != "false";
    if (DecodeText(lines.Next()) == "false") values.music = false;
    if (DecodeText(lines.Next()) == "false") values.sound = false;
    values.country = WithoutTrailingPercent(DecodeText(lines.Next()));
    values.name = WithoutTrailingPercent(DecodeText(lines.Next()));
    int lineNumber = kFirstRowLine;
    for (auto& row : values.highScores) {
        const std::string name = DecodeText(lines.Next());
        if (!name.empty()) row.Name = WithoutTrailingPercent(name);
        ++lineNumber;
        const std::string score = DecodeText(lines.Next());
        if (!score.empty()) {
            const std::string digits = WithoutTrailingPercent(score);
            if (!ParseScore(digits, row.Score)) {
                result.problems.push_back(FormatMessage("'%s' is not a valid integer value (line %d)",
                                                        Printable(digits).c_str(), lineNumber));
            }
        }
        ++lineNumber;
    }
    static_assert(kFirstRowLine + 2 * std::tuple_size_v<THighScoreTable> - 1 == kLineCount);
    ConfigValues read = values;
    read.fullScreen = result.switchToFullScreen;
    result.whole =
        result.problems.empty() && WithoutCarriageReturns(text) == WithoutCarriageReturns(FormatConfig(read));
    if (!result.whole) {
        // Rows taken by position would be shifted by every line lost or added: the table is read
        // again by what its lines hold.
        values.highScores = before;
        result.problems.clear();
        ReadTableByContent(SplitLines(text), values.highScores, result.problems);
    }
    return result;
}

fs::path SettingsFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && fs::path(configHome).is_absolute()) return fs::path(configHome) / "vandrax";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return fs::path(home) / ".config" / "vandrax";
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
        return fs::path(entry->pw_dir) / ".config" / "vandrax";
    }
    throw GameError("Cannot find the settings folder: HOME is not set");
}

fs::path ConfigPath(const fs::path& folder) {
    return folder / "Config.cfg";
}

bool ReadConfigFile(const fs::path& path, ConfigValues& values, ConfigReadResult& result) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never wait on a FIFO
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        ThrowReadError(path, ErrnoText());
    }
    std::string text;
    std::string failure;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        failure = ErrnoText();
    } else if (!S_ISREG(info.st_mode)) {
        failure = "not a regular file";
    } else if (info.st_size > kMaxFileSize) {
        failure = "the file is too large";
    } else {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                failure = ErrnoText();
                break;
            }
            if (got == 0) break;
            text.append(buffer, static_cast<size_t>(got));
            if (text.size() > static_cast<size_t>(kMaxFileSize)) {
                failure = "the file is too large";
                break;
            }
        }
    }
    ::close(fd);
    if (!failure.empty()) ThrowReadError(path, failure);

    ConfigReadResult read = ReadConfigText(text, values);
    result.switchToFullScreen = read.switchToFullScreen;
    result.whole = read.whole;
    for (const auto& problem : read.problems) result.problems.push_back(path.string() + ": " + problem);
    return true;
}

namespace {

// A damaged copy beside the file, by what follows "Config.cfg.damaged-" in its name:
//   YYYYMMDD-HHMMSSZ-N   made now: stamped in UTC, N one more than that of every copy before it;
//   YYYYMMDD-HHMMSS[-N]  made by earlier versions: stamped in local time, "-N" after the first
//                        copy of a second.
// Copies are ordered by when they were made as far as their names tell it: every copy of an
// earlier version before every copy made now, those by their stamps, these by their sequence.
// The clock plays no part in the order of copies made now, so one going back (summer time ending,
// a clock put right) cannot make the newest copy look the oldest.
struct DamagedCopy {
    bool current = false;
    uint64_t sequence = 0;  // copies made now
    std::string stamp;      // copies of earlier versions
    int n = 1;
    fs::path path;

    bool operator<(const DamagedCopy& other) const {
        if (current != other.current) return !current;
        if (current) return sequence < other.sequence;
        return stamp != other.stamp ? stamp < other.stamp : n < other.n;
    }
};

bool AllDigits(std::string_view text, size_t most) {
    return !text.empty() && text.size() <= most &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Nothing for a name the game does not make: such files are not the game's to remove.
std::optional<DamagedCopy> ParseDamagedCopy(std::string_view rest) {
    if (rest.size() < 15 || !AllDigits(rest.substr(0, 8), 8) || rest[8] != '-' ||
        !AllDigits(rest.substr(9, 6), 6))
        return std::nullopt;
    DamagedCopy copy;
    const std::string_view after = rest.substr(15);
    if (after.empty()) {
        copy.stamp = std::string(rest);
    } else if (after.size() > 2 && after.substr(0, 2) == "Z-" && AllDigits(after.substr(2), 18)) {
        copy.current = true;
        std::from_chars(after.data() + 2, after.data() + after.size(), copy.sequence);
    } else if (after[0] == '-' && AllDigits(after.substr(1), 9)) {
        copy.stamp = std::string(rest.substr(0, 15));
        std::from_chars(after.data() + 1, after.data() + after.size(), copy.n);
    } else {
        return std::nullopt;
    }
    return copy;
}

std::vector<DamagedCopy> DamagedCopies(const fs::path& folder, const std::string& prefix,
                                       std::error_code& error) {
    std::vector<DamagedCopy> copies;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        if (auto copy = ParseDamagedCopy(std::string_view(name).substr(prefix.size()))) {
            copy->path = it->path();
            copies.push_back(std::move(*copy));
        }
    }
    return copies;
}

// Copies the bytes of `from` into the new file `to` (which must not exist) and flushes them to
// disk. On failure nothing of `to` is left and the reason is returned.
std::string CopyBytes(const fs::path& from, const fs::path& to, bool& exists) {
    exists = false;
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return ErrnoText();
    struct stat info {};
    std::string failure;
    if (::fstat(in, &info) != 0) {
        failure = ErrnoText();
    } else if (!S_ISREG(info.st_mode)) {
        failure = "not a regular file";
    }
    if (!failure.empty()) {
        ::close(in);
        return failure;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const std::string reason = ErrnoText();
        exists = errno == EEXIST;
        ::close(in);
        return reason;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failure = ErrnoText();
        if (got <= 0) break;
        if (!WriteAll(out, std::string_view(buffer, static_cast<size_t>(got)))) {
            failure = ErrnoText();
            break;
        }
    }
    if (failure.empty() && ::fsync(out) != 0) failure = ErrnoText();
    if (::close(out) != 0 && failure.empty()) failure = ErrnoText();
    ::close(in);
    if (!failure.empty()) ::unlink(to.c_str());
    return failure;
}

}  // namespace

fs::path KeepDamagedCopy(const fs::path& path, std::time_t when) {
    const auto fail = [&](const std::string& reason) {
        return GameError(FormatMessage("Cannot keep a copy of '%s': %s", path.c_str(), reason.c_str()));
    };
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string prefix = path.filename().string() + ".damaged-";
    std::error_code error;
    std::vector<DamagedCopy> copies = DamagedCopies(folder, prefix, error);
    if (error) throw fail(error.message());
    uint64_t sequence = 1;
    for (const DamagedCopy& copy : copies)
        if (copy.current) sequence = std::max(sequence, copy.sequence + 1);

    std::tm utc{};
    gmtime_r(&when, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    fs::path copy;
    for (int attempt = 0;; ++attempt, ++sequence) {
        // Another game keeping a copy at the same moment may have taken the name: the next one.
        copy = folder /
               FormatMessage("%s%sZ-%llu", prefix.c_str(), stamp, static_cast<unsigned long long>(sequence));
        bool taken = false;
        const std::string failure = CopyBytes(path, copy, taken);
        if (failure.empty()) break;
        if (!taken || attempt >= 100) throw fail(failure);
    }

    // The newest three stay, and the copy just made is always one of them.
    copies = DamagedCopies(folder, prefix, error);
    if (error) return copy;
    std::sort(copies.begin(), copies.end());
    size_t others = 0;
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        if (it->path == copy) continue;
        if (++others > 2) fs::remove(it->path, error);
    }
    return copy;
}

int RemoveLeftoverTemporaries(const fs::path& path) {
    const std::string prefix = "." + path.filename().string() + ".";
    std::error_code error;
    int removed = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        // PID.N between the prefix and ".tmp", digits only.
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const size_t dot = middle.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == middle.size() ||
            middle.find_first_not_of("0123456789.") != std::string::npos ||
            middle.find('.', dot + 1) != std::string::npos)
            continue;
        const long pid = std::strtol(middle.c_str(), nullptr, 10);
        // Another game that is saving right now keeps its own.
        if (pid == static_cast<long>(::getpid()) || (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0))
            continue;
        if (fs::remove(entry.path(), error)) ++removed;
    }
    return removed;
}

void WriteConfigFile(const fs::path& path, const std::string& text) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) ThrowWriteError(path, error.message());

    // A hidden temporary beside the file, so the rename stays within one file system. O_EXCL with
    // mode 0666 keeps the user's umask, as a plain create would.
    fs::path temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        temporary = folder / FormatMessage(".%s.%ld.%u.tmp", path.filename().c_str(),
                                           static_cast<long>(::getpid()), attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) ThrowWriteError(path, ErrnoText());
    }

    std::string failure;
    if (!WriteAll(fd, text) || ::fsync(fd) != 0) failure = ErrnoText();
    if (::close(fd) != 0 && failure.empty()) failure = ErrnoText();
    if (failure.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) failure = ErrnoText();
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        ThrowWriteError(path, failure);
    }

    // Make the rename itself last; losing only this step leaves the old, whole file.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}
