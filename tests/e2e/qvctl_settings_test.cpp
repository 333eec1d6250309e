// qvctl settings and qvctl password, run as the built program against a temporary home.
#include "platform/file_io.h"
#include "platform/paths.h"
#include "shared/password_cipher.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

class QvctlSettings : public ::testing::Test {
  protected:
    // Same prefix as the other qvctl tests; input becomes standard input.
    test::ProcessResult Run(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(),
                    {test::BuiltProgram("src/tools/qvctl/qvctl"), "--home", m_home.Path()});
        return test::RunProcess(args, input);
    }
    // Runs a command that must succeed quietly.
    void Ok(std::vector<std::string> args) {
        auto result = Run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
    std::string File() const { return m_paths.SettingsFile(); }

    test::TempDir m_home;
    Paths m_paths = PathsForHome(m_home.Path());
};

TEST_F(QvctlSettings, SetGetListInFileOrder) {
    // --dword may come before or after the name and value; the last set, "port", overwrites Port.
    Ok({"settings", "set", "Port", "COM2"});
    Ok({"settings", "set", "Interval", "5", "--dword"});
    Ok({"settings", "set", "--dword", "Language", "-1"});
    Ok({"settings", "set", "Path File Data", "/var/lib/quorvane/a \"b\"\\c"});
    Ok({"settings", "set", "port", "USB"});

    // "port" changed the existing line in place, keeping the spelling Port and its first position.
    // -1 is stored as the 32-bit two's complement ffffffff. Quotes and backslashes are escaped
    // with a backslash.
    EXPECT_EQ(test::ReadFile(File()),
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"
              "\"Port\"=\"USB\"\n"
              "\"Interval\"=dword:00000005\n"
              "\"Language\"=dword:ffffffff\n"
              "\"Path File Data\"=\"/var/lib/quorvane/a \\\"b\\\"\\\\c\"\n");
    auto list = Run({"settings", "list"});
    EXPECT_EQ(list.exitCode, 0);
    // list undoes the escaping and prints dwords in decimal with a (dword) mark.
    EXPECT_EQ(list.out,
              "Port=USB\nInterval=5 (dword)\nLanguage=-1 (dword)\n"
              "Path File Data=/var/lib/quorvane/a \"b\"\\c\n");

    struct Case {
        const char* name;
        const char* printed;
    } cases[] = {{"PORT", "USB\n"}, {"interval", "5\n"}, {"Language", "-1\n"}};
    for (const auto& c : cases) {
        auto get = Run({"settings", "get", c.name});
        EXPECT_EQ(get.exitCode, 0) << c.name;
        EXPECT_EQ(get.out, c.printed) << c.name;
    }
}

