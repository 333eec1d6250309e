/*
 * Runs programs for tests in two ways. RunProcess forks, feeds standard input through a pipe,
 * collects both outputs until they close and then reaps the child. BackgroundProcess forks a child
 * into its own process group, sends its output to files and reaps it on demand. Both start
 * programs with execv, so argv[0] must be a path such as BuiltProgram gives, and a child that
 * cannot exec ends with code 127.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace qv::test {

std::string BuiltProgram(const std::string& relativePath) {
    return std::string(QV_BUILD_DIR) + "/" + relativePath;
}

std::string SourcePath(const std::string& relativePath) {
    return std::string(QV_SOURCE_DIR) + "/" + relativePath;
}

namespace {

// The pointers point into the strings of `argv`, so they are valid only while `argv` lives; the
// trailing null ends the list for execv.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

void Redirect(const std::string& file, int target) {
    // An empty name sends the stream to /dev/null. Files are appended to, and when open fails the
    // child keeps the inherited descriptor.
    int fd = ::open(file.empty() ? "/dev/null" : file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        ::dup2(fd, target);
        ::close(fd);
    }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input) {
    int inPipe[2], outPipe[2], errPipe[2];
    // O_CLOEXEC closes every pipe end in the child at exec. The dup2 copies onto 0, 1 and 2 don't
    // carry the flag, so only those survive.
    if (::pipe2(inPipe, O_CLOEXEC) || ::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    auto args = ArgvOf(argv);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProcessResult result;
    size_t written = 0;
    int inFd = inPipe[1];
    // With no input the write end closes at once, so the child reads end of file instead of
    // waiting.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        // Standard input is polled only while its write end is open; an interrupted poll just
        // loops.
        if (::poll(fds, inFd >= 0 ? 3 : 2, -1) < 0 && errno != EINTR)
            break;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // End of file or a read error marks that output done, and the loop ends once both
            // outputs are done.
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                fds[i].fd = -1;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
            ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // Partial writes advance `written`. When everything is written, or a write fails, the
            // end closes so the child sees end of file.
            if (n <= 0 || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0)
        ::close(inFd);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::string& outFile, const std::string& errFile) {
    auto args = ArgvOf(argv);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::setpgid(0, 0);
        Redirect(outFile, 1);
        Redirect(errFile, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
}

BackgroundProcess::~BackgroundProcess() {
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool BackgroundProcess::Running() {
    if (m_reaped)
        return false;
    if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
        m_reaped = true;
    return !m_reaped;
}

void BackgroundProcess::Signal(int signal) {
    if (!m_reaped)
        ::kill(m_pid, signal);
}

int BackgroundProcess::Wait(std::chrono::milliseconds limit) {
    WaitFor([this] { return !Running(); }, limit);
    if (!m_reaped)
        return -1;
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

}  // namespace qv::test
