#pragma once

#include "e2e/peer_process.h"
#include "support/temp_dir.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::peers {

// One message as the SMTP sink stored it.
struct ReceivedMail {
    std::string from;             // MAIL FROM
    std::vector<std::string> to;  // RCPT TO, in order
    std::string auth;             // "PLAIN user" / "LOGIN user", empty without a login
    std::string data;             // the DATA bytes, dot-stuffing undone
};

// The SMTP sink (tests/e2e/peers/smtp_sink.py, aiosmtpd) on a free loopback port. With a user
// it offers AUTH PLAIN and LOGIN and accepts mail only after a login. It answers each of the
// `refused` recipients with kNoSuchUser.
class SmtpPeer {
  public:
    static constexpr const char* kNoSuchUser = "550 5.1.1 No such user";

    SmtpPeer(const std::string& user = {}, const std::string& password = {},
             const std::vector<std::string>& refused = {});

    bool Started() const { return m_port > 0; }
    std::string Port() const { return std::to_string(m_port); }
    std::string Errors() const { return m_process->Errors(); }

    // Every stored message, oldest first.
    std::vector<ReceivedMail> Received() const;
    // Waits until at least `count` messages are stored.
    bool WaitForMails(size_t count, std::chrono::milliseconds limit) const;

  private:
    TempDir m_dir;
    std::string m_mailDir;
    std::unique_ptr<PeerProcess> m_process;
    int m_port = 0;
};

}  // namespace qv::test::peers
