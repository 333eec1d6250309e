/*
 * Starts oscar_server.py under the system Python with a store directory inside its own temp dir,
 * and takes the two ports from the line the server prints. Delivered and Logins read the files the
 * server writes into that store.
 */
#include "e2e/oscar_peer.h"

#include "shared/text.h"

#include <filesystem>
#include <sstream>

namespace qv::test::peers {

// m_store is built from m_dir, which works because the header declares m_dir first.
OscarPeer::OscarPeer(const std::string& uin, const std::string& password)
    : m_store(m_dir.File("store")) {
    std::filesystem::create_directory(m_store);
    m_process = std::make_unique<PeerProcess>(
        std::vector<std::string>{kSystemPython, "-B", PeerScript("oscar_server.py"), m_store,
                                 "--uin", uin, "--password", password},
        m_dir.File("out"), m_dir.File("err"));
    // "login PORT bos PORT"
    std::vector<std::string> words =
        SplitWords(m_process->WaitForLine("login ", std::chrono::seconds(20)));
    // WaitForLine's text comes without the "login " prefix; if it has any other shape, both ports
    // stay 0 and Started() reports false.
    if (words.size() == 3 && words[1] == "bos") {
        m_loginPort = ParseInt(words[0]).value_or(0);
        m_bosPort = ParseInt(words[2]).value_or(0);
    }
}

std::vector<DeliveredMessage> OscarPeer::Delivered() const {
    std::vector<DeliveredMessage> messages;
    // Reads 1.message, 2.message and so on, and stops at the first number with no file.
    for (size_t n = 1;; ++n) {
        std::string path = m_store + "/" + std::to_string(n) + ".message";
        if (!std::filesystem::exists(path))
            break;
        // "to RECIPIENT\ncharset N\n" and the text.
        std::istringstream in(ReadFile(path));
        std::string to;
        std::string charset;
        std::getline(in, to);
        std::getline(in, charset);
        DeliveredMessage message;
        // If the line holds no space, find gives npos, and npos + 1 wraps to 0, so the whole line
        // is taken.
        message.recipient = to.substr(to.find(' ') + 1);
        message.charset = ParseInt(charset.substr(charset.find(' ') + 1)).value_or(-1);
        // Everything after the two header lines is the message text.
        message.text.assign(std::istreambuf_iterator<char>(in), {});
        messages.push_back(std::move(message));
    }
    return messages;
}

std::vector<std::string> OscarPeer::Logins() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(m_store + "/logins"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace qv::test::peers
