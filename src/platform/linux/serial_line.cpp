/*
 * Opens and configures a serial device, and finds out which other process holds one.
 * OpenSerialLine refuses a port named in a lock file by a living process, then takes an advisory
 * flock and the terminal's exclusive mode. It keeps the old terminal settings so that
 * SerialLine::Close restores them, sets the line up, and raises RTS and DTR. SerialLine owns its
 * descriptor: moves hand it over, and Release gives it up without restoring settings. Read and
 * Write turn the system call's result into a LineTransfer holding bytes moved, a would-block flag
 * or an error text.
 */
#include "platform/serial_line.h"

#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qv {

namespace {

// Raw 2400 baud 8N1, no flow control, errors marked in the data (INPCK + PARMRK).
bool ConfigureLine(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    // IGNPAR and IGNBRK off, with PARMRK on, make the driver pass errors and breaks on as marked
    // bytes. BRKINT off keeps a break from raising a signal, and ISTRIP off keeps the eighth bit.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | IGNBRK | BRKINT | ISTRIP | IXON | IXOFF);
    tio.c_iflag |= INPCK | PARMRK;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem lines, so reads do not wait for a carrier.
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // With O_NONBLOCK on the descriptor, a read with no data fails with EAGAIN instead of waiting
    // for VMIN bytes.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B2400);
    ::cfsetospeed(&tio, B2400);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

LineTransfer TransferOf(ssize_t result, const char* endOfLine) {
    if (result > 0)
        return {static_cast<size_t>(result), false, {}};
    // Zero bytes read or written is taken as the device being gone and reported with the caller's
    // text.
    if (result == 0)
        return {0, false, endOfLine};
    // EINTR is treated like would-block: the caller tries again on the next readiness.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return {0, true, {}};
    return {0, false, SystemMessage(errno)};
}

}  // namespace

SerialLine::~SerialLine() {
    Close();
}

// The moved-from line gets -1, so its destructor neither restores settings nor closes anything.
SerialLine::SerialLine(SerialLine&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_savedSettings(std::move(other.m_savedSettings)) {}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_savedSettings = std::move(other.m_savedSettings);
    }
    return *this;
}

void SerialLine::Close() {
    if (m_fd < 0)
        return;
    // Settings are restored only when exactly one termios worth of bytes was kept.
    if (m_savedSettings.size() == sizeof(termios)) {
        termios saved{};
        std::memcpy(&saved, m_savedSettings.data(), sizeof saved);
        ::tcsetattr(m_fd, TCSANOW, &saved);
    }
    ::close(m_fd);
    m_fd = -1;
}

int SerialLine::Release() {
    m_savedSettings.clear();
    return std::exchange(m_fd, -1);
}

LineTransfer SerialLine::Read(char* buffer, size_t size) const {
    return TransferOf(::read(m_fd, buffer, size), "the device has gone away");
}

LineTransfer SerialLine::Write(std::string_view bytes) const {
    if (bytes.empty())
        return {};
    return TransferOf(::write(m_fd, bytes.data(), bytes.size()), "the device took no bytes");
}

OpenedSerialLine OpenSerialLine(const std::string& device) {
    if (std::string holder = LockFileHolder(device); !holder.empty())
        return {{}, "the port is locked by " + holder};
    // O_NOCTTY keeps the port from becoming the controlling terminal; O_NONBLOCK keeps open and
    // later I/O from waiting.
    SerialLine line(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!line.IsOpen())
        return {{}, SystemMessage(errno)};
    // Returning here destroys line, which closes the descriptor; no settings are restored because
    // none have been kept yet.
    if (::flock(line.Fd(), LOCK_EX | LOCK_NB) != 0 || ::ioctl(line.Fd(), TIOCEXCL) != 0) {
        return {
            {},
            errno == EWOULDBLOCK ? "the port is in use by another program" : SystemMessage(errno)};
    }
    // Saved before configuring, so Close puts back what the port had; if tcgetattr fails, nothing
    // is kept and nothing is restored.
    termios before{};
    if (::tcgetattr(line.Fd(), &before) == 0)
        line.KeepSettings(std::string(reinterpret_cast<const char*>(&before), sizeof before));
    if (!ConfigureLine(line.Fd()))
        return {{}, SystemMessage(errno)};
    ::tcflush(line.Fd(), TCIOFLUSH);  // bytes left from before the port was opened are stale
    int lines = TIOCM_RTS | TIOCM_DTR;
    (void)::ioctl(line.Fd(), TIOCMBIS, &lines);  // pseudo-terminals have no modem lines
    return {std::move(line), {}};
}

