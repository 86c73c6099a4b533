#pragma once
// A time zone set for one test (TZ), and the one before it put back when the test ends.

#include <cstdlib>
#include <ctime>
#include <string>

class TimeZoneGuard {
public:
    explicit TimeZoneGuard(const char* zone) {
        const char* saved = std::getenv("TZ");
        had_ = saved != nullptr;
        if (had_) saved_ = saved;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneGuard() {
        if (had_) {
            ::setenv("TZ", saved_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};
