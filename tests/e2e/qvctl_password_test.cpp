// qvctl password set: a password typed at the terminal without echo or given on standard input,
// never on the command line where every local user sees it; and the warning about the built-in
// pass phrase.
#include "platform/file_io.h"
#include "platform/paths.h"
#include "shared/password_cipher.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>

namespace qv {
namespace {

using namespace std::chrono_literals;

// The key file SetUp writes holds this phrase plus a newline, while Line() encrypts with the
// phrase alone, so the expectations require qvctl to drop the line end when it reads the key.
constexpr const char* kSitePhrase = "site phrase";

class QvctlPassword : public ::testing::Test {
  protected:
    // Writes the key before each test body; tests that need no key unlink it themselves.
    void SetUp() override {
        test::WriteFile(m_paths.PassphraseFile(), std::string(kSitePhrase) + "\n");
    }

    // Puts the built qvctl and --home with this test's temporary directory in front of the given
    // arguments, so each run works in the test's own directory.
    std::vector<std::string> Command(std::vector<std::string> args) const {
        args.insert(args.begin(),
                    {test::BuiltProgram("src/tools/qvctl/qvctl"), "--home", m_home.Path()});
        return args;
    }
    // The default empty input gives qvctl an empty standard input, which password set reports as
    // no password (see RefusalsChangeNothing).
    test::ProcessResult Run(std::vector<std::string> args, const std::string& input = {}) {
        return test::RunProcess(Command(std::move(args)), input);
    }
    std::string Settings() const { return test::ReadFile(m_paths.SettingsFile()); }
    // Expected settings line, quoted name equals quoted cipher; it can match only because
    // encrypting the same password under the same phrase gives the same text each time.
    static std::string Line(const std::string& name, const std::string& password) {
        return "\"" + name + "\"=\"" + EncryptPassword(password, kSitePhrase) + "\"\n";
    }
    // Exact standard-error text when the key file is missing or empty; the key path appears three
    // times, so it is taken from Paths.
    std::string Warning() const {
        const std::string key = m_paths.PassphraseFile();
        return "qvctl: warning: no pass-phrase key in " + key +
               ": the built-in pass phrase protects nothing\n"
               "qvctl: create the key before storing passwords, as root: (umask 027; head -c 24 "
               "/dev/urandom | base64 > " +
               key + "; chgrp quorvane " + key + ")\n";
    }

    test::TempDir m_home;
    Paths m_paths = PathsForHome(m_home.Path());
};

TEST_F(QvctlPassword, SetStoresTheFirstLineOfStandardInputEncrypted) {
    // Worked cases: "smtppassword" is stored as SMTPPassword, " pass word \r\n" keeps both spaces
    // but loses CR and LF, input without a line end is taken whole, and "first\nsecond\n" stores
    // only "first".
    const struct {
        const char* name;    // as typed on the command line
        const char* stored;  // the setting's own spelling
        std::string input;
        std::string password;
    } cases[] = {
        {"ServerPassword", "ServerPassword", "s3cret\n", "s3cret"},
        {"smtppassword", "SMTPPassword", " pass word \r\n", " pass word "},
        {"ICQPassword", "ICQPassword", "no line end", "no line end"},
        {"PROXYPASSWORD", "ProxyPassword", "first\nsecond\n", "first"},
    };
    for (const auto& c : cases) {
        // Adds the typed name to every failure reported in this iteration.
        SCOPED_TRACE(c.name);
        auto result = Run({"password", "set", c.name}, c.input);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "");
        EXPECT_NE(Settings().find(Line(c.stored, c.password)), std::string::npos) << Settings();
    }
}

// As the desktop manager does: a password of spaces only, or none, deletes the value.
TEST_F(QvctlPassword, ABlankPasswordDeletesTheValue) {
    for (const char* blank : {"   \n", "\n"}) {
        SCOPED_TRACE(testing::PrintToString(blank));
        // Stores a value on every pass so the blank input has something to delete; ASSERT stops
        // the test if that fails.
        ASSERT_EQ(Run({"password", "set", "ServerPassword"}, "old\n").exitCode, 0);
        ASSERT_NE(Settings().find("ServerPassword"), std::string::npos);
        auto result = Run({"password", "set", "ServerPassword"}, blank);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(Settings().find("ServerPassword"), std::string::npos) << Settings();
    }
    // With the value already gone, a blank password is still a success.
    EXPECT_EQ(Run({"password", "set", "ServerPassword"}, "\n").exitCode, 0) << "nothing to delete";
}

TEST_F(QvctlPassword, RefusalsChangeNothing) {
    // Exit 1 for an empty standard input; exit 2 for a name that is not a password (Port is a
    // setting, but not a password) or a wrong argument count.
    const struct {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"password", "set", "ServerPassword"}, "", 1, "qvctl: no password on standard input\n"},
        {{"password", "set", "Port"},
         "COM2\n",
         2,
         "qvctl: Port is not a password; one of ServerPassword, SMTPPassword, ICQPassword, "
         "ProxyPassword, NUT Password\n"},
        {{"password", "set", "Nothing"},
         "x\n",
         2,
         "qvctl: Nothing is not a password; one of ServerPassword, SMTPPassword, ICQPassword, "
         "ProxyPassword, NUT Password\n"},
        {{"password", "set"},
         "x\n",
         2,
         "qvctl: usage: qvctl password encrypt | decrypt BASE64 | set NAME\n"},
        {{"password", "set", "ServerPassword", "x"},
         "x\n",
         2,
         "qvctl: usage: qvctl password encrypt | decrypt BASE64 | set NAME\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        auto result = Run(c.args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
    }
    // No refused command may have written anything.
    EXPECT_FALSE(FileExists(m_paths.SettingsFile()));
}

