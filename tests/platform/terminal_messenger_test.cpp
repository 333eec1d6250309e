/*
 * Tests delivery of text messages to the pseudo-terminals of logged-in users, and the reading of
 * login sessions from a utmpx file. Each fixture terminal is a raw pty whose slave gets a symlink
 * under a temporary device directory, so SendTerminalMessage can be aimed at that directory
 * instead of the system's. The test then drains the master side and checks that the text arrives
 * after a time-stamped banner. SendTerminalMessage returns an empty string on success and an error
 * text otherwise. The last test writes a private utmpx file through the C library and then points
 * the library back at its default file.
 */
#include "platform/terminal_messenger.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utmpx.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>

namespace qv {
namespace {

// A pseudo-terminal whose slave is reachable as <device directory>/<line> through a symlink.
class Terminal {
  public:
    // If openpty fails, the constructor returns early, leaving m_ok false and both descriptors at
    // -1; the destructor and SetUp rely on these values.
    Terminal(const std::string& deviceDirectory, const std::string& line) : m_line(line) {
        termios raw{};
        ::cfmakeraw(&raw);  // bytes reach the master exactly as written
        if (::openpty(&m_master, &m_slave, nullptr, &raw, nullptr) != 0)
            return;
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
        // For "pts/1" the link's parent, <device directory>/pts, is made first. For "tty7" the
        // parent is the device directory itself, and its mkdir just fails because that directory
        // exists.
        std::string link = deviceDirectory + "/" + line;
        ::mkdir(link.substr(0, link.rfind('/')).c_str(), 0755);
        // ttyname gives the slave's real device path, so a write through the link reaches this
        // pty.
        m_ok = ::symlink(::ttyname(m_slave), link.c_str()) == 0;
    }
    ~Terminal() {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Line() const { return m_line; }
    int Slave() const { return m_slave; }
    // What has been written to the terminal so far.
    std::string Received() {
        std::string text;
        char buffer[4096];
        ssize_t count;
        // The loop ends at the first read that returns zero or less, which on an empty
        // non-blocking master is the EAGAIN failure. Each call therefore drains and returns only
        // the output since the previous call.
        while ((count = ::read(m_master, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(count));
        }
        return text;
    }

  private:
    std::string m_line;
    int m_master = -1;
    int m_slave = -1;
    bool m_ok = false;
};

// Every message opens with CR LF, a fixed heading ending in an HH:MM time and three dots, and
// another CR LF; the time is matched as two digits, a colon and two digits.
const std::regex kBanner(
    "\r\nMessage from Quorvane Manager at [0-2][0-9]:[0-5][0-9] \\.\\.\\.\r\n");

// The message after its banner, or "no banner: ..." when the banner is missing.
std::string Body(const std::string& received) {
    std::smatch match;
    // A banner found later in the output does not count, because position 0 is required, so stray
    // bytes before it make the case fail visibly. For empty output the result is exactly "no
    // banner: ", which tests compare against for terminals that should get nothing.
    if (!std::regex_search(received, match, kBanner) || match.position(0) != 0) {
        return "no banner: " + received;
    }
    return match.suffix();
}

std::string MadeDirectory(const std::string& path) {
    ::mkdir(path.c_str(), 0755);
    return path;
}

class TerminalMessengerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // SetUp stops the test if any pty or link could not be made, so such failures are not
        // blamed on the messenger.
        for (auto* terminal : {&m_alice1, &m_alice2, &m_bob}) {
            ASSERT_TRUE(terminal->Ok()) << "no pseudo-terminal for " << terminal->Line();
        }
    }
    std::string Send(std::string_view recipient, std::string_view text) {
        return SendTerminalMessage(recipient, text, m_sessions, m_devices);
    }

