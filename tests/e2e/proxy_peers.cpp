/*
 * Starts a SOCKS server or an HTTP proxy as a PeerProcess on a ReservedPort and reads its log
 * afterwards. Each derived constructor writes configuration files into the temporary directory,
 * then calls Start. Port() is usable in those constructors because the base's members are built
 * before the derived body runs. Start waits until the port accepts connections or the program
 * exits. Relayed searches the program's combined output for its own record of a tunnel to a port.
 */
#include "e2e/proxy_peers.h"

#include <unistd.h>
#include <cctype>

namespace qv::test::peers {

namespace {

constexpr const char* kDanted = "/usr/sbin/danted";
constexpr const char* kTinyproxy = "/usr/bin/tinyproxy";
constexpr const char* kUnshare = "/usr/bin/unshare";

// SHA-512 crypt(3) of kProxyPassword ("openssl passwd -6 -salt qvproxysalt proxy-secret").
constexpr const char* kProxyPasswordHash =
    "$6$qvproxysalt$IbXlPKdVATfgEjz6kJRnS8a32tWQLdsxCklhvWz0SXEolDFek/"
    "jq5yMKjYzNhq0uknDIrbvYrYyoz1URH9b9v.";

bool Executable(const char* path) {
    return ::access(path, X_OK) == 0;
}

// Whether `text` holds `prefix` followed by the port and then no further digit.
bool MentionsPort(const std::string& text, const std::string& prefix, int port) {
    std::string needle = prefix + std::to_string(port);
    // The search resumes one past each hit. With prefix " 127.0.0.1." and port 80,
    // "127.0.0.1.8080" is passed over because a digit follows, while "127.0.0.1.80 " counts.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        size_t end = at + needle.size();
        if (end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end]))) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ProxyPeer::Start(const std::vector<std::string>& argv) {
    m_process = std::make_unique<PeerProcess>(argv, m_dir.File("out"), m_dir.File("err"));
    // The wait stops early when the program exits. m_started also needs the program still running,
    // so one that died before listening counts as not started.
    m_started = WaitFor([&] { return Listening(m_port.Number()) || !m_process->Running(); },
                        std::chrono::seconds(20)) &&
                m_process->Running();
}

bool SocksProxyPeer::Available() {
    return Executable(kDanted) && Executable(kUnshare);
}

SocksProxyPeer::SocksProxyPeer(bool requirePassword) {
    std::string config =
        "logoutput: stderr\n"
        "internal: 127.0.0.1 port = " +
        Port() +
        "\n"
        "external: 127.0.0.1\n"
        "user.privileged: root\n"
        "user.unprivileged: root\n"
        "clientmethod: none\n"
        "socksmethod: " +
        std::string(requirePassword ? "username" : "none") +
        "\n"
        "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
        "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 log: connect }\n";
    // All files must exist before Start, because the server reads them as soon as it starts.
    WriteFile(m_dir.File("danted.conf"), config);
    // Without a password these two files are written but never mounted.
    WriteFile(m_dir.File("passwd"), "root:x:0:0:root:/root:/bin/sh\n" + std::string(kProxyUser) +
                                        ":x:65534:65534::/nonexistent:/usr/sbin/nologin\n");
    WriteFile(m_dir.File("shadow"), "root:*:19000:0:99999:7:::\n" + std::string(kProxyUser) + ":" +
                                        kProxyPasswordHash + ":19000:0:99999:7:::\n");
    // "-n": mount(8) leaves the system's mount table alone.
    std::string script = requirePassword ? "mount -n --bind \"$1\" /etc/passwd && "
                                           "mount -n --bind \"$2\" /etc/shadow && "
                                         : "";
    // exec puts the server in the shell's place, so the tracked process is the server itself.
    script += "exec \"$3\" -f \"$4\" -p \"$5\" -N 1";
    Start({kUnshare, "--user", "--map-root-user", "--mount", "/bin/sh", "-c", script, "sh",
           m_dir.File("passwd"), m_dir.File("shadow"), kDanted, m_dir.File("danted.conf"),
           m_dir.File("danted.pid")});
}

// "pass(1): tcp/connect [: CLIENT PROXY -> PROXY 127.0.0.1.PORT"; the other addresses on the
// line are the client's and the proxy's own ports, which a listening port cannot be.
bool SocksProxyPeer::Relayed(int port) const {
    // The log joins address and port with a dot, hence the prefix ending in a dot.
    return MentionsPort(Log(), " 127.0.0.1.", port);
}

bool HttpProxyPeer::Available() {
    return Executable(kTinyproxy);
}

HttpProxyPeer::HttpProxyPeer(const std::vector<int>& connectPorts, bool requirePassword) {
    std::string config = "Port " + Port() +
                         "\n"
                         "Listen 127.0.0.1\n"
                         "Timeout 60\n"
                         "Allow 127.0.0.1\n"
                         "MaxClients 20\n"
                         "LogLevel Info\n";
    // Each listed port gets a ConnectPort line, which limits CONNECT tunnels to those ports.
    for (int port : connectPorts)
        config += "ConnectPort " + std::to_string(port) + "\n";
    if (requirePassword) {
        config += "BasicAuth " + std::string(kProxyUser) + " " + kProxyPassword + "\n";
    }
    WriteFile(m_dir.File("tinyproxy.conf"), config);
    // -d keeps the proxy in the foreground, so the tracked process is the proxy itself.
    Start({kTinyproxy, "-d", "-c", m_dir.File("tinyproxy.conf")});
}

// "Request (file descriptor 6): CONNECT 127.0.0.1:PORT HTTP/1.1"
bool HttpProxyPeer::Relayed(int port) const {
    return MentionsPort(Log(), "CONNECT 127.0.0.1:", port);
}

}  // namespace qv::test::peers
