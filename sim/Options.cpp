#include "Options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <getopt.h>
#include <sstream>

namespace qvtsim {

namespace {

const char kUsage[] =
    "Usage: qvt-sim [options]\n"
    "Emulates a QVT hygrometer on a pseudo-terminal. The first line of standard output is the\n"
    "slave device path. Runs until SIGTERM/SIGINT or until a close fault fires.\n"
    "\n"
    "  --link PATH                 also make a symbolic link PATH to the device (replaced if present)\n"
    "  --identity TEXT             identity reply (default \"QVT-10\"); \\r \\n \\t \\0 \\\\ \\xHH allowed\n"
    "  --version N                 version byte of the version reply (default 2)\n"
    "  --revision N                revision byte (default 23)\n"
    "  --serial N                  serial number 0..65535 (default 4660)\n"
    "  --seed N                    seed for the random parts of the readings and records\n"
    "  --delay MS                  pause from the end of a request to its reply (default 20)\n"
    "  --silent                    answer nothing at all (settings writes still apply)\n"
    "  --silent-for LETTERS        answer nothing to these command letters, e.g. t or tv\n"
    "  --late MS                   start every reply only MS ms after its request\n"
    "  --split MS                  send half of each reply, pause MS ms, then the rest\n"
    "  --garbage                   answer random bytes of the right length\n"
    "  --faults-for LETTERS        --late, --split and --garbage only for these command letters\n"
    "  --settle-after S            after S seconds the dew point holds still (a stable set point)\n"
    "  --schedule FILE             dew point and ambient temperature over time, and silent spans\n"
    "                              (see sim/README.md)\n"
    "  --close-after-seconds N     close the line and exit N seconds after start\n"
    "  --close-after-requests N    close the line and exit once N requests are answered\n"
    "  --trace FILE                one line per received frame: <ms since epoch>\\t<hex bytes>\n"
    "  --strict-line               answer garbage unless the line is set to 4800 baud 8N1\n"
    "  --verbose                   report dropped bytes and odd frames on stderr\n"
    "  --vanish-after S            drop the line S seconds after the start or the last return:\n"
    "                              close the pseudo-terminal, remove the link (decimals allowed)\n"
    "  --return-after S            bring it back S seconds later on a new pseudo-terminal, same\n"
    "                              link; pairs repeat (--vanish-after 5 --return-after 10 ...)\n"
    "  --return-serial N           serial number of the version reply after a return\n"
    "  --stamp                     number telemetry replies 1, 2, 3, ... in bytes 24..25\n"
    "  --records-out FILE          write the 256 logger records to FILE at start\n"
    "SIGUSR1 drops the line, or brings it back when it is gone.\n"
    "SIGUSR2 stops answering while the line stays, or answers again.\n"
    "  --help                      show this text\n";

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "qvt-sim: %s\nTry 'qvt-sim --help'.\n", message.c_str());
    std::exit(2);
}

long number(const char *option, const char *text, long min, long max)
{
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || value < min || value > max)
        fail(std::string("--") + option + ": '" + text + "' is not a number in " + std::to_string(min)
             + ".." + std::to_string(max));
    return value;
}

// Seconds, decimals allowed, to whole milliseconds.
long long seconds(const char *option, const char *text)
{
    errno = 0;
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(value >= 0.0 && value <= 1e6))
        fail(std::string("--") + option + ": '" + text + "' is not a number of seconds in 0..1000000");
    return (long long)std::llround(value * 1000.0);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string unescape(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            const int hi = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                fail("bad \\x escape in '" + text + "' (two hex digits expected)");
            out += char(hi * 16 + lo);
            i += 2;
            break;
        }
        default: // unknown escape: keep it as typed
            out += '\\';
            out += c;
        }
    }
    return out;
}

