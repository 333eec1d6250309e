#pragma once

#include "e2e/peer_process.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test::peers {

// The account the proxies below ask for when they require a password.
inline constexpr const char* kProxyUser = "proxyuser";
inline constexpr const char* kProxyPassword = "proxy-secret";

// A proxy program on a reserved loopback port, with its configuration in a temporary directory.
class ProxyPeer {
  public:
    virtual ~ProxyPeer() = default;
    bool Started() const { return m_started; }
    // Whether the proxy's log shows a tunnel to 127.0.0.1:port.
    virtual bool Relayed(int port) const = 0;
    std::string Port() const { return std::to_string(m_port.Number()); }
    // Everything the proxy logged, for failure messages.
    std::string Log() const { return m_process ? m_process->Output() : "not started"; }

  protected:
    ProxyPeer() = default;
    // Starts the program and waits until it listens on Port().
    void Start(const std::vector<std::string>& argv);

    TempDir m_dir;
    ReservedPort m_port;

  private:
    std::unique_ptr<PeerProcess> m_process;
    bool m_started = false;
};

// Debian's dante-server (danted): SOCKS4 and SOCKS5 without authentication, or SOCKS5 with
// username/password only. It runs in a user and mount namespace of its own (unshare), where it
// is root and where the password database it checks is the test's own file bound over
// /etc/passwd and /etc/shadow, so that the test needs neither root nor a system account.
class SocksProxyPeer : public ProxyPeer {
  public:
    static bool Available();
    explicit SocksProxyPeer(bool requirePassword);
    bool Relayed(int port) const override;
};

// Debian's tinyproxy: HTTP CONNECT to the given ports, with Basic authentication if asked.
class HttpProxyPeer : public ProxyPeer {
  public:
    static bool Available();
    HttpProxyPeer(const std::vector<int>& connectPorts, bool requirePassword);
    bool Relayed(int port) const override;
};

}  // namespace qv::test::peers
