/*
 * Starts a program with posix_spawnp and then follows it through two descriptors: a pidfd that
 * becomes readable when it ends, and an eventfd that Interrupt writes. Wait and Stop poll these,
 * then Reap collects the status into m_end and marks the program reaped. With piped output,
 * ReadOutput polls the pipe's read end. The destructor kills and reaps a program nobody reaped,
 * then closes all three descriptors.
 */
#include "platform/child_process.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <optional>

extern char** environ;

namespace qv {

// A time-out is reported before a signal, and a signal before an exit code, e.g. {exitCode -1,
// signal 9} gives "killed by signal 9".
std::string ProcessEnd::Describe() const {
    if (timedOut)
        return "killed after the time limit";
    if (signal != 0)
        return "killed by signal " + std::to_string(signal);
    return "exit status " + std::to_string(exitCode);
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds for poll(2) until `deadline`: -1 without one, never more than INT_MAX.
int PollTimeout(const std::optional<Clock::time_point>& deadline) {
    if (!deadline)
        return -1;
    // Rounding up keeps poll from waking just before the deadline: 1.2 ms left gives 2, not 1.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

std::optional<Clock::time_point> DeadlineAfter(std::chrono::milliseconds limit) {
    if (limit == kNoTimeLimit)
        return std::nullopt;
    auto now = Clock::now();
    // A limit too large to add to now without overflowing the time point counts as no limit.
    if (limit >
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
        return std::nullopt;
    }
    return now + limit;
}

// Owns the spawn attributes and file actions for the one posix_spawnp call.
class SpawnSetup {
  public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawnattr_init(&m_attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&m_actions);
        ::posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Returns 0 or an errno value.
    int Prepare(const ChildOptions& options, int pipeWriteFd) {
        // Standard input is always the null device; Inherit adds no action for 1 and 2, so the
        // program keeps the caller's.
        int error = ::posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0);
        if (error == 0 && options.output == ChildOutput::Null) {
            error = ::posix_spawn_file_actions_addopen(&m_actions, 1, "/dev/null", O_WRONLY, 0);
            if (error == 0)
                error = ::posix_spawn_file_actions_adddup2(&m_actions, 1, 2);
        }
        if (error == 0 && options.output == ChildOutput::Pipe) {
            // The pipe's write end is O_CLOEXEC, but a dup2 copy is not, so descriptors 1 and 2
            // survive the exec while the original is closed by closefrom.
            error = ::posix_spawn_file_actions_adddup2(&m_actions, pipeWriteFd, 1);
            if (error == 0)
                error = ::posix_spawn_file_actions_adddup2(&m_actions, pipeWriteFd, 2);
        }
        // Descriptors that other code opened without close-on-exec must not reach the program.
        if (error == 0)
            error = ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
        if (error == 0 && !options.workingDirectory.empty()) {
            error = ::posix_spawn_file_actions_addchdir_np(&m_actions,
                                                           options.workingDirectory.c_str());
        }
        // A group of its own (to stop it with its children), the default signal mask and
        // dispositions whatever the caller blocks or ignores.
        sigset_t none, all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        if (error == 0) {
            error = ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETPGROUP |
                                                                  POSIX_SPAWN_SETSIGMASK |
                                                                  POSIX_SPAWN_SETSIGDEF);
        }
        if (error == 0)
            error = ::posix_spawnattr_setpgroup(&m_attributes, 0);
        if (error == 0)
            error = ::posix_spawnattr_setsigmask(&m_attributes, &none);
        if (error == 0)
            error = ::posix_spawnattr_setsigdefault(&m_attributes, &all);
        return error;
    }

    // The pointers refer into argv's strings, which outlive the call; posix_spawnp searches PATH
    // for args[0].
    int Spawn(pid_t& pid, const std::vector<std::string>& argv) {
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        return ::posix_spawnp(&pid, args[0], &m_actions, &m_attributes, args.data(), environ);
    }

  private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
    // No program name: reported as ENOENT and nothing is started.
    if (argv.empty() || argv[0].empty()) {
        m_error = SystemMessage(ENOENT);
        return;
    }
    int pipeFds[2] = {-1, -1};
    if (options.output == ChildOutput::Pipe && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_error = SystemMessage(errno);
        return;
    }
    pid_t pid = -1;
    int error;
    {
        SpawnSetup setup;
        error = setup.Prepare(options, pipeFds[1]);
        if (error == 0)
            error = setup.Spawn(pid, argv);
    }
    CloseFd(pipeFds[1]);  // only the program writes; end of output needs every writer gone
    if (error != 0) {
        CloseFd(pipeFds[0]);
        m_error = SystemMessage(error);
        return;
    }
    m_pid = pid;
    m_outputFd = pipeFds[0];
    // glibc 2.36 declares pidfd_open without C linkage, so the system call is made directly.
    m_pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (m_pidFd >= 0)
        m_interruptFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A failed pidfd_open leaves m_interruptFd at -1 too, so this one branch covers both failures:
    // the program is killed, reaped and m_pid reset so Started is false.
    if (m_interruptFd < 0) {
        m_error = SystemMessage(errno);
        Signal(SIGKILL);
        Reap();
        m_pid = -1;
        return;
    }
    // Nice 19; a refusal is ignored and the program runs at normal priority.
    if (options.lowPriority)
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_reaped) {
        Signal(SIGKILL);
        Reap();
    }
    CloseFd(m_pidFd);
    CloseFd(m_interruptFd);
    CloseFd(m_outputFd);
}

