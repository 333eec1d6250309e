/*
 * Runs the SMTP sink script as a child process and reads back the messages it stored. The
 * constructor starts the script and waits for the port it reports. Received scans the numbered
 * envelope and data files in the mail directory.
 */
#include "e2e/smtp_peer.h"

#include "shared/text.h"

#include <filesystem>
#include <sstream>

namespace qv::test::peers {

SmtpPeer::SmtpPeer(const std::string& user, const std::string& password,
                   const std::vector<std::string>& refused)
    : m_mailDir(m_dir.File("mail")) {
    std::filesystem::create_directory(m_mailDir);
    std::vector<std::string> argv = {kSystemPython, "-B", PeerScript("smtp_sink.py"), m_mailDir};
    if (!user.empty()) {
        // A password is passed only with a user; with no user, the sink requires no login.
        argv.insert(argv.end(), {"--user", user, "--password", password});
    }
    for (const std::string& address : refused) {
        argv.insert(argv.end(), {"--refuse", address});
    }
    m_process = std::make_unique<PeerProcess>(argv, m_dir.File("out"), m_dir.File("err"));
    // The sink prints "port N" once it listens; a missing or unreadable line leaves m_port 0,
    // which Started reports as false.
    m_port = ParseInt(m_process->WaitForLine("port ", std::chrono::seconds(20))).value_or(0);
}

std::vector<ReceivedMail> SmtpPeer::Received() const {
    std::vector<ReceivedMail> mails;
    // The sink writes N.data before N.envelope, so a message with its envelope is whole.
    for (size_t n = 1; std::filesystem::exists(m_mailDir + "/" + std::to_string(n) + ".envelope");
         ++n) {
        std::string base = m_mailDir + "/" + std::to_string(n);
        ReceivedMail mail;
        std::istringstream envelope(ReadFile(base + ".envelope"));
        // Lines with none of the three prefixes are ignored; a repeated from or auth line keeps
        // the last one.
        for (std::string line; std::getline(envelope, line);) {
            if (line.rfind("from ", 0) == 0)
                mail.from = line.substr(5);
            if (line.rfind("to ", 0) == 0)
                mail.to.push_back(line.substr(3));
            if (line.rfind("auth ", 0) == 0)
                mail.auth = line.substr(5);
        }
        mail.data = ReadFile(base + ".data");
        mails.push_back(std::move(mail));
    }
    return mails;
}

bool SmtpPeer::WaitForMails(size_t count, std::chrono::milliseconds limit) const {
    // Reads the whole directory again on each try.
    return WaitFor([&] { return Received().size() >= count; }, limit);
}

}  // namespace qv::test::peers
