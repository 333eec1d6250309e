/*
 * Runs the test peers and finds loopback ports for them. ReservedPort searches the ports below the
 * kernel's ephemeral range from a starting point that depends on the process id. It keeps a port
 * only while holding an exclusive lock on that port's per-user lock file, and only if a fresh
 * socket could bind it. RefusingPort lets the kernel pick a port and binds it without listening,
 * and Listening probes a port by connecting. PeerProcess sends a child's output to files, rereads
 * them whole on every poll and kills the child's process group when it dies.
 */
#include "e2e/peer_process.h"

#include "support/process.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qv::test::peers {

std::string PeerScript(const std::string& name) {
    return SourcePath("tests/e2e/peers/" + name);
}

namespace {

// Port 0 leaves the choice to the kernel at bind time, which RefusingPort relies on.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// Reserved ports are taken from here up to the start of the ephemeral range.
constexpr int kFirstReservedPort = 20000;

// The first port the kernel hands to outgoing connections.
int EphemeralRangeStart() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    // Falls back to 32768 when the file cannot be read or its low bound is not above
    // kFirstReservedPort, so the span the constructor divides by stays positive.
    return range >> low && low > kFirstReservedPort ? low : 32768;
}

// Whether a socket could bind 127.0.0.1:port now, without address reuse, so that a lingering
// connection on the port counts as taken.
bool Bindable(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = Loopback(port);
    // The socket never listens, so closing it at once frees the port again.
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

std::string LockDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    // One directory per user id keeps users' locks apart; if the directory cannot be made, every
    // open below fails and no port is reserved.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-test-ports-" +
                      std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

}  // namespace

ReservedPort::ReservedPort() {
    const std::string dir = LockDirectory();
    const int end = EphemeralRangeStart();
    // Tests running at once start their search at different ports, so that they seldom meet.
    const int span = end - kFirstReservedPort;
    // With the end at 32768 the span is 12768; pid 1000 gives 97000 % 12768 = 7624, so the search
    // starts at 27624 and wraps from 32767 back to 20000.
    const int offset = static_cast<int>(::getpid() * 97 % span);
    for (int i = 0; i < span; ++i) {
        int port = kFirstReservedPort + (offset + i) % span;
        std::string path = dir + "/" + std::to_string(port);
        int lock = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0)
            continue;
        // Locking comes before the bind check, so two tests cannot both pass the check for one
        // port; a lock held elsewhere fails at once rather than waiting.
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0 && Bindable(port)) {
            m_port = port;
            // The descriptor stays open for the object's life, since closing it releases the lock;
            // if no port qualifies, m_port stays 0.
            m_lock = lock;
            return;
        }
        ::close(lock);
    }
}

ReservedPort::~ReservedPort() {
    if (m_lock >= 0)
        ::close(m_lock);
}

RefusingPort::RefusingPort() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return;
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if (::bind(m_socket, raw, length) == 0 && ::getsockname(m_socket, raw, &length) == 0)
        m_port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    if (m_socket >= 0)
        ::close(m_socket);
}

bool Listening(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = Loopback(port);
    // A port that is bound but not listening, as RefusingPort holds one, refuses the connection
    // and gives false.
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& outputFile,
                         const std::string& errorFile)
    : m_process(argv, outputFile, errorFile), m_outputFile(outputFile), m_errorFile(errorFile) {}

// The negative pid signals the whole group; nothing is sent once the child has ended.
PeerProcess::~PeerProcess() {
    // The child leads its own process group; proxies fork helpers into it.
    if (m_process.Pid() > 0 && m_process.Running())
        ::kill(-m_process.Pid(), SIGKILL);
}

std::string PeerProcess::WaitForLine(std::string_view prefix, std::chrono::milliseconds limit) {
    std::string found;
    WaitFor(
        [&] {
            std::string output = ReadFile(m_outputFile);
            size_t start = 0;
            // Only lines ended by a newline are checked, so a line still being written matches on
            // a later poll; the first matching line wins.
            for (size_t end; (end = output.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                std::string_view line(output.data() + start, end - start);
                if (line.substr(0, prefix.size()) == prefix) {
                    found = std::string(line.substr(prefix.size()));
                    return true;
                }
            }
            // A finished program ends the wait with found still empty.
            return !m_process.Running();
        },
        limit);
    return found;
}

std::string PeerProcess::Errors() const {
    return ReadFile(m_errorFile);
}

std::string PeerProcess::Output() const {
    // Standard error follows standard output rather than being interleaved with it.
    return ReadFile(m_outputFile) + ReadFile(m_errorFile);
}

}  // namespace qv::test::peers
