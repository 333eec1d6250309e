/*
 * Builds the command line that installs or removes the service and runs it without blocking the
 * window. DefaultServiceControlOptions fills the options from the environment and from where the
 * manager's program lies. Run hands the command to a worker thread, which runs it through the
 * console runner under the time limit and the closing flag. The worker then posts the outcome to
 * the scheduler's loop, where it is logged and passed to `done`. The shared alive flag and the
 * closing flag let the destructor stop a running command and drop its report.
 */
#include "manager/service_control.h"

#include "platform/paths.h"
#include "shared/command_line.h"
#include "shared/console_output.h"
#include "shared/text.h"

#include <cstdlib>

namespace qv {

namespace {

std::optional<std::string> Environment(const char* name) {
    // Tells an unset variable (nullopt, so the default stays) from one set but empty, which is
    // kept as an empty string.
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

ServiceControlOptions DefaultServiceControlOptions(const std::optional<std::string>& home,
                                                   const std::string& workingDirectory) {
    ServiceControlOptions options;
    options.elevation = Environment("QV_ELEVATE").value_or(options.elevation);
    std::string managerDir = ExecutableDirectory();
    // rfind at position 0 is a prefix test: a manager under /usr/ gets the installed program,
    // while a manager in /opt/qv gets /opt/qv/QVManager.
    options.serviceProgram =
        Environment("QV_SERVICE_PROGRAM")
            .value_or(managerDir.rfind("/usr/", 0) == 0 ? "/usr/sbin/QVManager"
                                                        : managerDir + "/QVManager");
    options.home = home;
    // A home passed in wins; the environment is read only without one, and an empty value there is
    // ignored.
    if (!options.home) {
        if (auto fromEnvironment = Environment(kHomeEnvironment);
            fromEnvironment && !fromEnvironment->empty())
            options.home = fromEnvironment;
    }
    options.workingDirectory = workingDirectory;
    return options;
}

ServiceControl::ServiceControl(Scheduler& scheduler, LogSink& log, ServiceControlOptions options)
    : m_scheduler(scheduler), m_log(log), m_options(std::move(options)) {}

ServiceControl::~ServiceControl() {
    // The alive flag drops first so an already posted report does nothing, then the closing flag
    // stops a running command, and JoinAll waits before the members the threads use are destroyed.
    m_alive->store(false);
    m_closing.store(true);
    m_threads.JoinAll();
}

std::string ServiceControl::CommandLine(bool install) const {
    // An empty elevation leaves the program as the first word, so the command runs directly.
    std::string line = m_options.elevation.empty() ? "" : m_options.elevation + " ";
    line += QuoteCommandWord(m_options.serviceProgram);
    line += install ? " /install /silent" : " /uninstall /silent";
    if (m_options.home)
        line += " --home " + QuoteCommandWord(*m_options.home);
    return line;
}

void ServiceControl::Run(bool install, std::function<void(bool ok)> done) {
    std::string line = CommandLine(install);
    // The alive flag is shared, so it outlives this object and the posted report can still check
    // it.
    std::string error = m_threads.Start([this, line, alive = m_alive, done = std::move(done)] {
        ConsoleOutputResult result =
            RunConsoleOutputWithin(line, m_options.workingDirectory, m_options.limit, m_closing);
        m_scheduler.Post([this, alive, result, done, line] {
            if (!alive->load())
                return;
            // A dismissed password prompt ends pkexec with 126, a refused one with 127: only a
            // command that ran and succeeded has installed or removed anything.
            bool succeeded = result.ok && result.end.Succeeded();
            // A command that could not run logs the runner's text; one that ran and failed logs
            // the line, how it ended and its trimmed output, if any.
            if (!result.ok) {
                m_log.Error("(1886): " + result.text);
            } else if (!succeeded) {
                std::string output = Trim(result.text);
                m_log.Error("(1886): " + std::string(line) + ": " + result.end.Describe() +
                            (output.empty() ? "" : ": " + output));
            }
            if (done)
                done(succeeded);
        });
    });
    // A non-empty error means no thread started; `done` then gets false at once, within Run, on
    // the caller's thread.
    if (!error.empty()) {
        m_log.Error("(1886): " + error);
        if (done)
            done(false);
    }
}

}  // namespace qv
