/*
 * Drives the built UPS simulator from tests. UpsSimulatorProcess starts it on a pseudo-terminal
 * link, or on a HID descriptor, plus a control socket, and waits until both can be reached.
 * UpsSimulatorControl exchanges lines over that Unix socket and keeps any partial read in a
 * buffer. SerialClient opens the link as a raw port and reads replies byte by byte against a
 * deadline. The shared helpers retry when a signal interrupts them and do nothing on a negative
 * descriptor.
 */
#include "e2e/upssim_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

namespace qv::test {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kAnswerLimit = std::chrono::seconds(10);

int ConnectUnix(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must keep room for its terminating zero, which the zeroed address supplies; a
    // longer path fails with -1 instead of being cut short.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    path.copy(address.sun_path, path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits up to `limit` for `fd` to be readable.
bool Readable(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    int result;
    do {
        // Each retry after a signal waits the whole limit again.
        result = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (result < 0 && errno == EINTR);
    return result == 1;
}

void WriteAll(int fd, const std::string& bytes) {
    size_t written = 0;
    while (fd >= 0 && written < bytes.size()) {
        auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A failed or zero-length write ends the loop quietly, so the caller only sees the missing
        // answer.
        if (n <= 0)
            return;
        written += static_cast<size_t>(n);
    }
}

}  // namespace

UpsSimulatorProcess::UpsSimulatorProcess(const std::vector<std::string>& extraOptions,
                                         const std::string& hidDescriptor) {
    bool hid = !hidDescriptor.empty();
    std::vector<std::string> argv{BuiltProgram("src/tools/qvupssim/qvupssim"),
                                  hid ? "--hid" : "--pty", hid ? hidDescriptor : m_link,
                                  "--control", m_control};
    argv.insert(argv.end(), extraOptions.begin(), extraOptions.end());
    m_process = std::make_unique<BackgroundProcess>(argv, "", m_logFile);
    // Ready means the link path exists (lstat, so a dangling symlink counts; skipped for HID) and
    // the control socket accepts a connection, which is closed at once.
    m_ready = WaitFor(
        [this, hid] {
            struct stat link {};
            if (!hid && ::lstat(m_link.c_str(), &link) != 0)
                return false;
            int fd = ConnectUnix(m_control);
            if (fd < 0)
                return false;
            ::close(fd);
            return true;
        },
        kStartLimit);
}

UpsSimulatorControl::UpsSimulatorControl(const std::string& socketPath)
    : m_fd(ConnectUnix(socketPath)) {}

UpsSimulatorControl::~UpsSimulatorControl() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string UpsSimulatorControl::Send(const std::string& line) {
    WriteAll(m_fd, line + "\n");
    return ReadLine();
}

std::vector<std::string> UpsSimulatorControl::Received() {
    auto head = Send("received");
    std::vector<std::string> lines;
    // The answer is "ok N" followed by N lines, e.g. "ok 2" then two commands. Anything else comes
    // back as one "(answer) …" entry so a failing test shows it.
    if (head.rfind("ok ", 0) != 0)
        return {"(answer) " + head};
    auto count = std::stoul(head.substr(3));
    for (size_t i = 0; i < count; ++i)
        lines.push_back(ReadLine());
    return lines;
}

std::string UpsSimulatorControl::ReadLine() {
    for (;;) {
        // One read may bring several lines; whatever follows the first line feed stays buffered
        // for the next call.
        auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            auto line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        // Returns "" on timeout or a closed socket; a line without its line feed stays in the
        // buffer.
        if (m_fd < 0 || !Readable(m_fd, kAnswerLimit))
            return {};
        char chunk[4096];
        auto n = ::read(m_fd, chunk, sizeof chunk);
        if (n <= 0)
            return {};
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

SerialClient::SerialClient(const std::string& device) {
    m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // Raw mode keeps carriage returns and other bytes untranslated; 2400 baud is set for both
    // directions.
    termios settings{};
    ::tcgetattr(m_fd, &settings);
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B2400);
    ::cfsetospeed(&settings, B2400);
    ::tcsetattr(m_fd, TCSANOW, &settings);
}

SerialClient::~SerialClient() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void SerialClient::Write(const std::string& bytes) {
    WriteAll(m_fd, bytes);
}

template <typename Done>
std::string SerialClient::ReadUntil(Done done, std::chrono::milliseconds limit) {
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + limit;
    // done is tested before any read, so a predicate already met, such as ReadBytes(0), returns ""
    // at once.
    while (m_fd >= 0 && !done(bytes)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Readable(m_fd, left))
            break;
        char byte;
        // Reading single bytes stops right after the reply's end, leaving the next reply's bytes
        // unread in the port.
        if (::read(m_fd, &byte, 1) != 1)
            break;
        bytes.push_back(byte);
    }
    return bytes;
}

std::string SerialClient::ReadReply(std::chrono::milliseconds limit) {
    return ReadUntil([](const std::string& b) { return !b.empty() && b.back() == '\r'; }, limit);
}

std::string SerialClient::ReadBytes(size_t count, std::chrono::milliseconds limit) {
    return ReadUntil([count](const std::string& b) { return b.size() >= count; }, limit);
}

}  // namespace qv::test
