#pragma once

#include "e2e/peer_process.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test::peers {

// One message as the OSCAR server stored it.
struct DeliveredMessage {
    std::string recipient;
    int charset = -1;  // 0 ASCII, 2 UTF-16BE
    std::string text;  // as UTF-8
};

// The OSCAR server (tests/e2e/peers/oscar_server.py): a login server and a messaging server
// on free loopback ports, accepting one account.
class OscarPeer {
  public:
    OscarPeer(const std::string& uin, const std::string& password);

    bool Started() const { return m_loginPort > 0 && m_bosPort > 0; }
    int LoginPort() const { return m_loginPort; }
    int BosPort() const { return m_bosPort; }
    std::string Errors() const { return m_process->Errors(); }

    // Every stored message, oldest first.
    std::vector<DeliveredMessage> Delivered() const;
    // One line per login attempt: "ok UIN" or "refused UIN".
    std::vector<std::string> Logins() const;

  private:
    TempDir m_dir;
    std::string m_store;
    std::unique_ptr<PeerProcess> m_process;
    int m_loginPort = 0;
    int m_bosPort = 0;
};

}  // namespace qv::test::peers
