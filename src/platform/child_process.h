#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// Where a started program's standard output and standard error go. Its standard input is
// always the null device, so a program that asks for input sees end of file instead of hanging.
enum class ChildOutput {
    Null,     // the null device
    Inherit,  // the caller's own (the service's journal)
    Pipe,     // one pipe for both, read with ChildProcess::ReadOutput
};

struct ChildOptions {
    ChildOptions(ChildOutput outputTo = ChildOutput::Null, std::string directory = {},
                 bool lowest = false)
        : output(outputTo), workingDirectory(std::move(directory)), lowPriority(lowest) {}

    ChildOutput output;
    std::string workingDirectory;  // "" = the caller's
    bool lowPriority;              // run at the lowest scheduling priority (nice 19)
};

// How a program ended.
struct ProcessEnd {
    int exitCode = -1;      // its exit status when it ended by itself, else -1
    int signal = 0;         // the signal that ended it, else 0
    bool timedOut = false;  // it was stopped because its time limit passed

    bool Succeeded() const { return !timedOut && exitCode == 0; }
    // "exit status 3", "killed by signal 9" or "killed after the time limit".
    std::string Describe() const;
};

// Waits given as this value have no limit.
inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();
// Time a stopped program gets between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds kStopGrace{2000};

enum class WaitStatus { Ended, TimedOut, Interrupted };
enum class ReadStatus { Data, Idle, End };

// One program started without a shell: the argument vector is passed as it is, a bare program
// name is searched in PATH. It runs in a process group of its own so that stopping it also
// stops whatever it started, and inherits no descriptor of the caller except the three
// standard ones. The calls block; one thread uses an object at a time, except Interrupt.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    // A program still running is killed with its group and reaped, so no zombie is left.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Why it could not be started (the system's message), "" when it runs.
    const std::string& Error() const { return m_error; }
    int Pid() const { return m_pid; }

    // Waits up to `limit` for the program to end. Ended: End() tells how.
    WaitStatus Wait(std::chrono::milliseconds limit);
    // Stops the program: SIGTERM to its group, up to `grace` for it to end, then SIGKILL to
    // whatever is left of the group. Reaps it; End() then tells how it ended.
    void Stop(std::chrono::milliseconds grace);
    const ProcessEnd& End() const { return m_end; }

    // Makes a Wait in progress on another thread, and every later one, return Interrupted.
    // Safe to call from any thread.
    void Interrupt();

    // With ChildOutput::Pipe: waits up to `limit` for output and appends what came. End: every
    // writer has closed the pipe (the program and whatever it started with the pipe).
    ReadStatus ReadOutput(std::string& output, std::chrono::milliseconds limit);

  private:
    bool WaitForEnd(std::chrono::milliseconds limit, bool interruptible);
    void Signal(int signal);
    void Reap();

    int m_pid = -1;
    int m_pidFd = -1;
    int m_interruptFd = -1;
    int m_outputFd = -1;
    bool m_reaped = false;
    ProcessEnd m_end;
    std::string m_error;
};

}  // namespace qv
