#pragma once

#include "support/process.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test::peers {

// The Python that Debian's Python packages (aiosmtpd) belong to; run with "-B" so that no
// bytecode is written into the source tree.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

// A peer script of tests/e2e/peers, found beside this file's source.
std::string PeerScript(const std::string& name);

// A loopback TCP port below the kernel's range of ephemeral ports, held for the object's life by
// a lock file, for peers that must be told their port in a configuration file and cannot report
// one the system chose. No outgoing connection takes such a port as its own, and the lock keeps
// other tests off it; a port that another socket (even one in TIME_WAIT) holds is passed over.
class ReservedPort {
  public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    // 0 when no port could be reserved.
    int Number() const { return m_port; }

  private:
    int m_port = 0;
    int m_lock = -1;
};

// A loopback TCP port on which connections are refused for the object's life: a socket is
// bound to it and never listens, so no other program can start listening there meanwhile.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Number() const { return m_port; }

  private:
    int m_port = 0;
    int m_socket = -1;
};

// Whether something accepts TCP connections on 127.0.0.1:port.
bool Listening(int port);

// A peer program of the tests (SMTP sink, OSCAR server, proxy) running in the background in
// its own process group, its standard output and error kept in files. The whole group is
// killed when the object dies.
class PeerProcess {
  public:
    PeerProcess(const std::vector<std::string>& argv, const std::string& outputFile,
                const std::string& errorFile);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Waits until a line of its standard output starts with `prefix` and returns the rest of
    // that line; "" when none came within `limit` or the program ended.
    std::string WaitForLine(std::string_view prefix, std::chrono::milliseconds limit);
    bool Running() { return m_process.Running(); }
    // What it wrote on standard error, for failure messages.
    std::string Errors() const;
    // What it wrote on standard output and standard error.
    std::string Output() const;

  private:
    BackgroundProcess m_process;
    std::string m_outputFile;
    std::string m_errorFile;
};

// Runs the loop until `condition` holds or `limit` passes; returns the condition's last value.
template <typename Condition>
bool RunLoopUntil(asio::io_context& io, Condition condition, std::chrono::milliseconds limit) {
    // A loop that ran out of work is stopped and must be restarted before it runs again.
    io.restart();
    auto guard = asio::make_work_guard(io);
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        io.run_one_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace qv::test::peers
