/*
 * Carries the helpers of the fault tests. SimulatorOnLink runs qvupssim on a pseudo-terminal link
 * named by the test. Start waits for a new "linked as" line in the log that all simulators share,
 * then connects the control socket. Kill removes the link before killing the process. Small
 * readers of /proc count descriptors and read resident size and file limits, and DescriptorLimit
 * raises the soft limit of open files until it is destroyed. StubbornPeer serves every client from
 * one polling thread. SimulatorLogTimes and LocalMillisecondsNow both give local wall time read as
 * UTC, so their values can be subtracted.
 */
#include "e2e/fault_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>

namespace qv::test::faults {

using namespace std::chrono_literals;

SimulatorOnLink::SimulatorOnLink(std::string link, std::string control, int speed,
                                 std::string logFile)
    : m_link(std::move(link)),
      m_controlPath(std::move(control)),
      m_speed(speed),
      m_logFile(std::move(logFile)) {}

SimulatorOnLink::~SimulatorOnLink() {
    Kill();
}

bool SimulatorOnLink::Start() {
    // The old control connection is dropped first, so Control never reaches a simulator that is
    // about to be replaced.
    m_control.reset();
    ::unlink(m_controlPath.c_str());  // a killed simulator leaves its socket behind
    // The simulator listens on its control socket before it places the link, and writes this
    // line once the link is in place.
    size_t placed = Occurrences(Log(), " linked as ");
    m_process = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{BuiltProgram("src/tools/qvupssim/qvupssim"), "--pty", m_link,
                                 "--control", m_controlPath, "--speed", std::to_string(m_speed)},
        "", m_logFile);
    bool ready = WaitFor(
        [&] {
            if (Occurrences(Log(), " linked as ") == placed)
                return false;
            // A connection is tried again on each check after the line appears, and each try
            // replaces the last one until one connects or 20 s pass.
            m_control = std::make_unique<UpsSimulatorControl>(m_controlPath);
            return m_control->Connected();
        },
        20s);
    // The process is also required to be alive, because WaitFor can succeed just before the
    // simulator exits.
    return ready && m_process->Running();
}

void SimulatorOnLink::Kill() {
    m_control.reset();
    // The link goes first, as a device's node goes with the device. Left behind, it would point
    // at a pseudo-terminal number that the next one made anywhere on the machine reuses, and the
    // service would open another test's UPS through it.
    ::unlink(m_link.c_str());
    if (m_process) {
        m_process->Signal(SIGKILL);
        // Waits at most 5 s, so a destructor never blocks without end.
        m_process->Wait(5s);
    }
}

int OpenDescriptors(int pid) {
    std::error_code error;
    int count = 0;
    // The error_code form never throws. A process that is gone, or a directory that cannot be
    // read, gives a count of 0.
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error)) {
        ++count;
    }
    return count;
}

namespace {

// The first number after `label` in a /proc file of the process.
long ProcNumber(int pid, const std::string& file, const std::string& label) {
    std::string text = ReadFile("/proc/" + std::to_string(pid) + "/" + file);
    // A missing label gives -1, and so does text after the label that does not begin with a
    // number.
    auto at = text.find(label);
    if (at == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(at + label.size()));
    long value = -1;
    // Only the first number is read. For "Max open files  1024  4096  files" it is the soft limit,
    // 1024.
    rest >> value;
    return rest ? value : -1;
}

}  // namespace

long ResidentKiB(int pid) {
    return ProcNumber(pid, "status", "VmRSS:");
}

long DescriptorLimitOf(int pid) {
    return ProcNumber(pid, "limits", "Max open files");
}

DescriptorLimit::DescriptorLimit(long wanted) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    m_saved = static_cast<long>(limit.rlim_cur);
    // The request is capped at the hard limit: wanted 100000 with a hard limit of 4096 gives 4096.
    limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(wanted), limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) {
        m_soft = static_cast<long>(limit.rlim_cur);
    } else {
        // If setrlimit fails, Soft reports the limit that was already in force.
        m_soft = m_saved;
    }
}

DescriptorLimit::~DescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Only the soft limit goes back to its saved value; the hard limit is whatever it is now.
    limit.rlim_cur = static_cast<rlim_t>(m_saved);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::string AsanOptionsWithoutQuarantine() {
    const char* current = std::getenv("ASAN_OPTIONS");
    // The colon is added only when options are already set, so an unset or empty variable gives
    // just the new options.
    std::string options = current && *current ? std::string(current) + ":" : std::string();
    return options + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}

