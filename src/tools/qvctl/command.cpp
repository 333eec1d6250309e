/*
 * Holds qvctl's verb table and its entry point. Each verb's file adds a name, a usage line and a
 * function to the table through a static Registration; RunQvctl reads the leading "--" options,
 * finds the verb named by the next argument and runs it with an Invocation holding the paths, the
 * remaining arguments and the output streams. Both text streams pass through
 * ControlEscapingBuffer, while the raw standard output is handed on for binary output. Options
 * come only before the verb; everything after it belongs to the verb.
 */
#include "tools/qvctl/command.h"

#include "shared/program_version.h"
#include "tools/qvctl/control_escaping.h"

#include <map>
#include <optional>
#include <ostream>

namespace qv::ctl {

namespace {

struct Verb {
    std::string usage;
    CommandFunction run;
};

// A function-local static is built on first use, so Registrations running in other files' static
// initializers find it ready whatever the order of initialization.
std::map<std::string, Verb>& Verbs() {
    static std::map<std::string, Verb> verbs;
    return verbs;
}

// The map is ordered by verb name, so verbs are listed alphabetically.
void PrintUsage(std::ostream& err) {
    err << "usage: qvctl [--home DIR] VERB ...\n";
    err << "  qvctl --version\n";
    for (const auto& [name, verb] : Verbs())
        err << "  qvctl " << verb.usage << "\n";
}

}  // namespace

Registration::Registration(std::string verb, std::string usage, CommandFunction run) {
    // Registering a name again replaces the earlier verb.
    Verbs()[std::move(verb)] = Verb{std::move(usage), std::move(run)};
}

int Fail(Invocation& invocation, const std::string& message, int status) {
    invocation.err << "qvctl: " << message << "\n";
    return status;
}

int RunQvctl(const std::vector<std::string>& argv, std::ostream& rawOut, std::ostream& rawErr,
             bool outIsTerminal) {
    // Whatever a verb prints, no control character of the texts it shows reaches the terminal.
    ControlEscapingBuffer outBuffer(rawOut.rdbuf());
    ControlEscapingBuffer errBuffer(rawErr.rdbuf());
    // The streams are declared after their buffers and so destroyed first; the buffers'
    // destructors then write out a held byte and sync the raw streams.
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    std::optional<std::string> home;
    // Index 0 is the program name.
    size_t i = 1;
    while (i < argv.size() && argv[i].rfind("--", 0) == 0) {
        // A last "--home" with no value fails here and in the "--home=" test and ends as an
        // unknown option; a later --home overrides an earlier one.
        if (argv[i] == "--home" && i + 1 < argv.size()) {
            home = argv[i + 1];
            i += 2;
        } else if (argv[i].rfind("--home=", 0) == 0) {
            // Seven is the length of "--home="; "--home=" alone gives an empty directory, not no
            // directory.
            home = argv[i].substr(7);
            ++i;
        } else if (argv[i] == "--version") {
            // --version and --help answer at once, whatever follows them.
            out << "qvctl " << kProgramVersion << "\n";
            return 0;
        } else if (argv[i] == "--help") {
            PrintUsage(out);
            return 0;
        } else {
            err << "qvctl: unknown option " << argv[i] << "\n";
            PrintUsage(err);
            return kUsageError;
        }
    }
    if (i >= argv.size()) {
        PrintUsage(err);
        return kUsageError;
    }
    auto verb = Verbs().find(argv[i]);
    if (verb == Verbs().end()) {
        err << "qvctl: unknown verb " << argv[i] << "\n";
        PrintUsage(err);
        return kUsageError;
    }
    Invocation invocation{
        ResolvePaths(home), {argv.begin() + static_cast<long>(i) + 1, argv.end()}, out, err, rawOut,
        outIsTerminal};
    return verb->second.run(invocation);
}

}  // namespace qv::ctl