namespace {

// The device node a path leads to, links followed (a by-id link, the simulator's link).
std::string NodeName(const std::string& device) {
    char resolved[PATH_MAX];
    if (!::realpath(device.c_str(), resolved))
        return {};
    std::string path(resolved);
    // "/dev/ttyUSB0" yields "ttyUSB0".
    return path.substr(path.rfind('/') + 1);
}

bool Alive(pid_t pid) {
    // EPERM still means the process exists, only under another user.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::string CommandName(pid_t pid) {
    auto comm = ReadWholeFile("/proc/" + std::to_string(pid) + "/comm");
    std::string name = comm ? *comm : "";
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return name;
}

}  // namespace

std::string LockFileHolder(const std::string& device, const std::string& lockDirectory) {
    const std::string node = NodeName(device);
    if (node.empty())
        return {};
    const std::string lockFile = lockDirectory + "/LCK.." + node;
    auto content = ReadWholeFile(lockFile);
    if (!content)
        return {};
    // The older binary form is the process number's four bytes; the HDB form, ten characters
    // of its decimal digits and a line end.
    long pid = 0;
    // Exactly four bytes that do not end in a line feed are read as the binary form, in host byte
    // order.
    if (content->size() == sizeof(int32_t) && content->back() != '\n') {
        int32_t binary = 0;
        std::memcpy(&binary, content->data(), sizeof binary);
        pid = binary;
    } else {
        size_t digits = 0;
        for (char c : *content) {
            // Leading spaces and tabs are skipped, at most nine digits are taken so pid cannot
            // overflow, and the first other character ends the number. For example, "      1234\n"
            // gives 1234.
            if (c >= '0' && c <= '9' && digits < 9) {
                pid = pid * 10 + (c - '0');
                ++digits;
            } else if (digits > 0 || (c != ' ' && c != '\t')) {
                break;
            }
        }
    }
    // Our own lock does not count as held. Neither does one left by a dead process, nor content
    // that yields pid 0, since Alive rejects it.
    if (pid == ::getpid() || !Alive(static_cast<pid_t>(pid)))
        return {};
    return "process " + std::to_string(pid) + " (" + lockFile + ")";
}

std::string ProcessHoldingDevice(const std::string& device) {
    struct stat target {};
    // Matching is by device number, so any path or link to the same character device is found.
    if (::stat(device.c_str(), &target) != 0 || !S_ISCHR(target.st_mode))
        return {};
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return {};
    std::string holder;
    const pid_t self = ::getpid();
    while (const dirent* process = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(process->d_name, &end, 10);
        // Only all-digit /proc entries are processes, and our own is skipped.
        if (*end != '\0' || pid <= 0 || pid == self)
            continue;
        const std::string fds = std::string("/proc/") + process->d_name + "/fd";
        DIR* open = ::opendir(fds.c_str());
        if (!open)
            continue;  // gone, or another user's
        while (const dirent* fd = ::readdir(open)) {
            struct stat held {};
            // stat follows each fd link to whatever it has open; "." and ".." are skipped.
            if (fd->d_name[0] != '.' && ::stat((fds + "/" + fd->d_name).c_str(), &held) == 0 &&
                S_ISCHR(held.st_mode) && held.st_rdev == target.st_rdev) {
                holder = "process " + std::to_string(pid) + " (" +
                         CommandName(static_cast<pid_t>(pid)) + ")";
                break;
            }
        }
        ::closedir(open);
        // The first holder found is the one reported.
        if (!holder.empty())
            break;
    }
    ::closedir(proc);
    return holder;
}

}  // namespace qv
