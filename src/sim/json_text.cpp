/*
 * Turns text and numbers into JSON by hand, so the state file and the trace print them the same
 * way every time.
 */
#include "sim/json_text.h"

#include <cmath>
#include <cstdio>

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Reading each byte as unsigned char makes bytes from 0x80 on compare as large values, not
    // negative ones.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x80) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string Num(double value) {
    // JSON has no infinities and no NaN: such a figure is no number, null.
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    // Ten significant digits with %g: 3.0 prints as 3, and 0.1 as 0.1.
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}
