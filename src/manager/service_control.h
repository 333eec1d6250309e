#pragma once

#include "platform/log_sink.h"
#include "platform/scheduler.h"
#include "platform/worker_threads.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv {

// How the manager installs and removes the service: the command that raises the service
// program to root (empty: none), the service program, the home it is to use, and the limit of
// each command.
struct ServiceControlOptions {
    std::string elevation = "pkexec";
    std::string serviceProgram;
    std::optional<std::string> home;
    std::string workingDirectory;
    std::chrono::milliseconds limit = std::chrono::minutes(1);
};

// The options of this installation: QV_ELEVATE replaces "pkexec" (blank: run directly),
// QV_SERVICE_PROGRAM the service program, which is otherwise /usr/sbin/QVManager for an
// installed manager and the "QVManager" beside the manager's own program elsewhere. A home
// given to the manager (or QV_HOME) goes to the service as its --home.
ServiceControlOptions DefaultServiceControlOptions(const std::optional<std::string>& home,
                                                   const std::string& workingDirectory);

// "Run as System Service": runs "QVManager /install /silent" or "/uninstall /silent" (the
// service's unit is then written, enabled and started, or stopped and removed) through the
// console runner on a worker thread, so the window never waits for it or for the password
// question of the elevation. A command that cannot be run or runs out of time is logged with
// "(1886): ".
class ServiceControl {
  public:
    ServiceControl(Scheduler& scheduler, LogSink& log, ServiceControlOptions options);
    // A command still running is stopped (the console runner's closing flag); its end is not
    // reported.
    ~ServiceControl();
    ServiceControl(const ServiceControl&) = delete;
    ServiceControl& operator=(const ServiceControl&) = delete;

    // The command line of the installation or the removal.
    std::string CommandLine(bool install) const;
    // Runs it; `done` gets on the scheduler's loop whether it ran to its end.
    void Run(bool install, std::function<void(bool ok)> done);

  private:
    Scheduler& m_scheduler;
    LogSink& m_log;
    ServiceControlOptions m_options;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> m_closing{false};
    WorkerThreads m_threads;  // last: its threads use the members above
};

}  // namespace qv