// Every verb that encrypts or decrypts says when the pass phrase is the built-in one.
TEST_F(QvctlPassword, WithoutAKeyEveryVerbThatEncryptsOrDecryptsWarns) {
    const struct {
        std::vector<std::string> args;
        std::string input;
    } verbs[] = {
        {{"password", "set", "ICQPassword"}, "x\n"},
        {{"password", "encrypt"}, "x\n"},
        {{"password", "decrypt", "eA=="}, ""},
        {{"settings", "set", "SMTPPassword", "x"}, ""},
    };
    const struct {
        const char* name;
        const char* keyFile;  // nullptr: none
        bool warned;
    } keys[] = {
        {"no key file", nullptr, true}, {"empty key file", "", true}, {"a key", "k\n", false}};
    for (const auto& key : keys) {
        ::unlink(m_paths.PassphraseFile().c_str());
        if (key.keyFile)
            test::WriteFile(m_paths.PassphraseFile(), key.keyFile);
        for (const auto& verb : verbs) {
            SCOPED_TRACE(std::string(key.name) + ": " + verb.args[0] + " " + verb.args[1]);
            auto result = Run(verb.args, verb.input);
            // The warning never changes the outcome: each verb still exits 0.
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.err, key.warned ? Warning() : "");
        }
    }
    // Reading or removing values needs no pass phrase.
    ::unlink(m_paths.PassphraseFile().c_str());
    // These run with no key file; ICQPassword was stored by the loops above, so delete has a value
    // to remove.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"settings", "get", "ICQPassword"},
          std::vector<std::string>{"settings", "delete", "ICQPassword"}}) {
        EXPECT_EQ(Run(args).err, "") << args[1];
    }
}

// qvctl with a pseudo-terminal as its standard input, as when an administrator types.
class OnTerminal {
  public:
    // Forks a child whose standard input is the slave side and whose standard error goes to
    // errFile; standard output stays the test's own. If any setup call fails, m_pid stays -1 and
    // Started() reports false.
    explicit OnTerminal(const std::vector<std::string>& argv, const std::string& errFile) {
        // O_CLOEXEC keeps the master out of qvctl across execv; O_NOCTTY keeps it from becoming
        // the test's controlling terminal.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_slave = ::ptsname(m_master);
        // Built before fork, pointing into argv's strings, and ended with the null that execv
        // requires.
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            // With O_NOCTTY the slave is not qvctl's controlling terminal, so an interrupt is sent
            // with kill through Signal rather than typed.
            int terminal = ::open(m_slave.c_str(), O_RDWR | O_NOCTTY);
            int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Any failure ends the child with 127 through _exit, which skips the exit handlers
            // copied from the test process.
            if (terminal < 0 || err < 0 || ::dup2(terminal, 0) < 0 || ::dup2(err, 2) < 0)
                ::_exit(127);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    // A child not reaped by Wait is killed and waited for, so a hung qvctl does not outlive the
    // test or stay a zombie.
    ~OnTerminal() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }

    bool Started() const { return m_pid > 0; }
    void Type(const std::string& keys) {
        // An ASSERT in this helper returns only from Type; the calling test keeps running after a
        // short write.
        ASSERT_EQ(::write(m_master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void Signal(int signal) { ::kill(m_pid, signal); }
    // What the terminal showed since the last call.
    std::string Shown() {
        std::string shown;
        char buffer[256];
        pollfd ready{m_master, POLLIN, 0};
        // Stops once 100 ms pass with nothing to read, or a read returns zero or an error. The
        // master carries only the terminal's echo and what qvctl writes to it.
        while (::poll(&ready, 1, 100) > 0) {
            ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            shown.append(buffer, static_cast<size_t>(n));
        }
        return shown;
    }
    // The raw wait status once the program ended, or -1.
    int Wait(std::chrono::milliseconds limit) {
        int status = -1;
        // WNOHANG lets WaitFor give up at the limit; status stays -1 unless waitpid returned this
        // child.
        test::WaitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, limit);
        m_reaped = status != -1;
        return status;
    }
    // Whether the terminal echoes what is typed (again).
    bool Echoes() const {
        // Opens the slave afresh, since the child's descriptors are gone. The settings outlive the
        // child while the master is open, which lets the test check that qvctl restored ECHO.
        int fd = ::open(m_slave.c_str(), O_RDWR | O_NOCTTY);
        termios attributes{};
        bool echo = fd >= 0 && ::tcgetattr(fd, &attributes) == 0 && (attributes.c_lflag & ECHO);
        if (fd >= 0)
            ::close(fd);
        return echo;
    }

  private:
    int m_master = -1;
    std::string m_slave;
    pid_t m_pid = -1;
    bool m_reaped = false;
};

class QvctlPasswordOnTerminal : public QvctlPassword {
  protected:
    // Starts `password set ServerPassword` and waits for its prompt, shown once echo is off.
    void StartAndWaitForPrompt() {
        ASSERT_TRUE(terminal.Started());
        // The prompt goes to the error file, not the terminal; keys typed before it appears could
        // still be echoed.
        ASSERT_TRUE(test::WaitFor([&] { return test::ReadFile(m_errFile) == kPrompt; }, 10s))
            << test::ReadFile(m_errFile);
    }

    static constexpr const char* kPrompt = "Password for ServerPassword: ";
    std::string m_errFile = m_home.File("qvctl.err");
    // Declared after m_errFile so that file name is set when this initializer starts the child at
    // fixture construction.
    OnTerminal terminal{Command({"password", "set", "ServerPassword"}), m_errFile};
};

TEST_F(QvctlPasswordOnTerminal, ThePasswordTypedIsNotEchoedAndIsStored) {
    StartAndWaitForPrompt();
    terminal.Type("s3cret\n");
    int status = terminal.Wait(10s);
    // WEXITSTATUS means something only after WIFEXITED; the raw status is printed on failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Read after qvctl ended, so all echo of the run is included.
    std::string shown = terminal.Shown();
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
    EXPECT_NE(Settings().find(Line("ServerPassword", "s3cret")), std::string::npos) << Settings();
    EXPECT_TRUE(terminal.Echoes()) << "the terminal echoes again";
}

TEST_F(QvctlPasswordOnTerminal, AnInterruptGivesTheTerminalItsEchoBack) {
    StartAndWaitForPrompt();
    // No line end, so qvctl is still reading when the signal arrives.
    terminal.Type("half");
    terminal.Signal(SIGINT);
    int status = terminal.Wait(10s);
    // qvctl must die of SIGINT itself, not exit with a code.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(terminal.Echoes());
    // The half-typed password is never saved.
    EXPECT_FALSE(FileExists(m_paths.SettingsFile()));
}

}  // namespace
}  // namespace qv