StubbornPeer::StubbornPeer(std::string greeting, std::chrono::milliseconds pace)
    : m_state(std::make_unique<State>()) {
    m_state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if (m_state->listener < 0 || ::bind(m_state->listener, raw, length) != 0 ||
        ::listen(m_state->listener, 64) != 0 ||
        ::getsockname(m_state->listener, raw, &length) != 0) {
        // On any failure the port stays 0 and no thread starts; the tests check that Port is
        // greater than 0.
        return;
    }
    m_port = ntohs(address.sin_port);
    // The state is on the heap, so the thread's reference stays valid when the peer is moved.
    m_thread = std::thread(&StubbornPeer::Serve, std::ref(*m_state), std::move(greeting), pace);
}

StubbornPeer::StubbornPeer(StubbornPeer&& other) noexcept
    : m_state(std::move(other.m_state)),
      m_port(other.m_port),
      m_thread(std::move(other.m_thread)) {}

StubbornPeer::~StubbornPeer() {
    if (!m_state)
        return;
    // The thread sees the flag within one 20 ms poll; join waits for it to close every client.
    m_state->stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_state->listener >= 0)
        ::close(m_state->listener);
}

void StubbornPeer::Serve(State& state, std::string greeting, std::chrono::milliseconds pace) {
    struct Client {
        int fd;
        size_t sent;
        std::chrono::steady_clock::time_point next;
    };
    std::vector<Client> clients;
    while (!state.stop) {
        pollfd listener{state.listener, POLLIN, 0};
        // The 20 ms timeout also paces the loop, so a byte goes out at most about 20 ms after it
        // is due.
        if (::poll(&listener, 1, 20) == 1) {
            int fd = ::accept4(state.listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                clients.push_back({fd, 0, std::chrono::steady_clock::now()});
                ++state.accepted;
            }
        }
        // What clients send is read and thrown away, so that they never block on a full window.
        for (auto& client : clients) {
            char discard[4096];
            while (::recv(client.fd, discard, sizeof discard, MSG_DONTWAIT) > 0) {
            }
            auto now = std::chrono::steady_clock::now();
            // A silent peer has an empty greeting and never sends. A send that fails still pushes
            // the next try one pace later. At a pace of 1 s, a 28-byte greeting takes at least 28
            // s.
            if (client.sent < greeting.size() && now >= client.next) {
                if (::send(client.fd, &greeting[client.sent], 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                    ++client.sent;
                client.next = now + pace;
            }
        }
    }
    for (const auto& client : clients)
        ::close(client.fd);
}

std::vector<long long> SimulatorLogTimes(std::string_view log, std::string_view prefix) {
    // Only a stamp at the very start of a line counts, with milliseconds and then a space.
    static const std::regex kStamp(R"(^(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3}) )");
    std::vector<long long> times;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string_view::npos)
            end = log.size();
        std::string line(log.substr(start, end - start));
        start = end + 1;
        std::smatch stamp;
        if (!std::regex_search(line, stamp, kStamp) ||
            line.compare(static_cast<size_t>(stamp.length(0)), prefix.size(), prefix) != 0) {
            continue;
        }
        std::tm civil{};
        civil.tm_year = std::stoi(stamp[1]) - 1900;
        civil.tm_mon = std::stoi(stamp[2]) - 1;
        civil.tm_mday = std::stoi(stamp[3]);
        civil.tm_hour = std::stoi(stamp[4]);
        civil.tm_min = std::stoi(stamp[5]);
        civil.tm_sec = std::stoi(stamp[6]);
        // Local time read as if it were UTC: the differences between the lines are right.
        times.push_back(static_cast<long long>(::timegm(&civil)) * 1000 + std::stoi(stamp[7]));
    }
    return times;
}

long long LocalMillisecondsNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                            now - std::chrono::system_clock::from_time_t(seconds))
                            .count();
    std::tm civil{};
    ::localtime_r(&seconds, &civil);
    // The local fields go through timegm exactly as SimulatorLogTimes does, so this value can be
    // compared with the log's stamps.
    return static_cast<long long>(::timegm(&civil)) * 1000 + milliseconds;
}

size_t Occurrences(std::string_view text, std::string_view needle) {
    size_t count = 0;
    for (auto at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    // Sorted, so the result does not depend on the order the filesystem lists entries in.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qv::test::faults