    // Members are built in declaration order: the temp directory, then the dev directory under it,
    // then the terminals that link into it. Reordering them would try to make the links before the
    // directory exists.
    test::TempDir m_dir;
    std::string m_devices = MadeDirectory(m_dir.File("dev"));
    Terminal m_alice1{m_devices, "pts/1"};
    Terminal m_alice2{m_devices, "tty7"};
    Terminal m_bob{m_devices, "pts/2"};
    // alice holds two lines and pts/1 appears twice, so both delivery per user and de-duplication
    // of repeated sessions are exercised.
    std::vector<TerminalSession> m_sessions = {
        {"alice", "pts/1"}, {"bob", "pts/2"}, {"alice", "tty7"}, {"alice", "pts/1"}};
};

TEST_F(TerminalMessengerTest, ReachesTheTerminalsOfTheRecipient) {
    struct Case {
        const char* recipient;
        bool alice;
        bool bob;
    } cases[] = {{"*", true, true}, {"alice", true, false}, {"bob", false, true}};
    // Received drains each master, so every case sees only its own message.
    for (const auto& c : cases) {
        EXPECT_EQ(Send(c.recipient, "Utility Fail(Immediate)"), "") << c.recipient;
        std::string expected = "Utility Fail(Immediate)\r\n";
        // A session listed twice gets the message once.
        EXPECT_EQ(Body(m_alice1.Received()), c.alice ? expected : "no banner: ") << c.recipient;
        EXPECT_EQ(Body(m_alice2.Received()), c.alice ? expected : "no banner: ") << c.recipient;
        EXPECT_EQ(Body(m_bob.Received()), c.bob ? expected : "no banner: ") << c.recipient;
    }
}

// Each text goes to bob alone. LF, CR LF and a lone CR all become CR LF, every nonempty text ends
// with exactly one CR LF, and tab is kept. Other controls appear in caret notation: ESC as ^[, BEL
// as ^G, DEL as ^?. An empty text yields the banner alone.
TEST_F(TerminalMessengerTest, EndsLinesWithCrLfAndShowsControlCharacters) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        {"ends\n", "ends\r\n"},
        {"tab\there", "tab\there\r\n"},
        // escape sequences and bells cannot reach the terminal
        {"\x1b]0;owned\x07 \x1b[2J\x7f", "^[]0;owned^G ^[[2J^?\r\n"},
        // UTF-8 passes; a C1 control (U+009B, CSI) encoded in UTF-8 does not
        {"Сбой питания \xc2\x9b"
         "31m",
         "Сбой питания ?31m\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Send("bob", c.text), "");
        EXPECT_EQ(Body(m_bob.Received()), c.shown) << c.text;
    }
}

TEST_F(TerminalMessengerTest, NamesARecipientWithoutTerminal) {
    EXPECT_EQ(Send("carol", "x"), "No terminal of user carol is logged in");
    EXPECT_EQ(Send("Alice", "x"), "No terminal of user Alice is logged in");
    EXPECT_EQ(SendTerminalMessage("alice", "x", {}, m_devices),
              "No terminal of user alice is logged in");
    // Nobody logged in is no failure of a message to everyone.
    EXPECT_EQ(SendTerminalMessage("*", "x", {}, m_devices), "");
}

// A line that is absolute or has a ".." component is refused outright. A regular file under the
// device directory is refused as not a terminal, and a missing device gives the open's strerror
// text. Both files are read back afterward to show nothing was written to them.
TEST_F(TerminalMessengerTest, NeverWritesOutsideTheDeviceDirectory) {
    std::string victim = m_dir.File("victim");
    test::WriteFile(victim, "kept");
    test::WriteFile(m_devices + "/notatty", "kept");
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"../victim", "Refused terminal line \"../victim\""},
        {"pts/../../victim", "Refused terminal line \"pts/../../victim\""},
        {"..", "Refused terminal line \"..\""},
        {"notatty", "Refused terminal line \"notatty\": not a terminal"},
        {"pts/9", "Cannot write to terminal pts/9: No such file or directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SendTerminalMessage("mallory", "x", {{"mallory", c.line}}, m_devices), c.error);
    }
    // Builds an absolute line naming the victim file.
    std::string absolute = "/" + victim.substr(1);  // an absolute line
    EXPECT_EQ(SendTerminalMessage("mallory", "x", {{"mallory", absolute}}, m_devices),
              "Refused terminal line \"" + absolute + "\"");
    EXPECT_EQ(test::ReadFile(victim), "kept");
    EXPECT_EQ(test::ReadFile(m_devices + "/notatty"), "kept");
    // A refused session does not keep the message from the good ones.
    EXPECT_EQ(
        SendTerminalMessage("*", "x", {{"mallory", "../victim"}, {"bob", "pts/2"}}, m_devices), "");
    EXPECT_EQ(Body(m_bob.Received()), "x\r\n");
}