Options parseOptions(int argc, char **argv)
{
    enum : int {
        Link = 1000, Identity, Version, Revision, Serial, Seed, Delay, Silent, SilentFor, Late,
        Split, Garbage, CloseSeconds, CloseRequests, Trace, Strict, Verbose, Help, VanishAfter,
        ReturnAfter, ReturnSerial, Stamp, RecordsOut, FaultsFor, SettleAfter, ScheduleFile
    };
    static const option longOptions[] = {
        {"link", required_argument, nullptr, Link},
        {"identity", required_argument, nullptr, Identity},
        {"version", required_argument, nullptr, Version},
        {"revision", required_argument, nullptr, Revision},
        {"serial", required_argument, nullptr, Serial},
        {"seed", required_argument, nullptr, Seed},
        {"delay", required_argument, nullptr, Delay},
        {"silent", no_argument, nullptr, Silent},
        {"silent-for", required_argument, nullptr, SilentFor},
        {"late", required_argument, nullptr, Late},
        {"split", required_argument, nullptr, Split},
        {"garbage", no_argument, nullptr, Garbage},
        {"close-after-seconds", required_argument, nullptr, CloseSeconds},
        {"close-after-requests", required_argument, nullptr, CloseRequests},
        {"trace", required_argument, nullptr, Trace},
        {"strict-line", no_argument, nullptr, Strict},
        {"verbose", no_argument, nullptr, Verbose},
        {"help", no_argument, nullptr, Help},
        {"vanish-after", required_argument, nullptr, VanishAfter},
        {"return-after", required_argument, nullptr, ReturnAfter},
        {"return-serial", required_argument, nullptr, ReturnSerial},
        {"stamp", no_argument, nullptr, Stamp},
        {"records-out", required_argument, nullptr, RecordsOut},
        {"faults-for", required_argument, nullptr, FaultsFor},
        {"settle-after", required_argument, nullptr, SettleAfter},
        {"schedule", required_argument, nullptr, ScheduleFile},
        {nullptr, 0, nullptr, 0},
    };

    Options o;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        switch (c) {
        case Link: o.link = optarg; break;
        case Identity: o.identity = unescape(optarg); break;
        case Version: o.version = int(number("version", optarg, 0, 255)); break;
        case Revision: o.revision = int(number("revision", optarg, 0, 255)); break;
        case Serial: o.serial = int(number("serial", optarg, 0, 65535)); break;
        case Seed: o.seed = std::uint32_t(number("seed", optarg, 0, UINT32_MAX)); break;
        case Delay: o.delayMs = int(number("delay", optarg, 0, 600000)); break;
        case Silent: o.silent = true; break;
        case SilentFor: o.silentFor = optarg; break;
        case Late: o.lateMs = int(number("late", optarg, 0, 600000)); break;
        case Split: o.splitMs = int(number("split", optarg, 0, 600000)); break;
        case Garbage: o.garbage = true; break;
        case FaultsFor: o.faultsFor = optarg; break;
        case SettleAfter: o.settleAfter = double(number("settle-after", optarg, 0, 86400 * 365)); break;
        case ScheduleFile: {
            std::ifstream f(optarg);
            if (!f)
                fail(std::string("--schedule ") + optarg + ": " + std::strerror(errno));
            std::stringstream text;
            text << f.rdbuf();
            std::string why;
            o.schedule = parseSchedule(text.str(), &why);
            if (!o.schedule)
                fail(std::string("--schedule ") + optarg + ": " + why);
            break;
        }
        case CloseSeconds: o.closeAfterSeconds = int(number("close-after-seconds", optarg, 0, INT_MAX / 1000)); break;
        case CloseRequests: o.closeAfterRequests = int(number("close-after-requests", optarg, 0, INT_MAX)); break;
        case Trace: o.trace = optarg; break;
        case Strict: o.strictLine = true; break;
        case Verbose: o.verbose = true; break;
        case VanishAfter:
            if (!o.outages.empty() && !o.outages.back().returnMs)
                fail("--vanish-after: the line is already gone for good (no --return-after before it)");
            o.outages.push_back({seconds("vanish-after", optarg), std::nullopt});
            break;
        case ReturnAfter:
            if (o.outages.empty() || o.outages.back().returnMs)
                fail("--return-after: needs a --vanish-after of its own before it");
            o.outages.back().returnMs = seconds("return-after", optarg);
            break;
        case ReturnSerial: o.returnSerial = int(number("return-serial", optarg, 0, 65535)); break;
        case Stamp: o.stamp = true; break;
        case RecordsOut: o.recordsOut = optarg; break;
        case Help:
            std::fputs(kUsage, stdout);
            std::exit(0);
        default:
            fail(std::string("unknown option or missing value: ") + argv[optind - 1]);
        }
    }
    if (optind < argc)
        fail(std::string("unexpected argument: ") + argv[optind]);
    return o;
}

} // namespace qvtsim
