#pragma once

// Command-line options of qvt-sim.

#include "Schedule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvtsim {

struct Options
{
    std::string link;                 // symbolic link to the slave device, empty for none
    std::string identity = "QVT-10";  // raw identity reply, escapes already resolved
    int version = 2;
    int revision = 23;
    int serial = 4660;
    std::optional<std::uint32_t> seed;
    int delayMs = 20;                 // from the end of a request to the start of its reply
    bool silent = false;
    std::string silentFor;            // command letters left unanswered
    std::optional<int> lateMs;        // overrides delayMs
    int splitMs = 0;                  // pause in the middle of every reply, 0 for none
    bool garbage = false;
    std::optional<int> closeAfterSeconds;
    std::optional<int> closeAfterRequests;
    std::string trace;                // trace file, empty for none
    bool strictLine = false;          // garble replies unless the line is set to 4800 8N1
    bool verbose = false;
    // Line drops: each pair vanishes vanishMs after the start or the previous return and
    // comes back returnMs later; a pair without a return stays gone.
    struct Outage
    {
        long long vanishMs = 0;
        std::optional<long long> returnMs;
    };
    std::vector<Outage> outages;
    std::optional<int> returnSerial;  // serial number after a return
    bool stamp = false;               // running count of telemetry replies in ServiceValue4
    std::string recordsOut;           // file for the logger's records, empty for none

    std::optional<double> settleAfter; // seconds after which the dew point holds still
    std::string faultsFor;            // letters --late, --split and --garbage apply to; empty: all
    std::optional<Schedule> schedule; // --schedule FILE: dew point, ambient and silent spans over time

    bool faulty(char letter) const { return faultsFor.empty() || faultsFor.find(letter) != std::string::npos; }
    int replyDelayMs(char letter) const { return lateMs && faulty(letter) ? *lateMs : delayMs; }
    int splitMsFor(char letter) const { return faulty(letter) ? splitMs : 0; }
    bool answers(char letter) const
    {
        return !silent && silentFor.find(letter) == std::string::npos;
    }
};

// Parses argv. On --help prints the usage and exits 0; on a bad option prints a message to
// stderr and exits 2.
Options parseOptions(int argc, char **argv);

// Resolves \r \n \t \0 \\ and \xHH so that control bytes can be given on a command line.
std::string unescape(const std::string &text);

} // namespace qvtsim
