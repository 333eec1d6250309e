#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qv::test {

// The path of a program built by this project, from the build directory
// (e.g. "src/tools/qvctl/qvctl").
std::string BuiltProgram(const std::string& relativePath);
// The path of a file of the source tree (e.g. "resources/languages/Russian.lng").
std::string SourcePath(const std::string& relativePath);

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not end normally
    std::string out;
    std::string err;
};

// Runs a program to its end, with `input` on its standard input, and collects its output.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = {});

// A program running in the background; killed (SIGKILL) and reaped when the object dies.
// Its standard output and error go to the given files ("" = /dev/null).
class BackgroundProcess {
  public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& outFile = {},
                      const std::string& errFile = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    int Pid() const { return m_pid; }
    bool Running();
    void Signal(int signal);
    // Waits up to `limit` for the end; the exit code, or -1 when it has not ended or was
    // killed by a signal.
    int Wait(std::chrono::milliseconds limit);

  private:
    int m_pid = -1;
    bool m_reaped = false;
    int m_status = 0;
};

// Polls `condition` every 20 ms until it holds or `limit` passes; returns its last value.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit);

}  // namespace qv::test

#include "support/process_inl.h"
