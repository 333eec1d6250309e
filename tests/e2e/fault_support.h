#pragma once

#include "e2e/upssim_harness.h"
#include "support/process.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Helpers of the fault-injection tests: a simulator that can die and come back on the same
// link, the resources a process holds, misbehaving TCP peers and the simulator's time stamps.
namespace qv::test::faults {

// qvupssim on a link path chosen by the test, so that a new simulator can take the place of one
// that was killed: to the service it is the same serial device vanishing and coming back.
class SimulatorOnLink {
  public:
    SimulatorOnLink(std::string link, std::string control, int speed, std::string logFile);
    // Kills the simulator the way Kill does, so that no stale link outlives it.
    ~SimulatorOnLink();
    SimulatorOnLink(const SimulatorOnLink&) = delete;
    SimulatorOnLink& operator=(const SimulatorOnLink&) = delete;

    // Starts a simulator (after Kill, a new one) and connects to its control socket.
    bool Start();
    // Removes the link, then SIGKILL: the device vanishes under the service's feet.
    void Kill();
    UpsSimulatorControl& Control() { return *m_control; }
    const std::string& Link() const { return m_link; }
    // The command log of every simulator started so far.
    std::string Log() const { return ReadFile(m_logFile); }

  private:
    std::string m_link;
    std::string m_controlPath;
    int m_speed;
    std::string m_logFile;
    std::unique_ptr<BackgroundProcess> m_process;
    std::unique_ptr<UpsSimulatorControl> m_control;
};

// Entries of /proc/PID/fd.
int OpenDescriptors(int pid);
// VmRSS of /proc/PID/status in KiB, -1 when unreadable.
long ResidentKiB(int pid);
// The soft limit of open files of a process, from /proc/PID/limits; -1 when unreadable.
long DescriptorLimitOf(int pid);

// Raises this process's soft limit of open files (and so its children's) to `wanted`, up to
// the hard limit; restores it when it dies.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(long wanted);
    ~DescriptorLimit();
    long Soft() const { return m_soft; }

  private:
    long m_saved = 0;
    long m_soft = 0;
};

// Under AddressSanitizer, freed memory is held back in a quarantine of up to 256 MiB, so a
// process's resident size grows for a long time whatever it does; with the quarantine off, it
// reflects what the program itself keeps. Appended to ASAN_OPTIONS (ignored by other builds).
std::string AsanOptionsWithoutQuarantine();

// A TCP server on a free loopback port that misbehaves the same way with every client: it
// accepts and never says a word, or it sends `greeting` one byte per `pace`.
class StubbornPeer {
  public:
    static StubbornPeer Silent() { return StubbornPeer({}, {}); }
    static StubbornPeer Dribbling(std::string greeting, std::chrono::milliseconds pace) {
        return StubbornPeer(std::move(greeting), pace);
    }
    StubbornPeer(StubbornPeer&& other) noexcept;
    ~StubbornPeer();

    int Port() const { return m_port; }
    // Connections accepted so far.
    int Accepted() const { return m_state->accepted; }

  private:
    struct State {
        int listener = -1;
        std::atomic<bool> stop{false};
        std::atomic<int> accepted{0};
    };
    StubbornPeer(std::string greeting, std::chrono::milliseconds pace);
    static void Serve(State& state, std::string greeting, std::chrono::milliseconds pace);

    std::unique_ptr<State> m_state;
    int m_port = 0;
    std::thread m_thread;
};

// Milliseconds since the epoch of the simulator log's lines whose text (after the time stamp)
// starts with `prefix`, oldest first. The simulator stamps each line to the millisecond.
std::vector<long long> SimulatorLogTimes(std::string_view log, std::string_view prefix);

// Now, in the form of SimulatorLogTimes.
long long LocalMillisecondsNow();

// How often `needle` occurs in `text`.
size_t Occurrences(std::string_view text, std::string_view needle);

// Names of the directory's entries, sorted.
std::vector<std::string> DirectoryEntries(const std::string& directory);

}  // namespace qv::test::faults
