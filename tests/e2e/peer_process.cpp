#include "e2e/peer_process.h"

#include "support/process.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>

namespace qv::test::peers {

std::string PeerScript(const std::string& name) {
    return SourcePath("tests/e2e/peers/" + name);
}

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

}  // namespace

int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    int port = 0;
    if (::bind(fd, raw, length) == 0 && ::getsockname(fd, raw, &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool Listening(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = Loopback(port);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& outputFile,
                         const std::string& errorFile)
    : m_process(argv, outputFile, errorFile), m_outputFile(outputFile), m_errorFile(errorFile) {}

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
            for (size_t end; (end = output.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                std::string_view line(output.data() + start, end - start);
                if (line.substr(0, prefix.size()) == prefix) {
                    found = std::string(line.substr(prefix.size()));
                    return true;
                }
            }
            return !m_process.Running();
        },
        limit);
    return found;
}

std::string PeerProcess::Errors() const {
    return ReadFile(m_errorFile);
}

std::string PeerProcess::Output() const {
    return ReadFile(m_outputFile) + ReadFile(m_errorFile);
}

}  // namespace qv::test::peers
