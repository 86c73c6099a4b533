#include "options.h"

#include <charconv>
#include <string_view>

namespace {

bool ParseNumber(std::string_view text, long long max, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= 0 &&
           value <= max;
}

// "HOST:PORT", "[IPv6]:PORT".
bool ParseListen(std::string_view text, std::string& host, int& port) {
    std::string_view h;
    std::string_view p;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find("]:");
        if (close == std::string_view::npos) return false;
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return false;
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
        if (h.find(':') != std::string_view::npos) return false;  // IPv6 goes in brackets
    }
    long long number = 0;
    if (h.empty() || !ParseNumber(p, 65535, number)) return false;
    host = std::string(h);
    port = static_cast<int>(number);
    return true;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    auto fail = [&](std::string message) {
        parsed.action = ParsedCommandLine::Action::Error;
        parsed.error = std::move(message);
        return parsed;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        if (name == "--help" || name == "-h") {
            parsed.action = ParsedCommandLine::Action::Help;
            return parsed;
        }
        if (name == "--version") {
            parsed.action = ParsedCommandLine::Action::Version;
            return parsed;
        }
        if (name == "--listen") {
            if (!takeValue()) return fail("--listen needs HOST:PORT");
            if (!ParseListen(value, parsed.options.host, parsed.options.port))
                return fail("--listen: '" + value + "' is not HOST:PORT");
        } else if (name == "--db") {
            if (!takeValue() || value.empty()) return fail("--db needs a URL");
            parsed.options.database = value;
        } else if (name == "--rate-limit") {
            long long n = 0;
            if (!takeValue() || !ParseNumber(value, 1'000'000, n))
                return fail("--rate-limit needs a number of score queries per minute (0: no limit)");
            parsed.options.rateLimit = static_cast<size_t>(n);
        } else if (name == "--version-rate-limit") {
            long long n = 0;
            if (!takeValue() || !ParseNumber(value, 1'000'000, n))
                return fail(
                    "--version-rate-limit needs a number of version queries per minute (0: no limit)");
            parsed.options.versionRateLimit = static_cast<size_t>(n);
        } else if (name == "--data") {
            if (!takeValue() || value.empty())
                return fail("--data needs the game's data folder (the one holding Data/)");
            parsed.options.dataRoot = value;
        } else if (name == "--verified-only") {
            if (hasValue) return fail("--verified-only takes no value");
            parsed.options.verifiedOnly = true;
        } else if (name == "--replay-workers") {
            long long n = 0;
            if (!takeValue() || !ParseNumber(value, 8, n) || n < 1)
                return fail("--replay-workers needs a number of threads from 1 to 8");
            parsed.options.replayWorkers = static_cast<size_t>(n);
        } else if (name == "--replay-queue") {
            long long n = 0;
            if (!takeValue() || !ParseNumber(value, 10'000, n) || n < 1)
                return fail("--replay-queue needs a number of replays from 1 to 10000");
            parsed.options.replayQueue = static_cast<size_t>(n);
        } else if (name == "--replay-cpu-seconds") {
            if (!takeValue() || !ParseNumber(value, 3600, parsed.options.replayCpuSeconds) ||
                parsed.options.replayCpuSeconds < 1)
                return fail("--replay-cpu-seconds needs a number of seconds from 1 to 3600");
        } else if (name == "--replay-window") {
            if (!takeValue() || !ParseNumber(value, 86'400, parsed.options.replayWindow))
                return fail("--replay-window needs a number of seconds from 0 to 86400");
        } else if (name == "--connections-per-address") {
            long long n = 0;
            if (!takeValue() || !ParseNumber(value, 1'000'000, n))
                return fail("--connections-per-address needs a number of connections (0: no cap)");
            parsed.options.connectionsPerAddress = static_cast<size_t>(n);
        } else {
            return fail("unknown option '" + args[i] + "'");
        }
    }
    return parsed;
}

std::string UsageText() {
    return "Usage: vandrax-scored [--listen HOST:PORT] [--db URL] [--rate-limit N]\n"
           "                      [--version-rate-limit N] [--connections-per-address N]\n"
           "                      [--data DIR] [--verified-only] [--replay-workers N]\n"
           "                      [--replay-queue N] [--replay-cpu-seconds N] [--replay-window SECONDS]\n"
           "The score server of Vandrax: answers the game's score queries under /cgi/version.pl,\n"
           "and serves the online high-score table at /cgi/version.pl?prg=Vandrax&show&type=0\n"
           "and as JSON at /api/scores?limit=N. Replays of stored scores come to POST\n"
           "/api/replays?token=TOKEN; one that plays to the stored score marks it verified.\n"
           "\n"
           "  --listen HOST:PORT  address to listen on (default 127.0.0.1:8642; port 0: any free port)\n"
           "  --db URL            sqlite:PATH or postgresql://USER:PASSWORD@HOST:PORT/DATABASE\n"
           "                      (default sqlite:$XDG_DATA_HOME/vandrax-scored/scores.db)\n"
           "  --rate-limit N      score queries a client address may send a minute (default 10; 0: no "
           "limit)\n"
           "  --version-rate-limit N\n"
           "                      version queries (tokens) a client address may ask for a minute\n"
           "                      (default 30; 0: no limit)\n"
           "  --connections-per-address N\n"
           "                      connections one client address may hold open (default 32; 0: no cap)\n"
           "  --data DIR          the game's data folder, holding Data/, that replays are played on\n"
           "                      (default: the one the installed game uses)\n"
           "  --verified-only     the table page and the JSON show verified scores only\n"
           "  --replay-workers N  threads checking replays (default 2)\n"
           "  --replay-queue N    replays that may wait for a check (default 32; more: 503)\n"
           "  --replay-cpu-seconds N\n"
           "                      CPU time one replay may take to play (default 20)\n"
           "  --replay-window SECONDS\n"
           "                      how long after its score a replay is taken (default 600)\n"
           "  --help              this text\n"
           "  --version           the version\n"
           "\n"
           "SIGTERM or SIGINT ends the server once the requests in progress are answered; a request\n"
           "still arriving gets a second to finish.\n";
}
