#pragma once
// Breaking a message into lines for a box of a given width.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The characters (UTF-8 code points) in text.
size_t CharacterCount(std::string_view text);

// How wide a piece of text is, in the units of the width it must fit (pixels of a font, or
// characters).
using TextMeasure = std::function<size_t(std::string_view)>;

// Breaks text into lines no wider than `width`, at spaces. The text's own line breaks stay. A
// word that does not fit beside others starts a line of its own and stays whole; only a word
// wider than a whole line (a long file name) is broken, after a '/' where one is in the line's
// second half, else as late as fits; never inside a character. The characters are the text's
// own: a break replaces the spaces at it by one line break.
std::string WrapText(std::string_view text, size_t width, const TextMeasure& measure);

// The same, `columns` characters wide.
std::string WrapText(std::string_view text, size_t columns);