TEST_F(TerminalMessengerTest, SkipsATerminalThatTakesNoOutput) {
    // Output on bob's terminal is suspended (as by Ctrl-S), so it takes nothing now.
    ASSERT_EQ(::tcflow(m_bob.Slave(), TCOOFF), 0);
    // TCOOFF stops output on the slave, so the write cannot complete. The expected text is
    // EAGAIN's message, meaning the terminal is written without blocking, and a broadcast still
    // returns no error and reaches alice's terminal.
    EXPECT_EQ(Send("bob", "x"), "Cannot write to terminal pts/2: Resource temporarily unavailable");
    EXPECT_EQ(Send("*", "x"), "");
    EXPECT_EQ(Body(m_alice1.Received()), "x\r\n");
}

TEST(ReadTerminalSessions, ListsTheUsersLoginSessionsOnly) {
    test::TempDir dir;
    std::string file = dir.File("utmp");
    test::WriteFile(file, "");
    // utmpxname points the C library's utmpx functions at an empty private file, and setutxent
    // opens it for the pututxline writes below.
    ASSERT_EQ(::utmpxname(file.c_str()), 0);
    ::setutxent();
    struct Entry {
        short type;
        const char* user;
        const char* line;
    } entries[] = {
        {BOOT_TIME, "reboot", "~"},
        {LOGIN_PROCESS, "LOGIN", "tty1"},
        {USER_PROCESS, "alice", "pts/3"},
        {DEAD_PROCESS, "gone", "pts/4"},
        {USER_PROCESS, "bob", "tty2"},
        {USER_PROCESS, "", "pts/5"},
        {USER_PROCESS, "carol_has_a_name_of_32_chars_xxx", "pts/6"},
    };
    // Each record gets its own ut_id and pid; pututxline replaces an existing record with a
    // matching id, so distinct ids keep the records separate.
    int id = 0;
    for (const auto& e : entries) {
        utmpx record{};
        record.ut_type = e.type;
        record.ut_pid = 1000 + id;
        record.ut_id[0] = static_cast<char>('a' + id++);
        // A name as long as the field has no terminating zero.
        std::memcpy(record.ut_user, e.user, std::min(std::strlen(e.user), sizeof record.ut_user));
        std::memcpy(record.ut_line, e.line, std::min(std::strlen(e.line), sizeof record.ut_line));
        ASSERT_NE(::pututxline(&record), nullptr) << e.user;
    }
    ::endutxent();
    ::utmpxname(_PATH_UTMPX);
    // Only USER_PROCESS records with a nonempty user are expected, so the boot, login and dead
    // records and the nameless pts/5 are left out. The 32-character name, stored without a
    // terminating zero, comes back whole. utmpxname was set back to the default path first, so
    // later code is not left reading the test file.
    std::vector<TerminalSession> expected = {
        {"alice", "pts/3"}, {"bob", "tty2"}, {"carol_has_a_name_of_32_chars_xxx", "pts/6"}};
    EXPECT_EQ(ReadTerminalSessions(file), expected);
    // A missing file yields an empty list rather than an error.
    EXPECT_TRUE(ReadTerminalSessions(dir.File("missing")).empty());
}

}  // namespace
}  // namespace qv
