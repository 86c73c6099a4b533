// The simulator's JSON pieces read back by a JSON parser as the values they were made from: every
// figure the state can hold, and no infinity or NaN printed as a word JSON does not have.

#include "sim/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace {

TEST(JsonText, NumbersReadBackAsJson) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-3, "-3"},
        {1210, "1210"},
        {0.25, "0.25"},
        {1.0 / 3, "0.3333333333"},
        {-1e300, "-1e+300"},
        {inf, "null"},
        {-inf, "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = Num(c.value);
        EXPECT_EQ(text, c.text);
        const auto read = nlohmann::json::parse("[" + text + "]", nullptr, false);
        ASSERT_FALSE(read.is_discarded()) << text << " is not JSON";
        if (std::isfinite(c.value))
            EXPECT_NEAR(read[0].get<double>(), c.value, std::abs(c.value) * 1e-9);
        else
            EXPECT_TRUE(read[0].is_null());
    }
}

TEST(JsonText, StringsReadBackAsJson) {
    const std::string text = std::string("a \"quoted\" \\ line\n\ttab \x01 ") + "\xE9";
    const auto read = nlohmann::json::parse(JsonString(text), nullptr, false);
    ASSERT_TRUE(read.is_string());
    EXPECT_EQ(read.get<std::string>(), "a \"quoted\" \\ line\n\ttab \x01 \xC3\xA9");  // é, as UTF-8
}

}  // namespace
