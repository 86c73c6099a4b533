#include "base/text_wrap.h"

#include <vector>

namespace {

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The byte offset of the character after the one starting at `offset`.
size_t NextCharacter(std::string_view text, size_t offset) {
    ++offset;
    while (offset < text.size() && IsContinuation(text[offset])) ++offset;
    return offset;
}

// Splits a word wider than a line into pieces that each fit; the last piece is what remains,
// which may be narrower. Each piece holds one character at least, however narrow the line.
std::vector<std::string_view> BreakWord(std::string_view word, size_t width, const TextMeasure& measure) {
    std::vector<std::string_view> pieces;
    while (NextCharacter(word, 0) < word.size() && measure(word) > width) {
        size_t cut = NextCharacter(word, 0);
        for (size_t next = NextCharacter(word, cut);
             next <= word.size() && measure(word.substr(0, next)) <= width;
             next = NextCharacter(word, next)) {
            cut = next;
            if (next == word.size()) break;
        }
        // A folder's name kept whole reads better, unless the '/' is so early that the line
        // would be left mostly empty.
        const size_t slash = word.substr(0, cut).rfind('/');
        if (slash != std::string_view::npos && slash + 1 < cut &&
            measure(word.substr(0, slash + 1)) > width / 2)
            cut = slash + 1;
        pieces.push_back(word.substr(0, cut));
        word.remove_prefix(cut);
    }
    pieces.push_back(word);
    return pieces;
}

void WrapParagraph(std::string_view paragraph, size_t width, const TextMeasure& measure, std::string& out) {
    std::string line;
    bool firstLine = true;
    auto endLine = [&] {
        if (!firstLine) out += '\n';
        out += line;
        firstLine = false;
        line.clear();
    };
    size_t spaces = 0;  // the spaces since the last word
    size_t start = 0;
    while (start <= paragraph.size()) {
        size_t end = paragraph.find(' ', start);
        if (end == std::string_view::npos) end = paragraph.size();
        const std::string_view word = paragraph.substr(start, end - start);
        const bool last = end == paragraph.size();
        start = end + 1;
        if (word.empty()) {
            if (!last) ++spaces;
            continue;
        }
        // The paragraph's own indent stays; spaces at a break go with it.
        if (line.empty() && !firstLine) spaces = 0;
        std::string candidate = line;
        candidate.append(spaces, ' ');
        candidate += word;
        spaces = last ? 0 : 1;
        if (measure(candidate) <= width) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) endLine();
        if (measure(word) <= width) {
            line = word;
            continue;
        }
        // Wider than a whole line: each piece but the last fills a line of its own.
        const std::vector<std::string_view> pieces = BreakWord(word, width, measure);
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            line = pieces[i];
            endLine();
        }
        line = pieces.back();
    }
    endLine();
}

}  // namespace

size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    for (char byte : text) count += IsContinuation(byte) ? 0 : 1;
    return count;
}

std::string WrapText(std::string_view text, size_t width, const TextMeasure& measure) {
    if (width == 0) return std::string(text);
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        WrapParagraph(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start), width,
            measure, out);
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

std::string WrapText(std::string_view text, size_t columns) {
    return WrapText(text, columns, CharacterCount);
}