bool ChildProcess::WaitForEnd(std::chrono::milliseconds limit, bool interruptible) {
    auto deadline = DeadlineAfter(limit);
    for (;;) {
        // The eventfd is never read, so once written it stays readable and every later
        // interruptible wait returns false at once.
        pollfd fds[2] = {{m_pidFd, POLLIN, 0}, {m_interruptFd, POLLIN, 0}};
        // Stop passes false, polling only the pidfd, so an Interrupt cannot cut its grace period
        // short.
        int ready = ::poll(fds, interruptible ? 2 : 1, PollTimeout(deadline));
        // A poll error other than EINTR gives up as if the time had passed.
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && fds[0].revents != 0)
            return true;
        if (ready > 0 && fds[1].revents != 0)
            return false;
        if (ready == 0 && deadline && Clock::now() >= *deadline)
            return false;
    }
}

WaitStatus ChildProcess::Wait(std::chrono::milliseconds limit) {
    if (m_pid <= 0 || m_reaped)
        return WaitStatus::Ended;
    if (WaitForEnd(limit, true)) {
        Reap();
        return WaitStatus::Ended;
    }
    pollfd interrupt = {m_interruptFd, POLLIN, 0};
    // False from WaitForEnd means time-out, interrupt or poll error; a zero-timeout poll of the
    // eventfd tells Interrupted from the rest.
    return ::poll(&interrupt, 1, 0) > 0 ? WaitStatus::Interrupted : WaitStatus::TimedOut;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (m_pid <= 0 || m_reaped)
        return;
    // SIGKILL follows even when the program ended within the grace, reaching anything left in its
    // group; the unreaped id cannot belong to another process yet.
    Signal(SIGTERM);
    WaitForEnd(grace, false);
    Signal(SIGKILL);
    Reap();
}

// Until it is reaped the program keeps its id, so neither its id nor its group id can name
// another process yet. A program that moved to another group is signalled by itself as well.
void ChildProcess::Signal(int signal) {
    ::kill(-m_pid, signal);
    // getpgid differs from the pid only when the program has moved to another group, which the
    // group signal above misses.
    if (::getpgid(m_pid) != m_pid)
        ::kill(m_pid, signal);
}

void ChildProcess::Interrupt() {
    if (m_interruptFd >= 0)
        (void)::eventfd_write(m_interruptFd, 1);
}

void ChildProcess::Reap() {
    int status = 0;
    pid_t result;
    do {
        // Blocks until the program has ended; a signal interrupting waitpid retries it.
        result = ::waitpid(m_pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    m_reaped = true;
    if (result != m_pid)
        return;  // reaped elsewhere (SIGCHLD ignored): how it ended is unknown
    // Only one of the two fields is set; the other keeps its default (-1 or 0).
    if (WIFEXITED(status))
        m_end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        m_end.signal = WTERMSIG(status);
}

ReadStatus ChildProcess::ReadOutput(std::string& output, std::chrono::milliseconds limit) {
    if (m_outputFd < 0)
        return ReadStatus::End;
    auto deadline = DeadlineAfter(limit);
    for (;;) {
        pollfd fds = {m_outputFd, POLLIN, 0};
        int ready = ::poll(&fds, 1, PollTimeout(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return ReadStatus::Idle;
        char buffer[4096];
        // A poll error gives -1 here and ends reading like end of file.
        ssize_t count = ready > 0 ? ::read(m_outputFd, buffer, sizeof buffer) : -1;
        if (count < 0 && errno == EINTR)
            continue;
        // Zero bytes means every writer has closed the pipe; the read end is closed, so every
        // later call returns End without polling.
        if (count <= 0) {
            CloseFd(m_outputFd);
            return ReadStatus::End;
        }
        output.append(buffer, static_cast<size_t>(count));
        // One read per call of at most 4096 bytes, so Data may leave more waiting for the next
        // call.
        return ReadStatus::Data;
    }
}

}  // namespace qv
