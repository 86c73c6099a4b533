#pragma once
// What the settings suites share: a time zone set for one test, and an action run as a user who
// is not root.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

// A time zone set for one test (TZ), and the one before it put back when the test ends.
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

// Runs `action` in a child process as a user who is not root (root writes into any folder) and
// returns its exit status.
template <class F>
int AsAnotherUser(F&& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        ::_exit(action());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
