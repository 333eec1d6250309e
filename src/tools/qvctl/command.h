#pragma once

#include "platform/paths.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace qv::ctl {

// What every verb gets: the installation's paths, its arguments after the verb, and the two
// output streams, whose control characters are written out. A verb returns the process's exit
// status.
struct Invocation {
    Paths paths;
    std::vector<std::string> args;
    std::ostream& out;
    std::ostream& err;
    // Standard output as it is, for binary output, which goes to a file or a pipe only.
    std::ostream& binaryOut;
    bool outIsTerminal = false;
};

using CommandFunction = std::function<int(Invocation&)>;

// Registers a verb ("settings", "board"...) with its one-line usage; each verb's file registers
// itself with a static Registration.
struct Registration {
    Registration(std::string verb, std::string usage, CommandFunction run);
};

// Runs qvctl with the full argument vector; used by main and by the tests. `outIsTerminal`:
// standard output is a terminal, where no binary output goes.
int RunQvctl(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
             bool outIsTerminal = false);

// Exit status of a usage error.
inline constexpr int kUsageError = 2;

// Reports "qvctl: " and the message on standard error; returns `status`, the exit status.
int Fail(Invocation& invocation, const std::string& message, int status = 1);

}  // namespace qv::ctl