TEST_F(QvctlSettings, MissingValueIsAnError) {
    auto get = Run({"settings", "get", "Port"});
    EXPECT_EQ(get.exitCode, 1);
    EXPECT_EQ(get.out, "");
    EXPECT_EQ(get.err, "qvctl: no value Port\n");
    EXPECT_FALSE(FileExists(File())) << "reading creates nothing";
    // Listing with no file succeeds and prints nothing.
    auto list = Run({"settings", "list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "");
}

TEST_F(QvctlSettings, DefaultsListEverySettingWithItsTypeAndDefault) {
    auto defaults = Run({"settings", "defaults"});
    EXPECT_EQ(defaults.exitCode, 0) << defaults.err;
    // Fields are name, type and default, separated by tabs; an empty default leaves the third
    // field empty, (none) marks a setting without one, and path defaults come from this home's
    // Paths. Only presence is checked, not order.
    for (const std::string& line : std::vector<std::string>{
             "Port\tstring\tCOM1\n",
             "Interval\tinteger (dword)\t1\n",
             "Debug\tflag (dword)\t0\n",
             "ServerPassword\tencrypted string\t\n",
             "TimeOut Server Shutdown\tinteger (dword)\t(none)\n",
             "Path File Events\tstring\t" + m_paths.ProgramPath() + "Events.txt\n",
             "LogFile\tstring\t" + m_paths.logDir + "/QVM.log\n",
         }) {
        EXPECT_NE(defaults.out.find(line), std::string::npos) << line;
    }
    EXPECT_FALSE(FileExists(File())) << "reading creates nothing";
}

TEST_F(QvctlSettings, DeleteRemovesOneValue) {
    Ok({"settings", "set", "Port", "COM1"});
    Ok({"settings", "set", "Language", "1031", "--dword"});
    // Delete ignores case; Language remains.
    Ok({"settings", "delete", "port"});
    EXPECT_EQ(Run({"settings", "list"}).out, "Language=1031 (dword)\n");
    // A second delete of the same value exits 1.
    auto again = Run({"settings", "delete", "Port"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "qvctl: no value Port\n");
}

TEST_F(QvctlSettings, UsageErrorsWriteNothing) {
    // Each exits 2: wrong argument counts, dword text that is not a whole number, 4294967296 (one
    // past the largest 32-bit value), values outside Interval's range, get with --dword, unknown
    // verbs, and a password given to encrypt on the command line.
    const std::vector<std::string> bad[] = {
        {"settings"},
        {"settings", "list", "extra"},
        {"settings", "get"},
        {"settings", "set", "Port"},
        {"settings", "set", "Interval", "abc", "--dword"},
        {"settings", "set", "Interval", "4294967296", "--dword"},
        {"settings", "set", "Interval", "1.5", "--dword"},
        {"settings", "set", "Interval", "", "--dword"},
        {"settings", "set", "Interval", "99999", "--dword"},
        {"settings", "set", "Interval", "0", "--dword"},
        {"settings", "set", "TimeOut Notification", "6", "--dword"},
        {"settings", "get", "Port", "--dword"},
        {"settings", "rename", "Port", "Other"},
        {"password"},
        {"password", "encrypt", "on the command line"},
        {"password", "rot13", "text"},
        {"password", "encrypt", "a", "b"},
    };
    for (const auto& args : bad) {
        auto result = Run(args);
        EXPECT_EQ(result.exitCode, 2) << args.back();
        // rfind from position 0 checks that the text starts with the prefix.
        EXPECT_EQ(result.err.rfind("qvctl: ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(FileExists(File()));
}

TEST_F(QvctlSettings, ANumberOutsideTheSettingsRangeIsRefusedWithTheRange) {
    auto refused = Run({"settings", "set", "interval", "31", "--dword"});
    EXPECT_EQ(refused.exitCode, 2);
    // The lower-case name is reported as Interval, with the range.
    EXPECT_EQ(refused.err, "qvctl: Interval takes 1 to 30, not 31\n");
    // Both ends of the range are accepted.
    for (const char* end : {"1", "30"})
        EXPECT_EQ(Run({"settings", "set", "Interval", end, "--dword"}).exitCode, 0) << end;
}

TEST_F(QvctlSettings, TypeOtherThanTheSettingsIsWrittenWithAWarning) {
    // A value of another type than the setting's, or an unknown name, is still written with exit 0
    // and one warning. The name keeps the typed spelling, so "debug" is stored lower-case, unlike
    // password set.
    struct Case {
        std::vector<std::string> args;
        const char* warning;
        const char* line;
    } cases[] = {
        {{"Interval", "5"},
         "qvctl: warning: Interval expects type integer (dword)\n",
         "\"Interval\"=\"5\"\n"},
        {{"debug", "1"}, "qvctl: warning: Debug expects type flag (dword)\n", "\"debug\"=\"1\"\n"},
        {{"Port", "3", "--dword"},
         "qvctl: warning: Port expects type string\n",
         "\"Port\"=dword:00000003\n"},
        {{"SMTPPassword", "7", "--dword"},
         "qvctl: warning: SMTPPassword expects type encrypted string\n",
         "\"SMTPPassword\"=dword:00000007\n"},
        {{"Intervall", "5", "--dword"},
         "qvctl: warning: Intervall is not a known setting\n",
         "\"Intervall\"=dword:00000005\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"settings", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = Run(args);
        EXPECT_EQ(result.exitCode, 0) << c.warning;
        EXPECT_EQ(result.err, c.warning);
        // Earlier cases' lines stay in the file; only this case's line is searched for.
        EXPECT_NE(test::ReadFile(File()).find(c.line), std::string::npos) << c.line;
    }
}

TEST_F(QvctlSettings, PasswordsAreStoredEncryptedUnderTheHomesPassphrase) {
    // Leading and trailing spaces and a byte above 0x7F, which the round trip must keep.
    const std::string password = " caf\xe9 pass ";
    struct Case {
        const char* keyFile;  // nullptr: no key file
        std::string passphrase;
    } cases[] = {
        {nullptr, std::string(kDefaultPassphrase)},
        {"site phrase\n", "site phrase"},
    };
    for (const auto& c : cases) {
        if (c.keyFile)
            test::WriteFile(m_paths.PassphraseFile(), c.keyFile);
        auto set = Run({"settings", "set", "serverpassword", password});
        EXPECT_EQ(set.exitCode, 0);
        if (c.keyFile) {
            EXPECT_EQ(set.err, "");
        } else {
            // Without a key: the built-in phrase protects nothing, and qvctl says so.
            EXPECT_EQ(set.err.rfind("qvctl: warning: no pass-phrase key in ", 0), 0u) << set.err;
        }
        // Computed here; the exact matches below need qvctl to produce the same text.
        const std::string stored = EncryptPassword(password, c.passphrase);
        std::string file = test::ReadFile(File());
        EXPECT_NE(file.find("\"serverpassword\"=\"" + stored + "\"\n"), std::string::npos) << file;
        // "caf" could appear only if the clear text were stored.
        EXPECT_EQ(file.find("caf"), std::string::npos) << "no clear text in the file";
        // get and list print the cipher, not the password; encrypt reads the password from
        // standard input and decrypt returns it with its spaces.
        EXPECT_EQ(Run({"settings", "get", "ServerPassword"}).out, stored + "\n");
        EXPECT_EQ(Run({"settings", "list"}).out, "serverpassword=" + stored + "\n");
        EXPECT_EQ(Run({"password", "encrypt"}, password + "\n").out, stored + "\n");
        EXPECT_EQ(Run({"password", "decrypt", stored}).out, password + "\n");
    }
}

TEST_F(QvctlSettings, ABlankPasswordDeletesTheValue) {
    // With a key, no warning is printed, so Ok's empty standard error holds.
    test::WriteFile(m_paths.PassphraseFile(), "site phrase\n");
    for (const char* blank : {"", "   "}) {
        // Each pass stores a value first so the blank has something to delete.
        Ok({"settings", "set", "SMTPPassword", "secret"});
        Ok({"settings", "set", "SMTPPassword", blank});
        EXPECT_EQ(test::ReadFile(File()).find("SMTPPassword"), std::string::npos) << '"' << blank;
        EXPECT_EQ(Run({"settings", "get", "SMTPPassword"}).exitCode, 1);
    }
    // A blank with no value present still succeeds.
    Ok({"settings", "set", "SMTPPassword", ""});  // none there: nothing to do
}

TEST_F(QvctlSettings, UnreadablePassphraseFileStopsPasswordCommands) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    test::WriteFile(m_paths.PassphraseFile(), "site phrase\n");
    ASSERT_EQ(::chmod(m_paths.PassphraseFile().c_str(), 0), 0);
    const std::vector<std::string> commands[] = {
        {"settings", "set", "ICQPassword", "x"},
        {"password", "encrypt"},
        {"password", "decrypt", "eA=="},
    };
    for (const auto& args : commands) {
        auto result = Run(args);
        EXPECT_EQ(result.exitCode, 1) << args[1];
        // After the path comes the system's text for the refused open.
        EXPECT_EQ(result.err, "qvctl: " + m_paths.PassphraseFile() + ": Permission denied\n");
        EXPECT_EQ(result.out, "");
    }
    // No command created the settings file.
    EXPECT_FALSE(FileExists(File()));
}

TEST_F(QvctlSettings, BrokenLineIsReportedAndNotOverwritten) {
    const std::string text =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"
        "\"Port\"=\"COM1\"\n\"Interval\"=dword:0000000g\n";
    test::WriteFile(File(), text);
    auto list = Run({"settings", "list"});
    EXPECT_EQ(list.exitCode, 0);
    // list prints the readable lines, warns about the broken one and still exits 0.
    EXPECT_EQ(list.out, "Port=COM1\n");
    EXPECT_EQ(list.err, "qvctl: " + File() + ": line 5: bad dword digits\n");

    auto set = Run({"settings", "set", "Port", "COM2"});
    // set refuses with exit 1 and leaves the file exactly as written, broken line included.
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_EQ(set.err, "qvctl: " + File() + ": line 5: bad dword digits\n");
    EXPECT_EQ(test::ReadFile(File()), text);
}

}  // namespace
}  // namespace qv
