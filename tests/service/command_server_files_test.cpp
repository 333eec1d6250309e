/*
 * Checks the commands that send and replace the service's event and schedule files. A GET command
 * answers with its line, the file's length field and the file's bytes; a SET command answers with
 * a ready line, then reads a length-framed file from the client, writes it, keeps the previous
 * file as a backup, asks the host to reload and logs the saved path. Cases cover binary and empty
 * content, sizes at and just over 1 MiB, transfers cut short, files that cannot be read or
 * replaced, a command sent right behind the file, and a server without a password. Each check
 * reads the temporary home directory, the fake host's calls and its log.
 */
#include "command_server_fixture.h"
#include "service/command_server/command_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::PumpedClient;
using test::ReadFile;
using test::WriteFile;

class CommandServerFilesTest : public test::CommandServerFixture {
  protected:
    // Every name in the home directory, so a test can see that nothing but the expected files
    // remains.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(home.Path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    // A missing file gives nullopt, so it compares equal to a case's nullopt.
    std::optional<std::string> FileOrNothing(const char* name) const {
        if (!fs::exists(home.File(name)))
            return std::nullopt;
        return ReadFile(home.File(name));
    }
    // A nullopt content writes nothing, so the file stays absent.
    void Put(const char* name, const std::optional<std::string>& content) {
        if (content)
            WriteFile(home.File(name), *content);
    }
};

// The two receiving commands and what belongs to each.
struct Receiver {
    const char* command;
    const char* file;
    const char* backup;
    // The reply to the command, sent before the client may send the file.
    const char* readyLine;
    // Logged after a save, followed by the file's full path.
    const char* savedLog;
    // The only host call expected after a successful save.
    const char* reload;
};
const Receiver kEvents{"SETEV",
                       "Events.xml",
                       "Events.bak",
                       "200 Ready to Load File Events...",
                       "Saved Events to File: ",
                       "ALoadEvents"};
const Receiver kSchedule{"SETSCH",
                         "Schedule.xml",
                         "Schedule.bak",
                         "200 Ready to Load File Scheduler...",
                         "Saved Schedule to File: ",
                         "ALoadScheduler"};

// The length field LengthField makes from the size, then the bytes: the framing SET reads and GET
// replies begin with.
std::string Framed(const std::string& bytes) {
    return LengthField(static_cast<int32_t>(bytes.size())) + bytes;
}

// The first content holds CRLF, a NUL and a 0xff byte, kept by the s literal, so any altered byte
// shows; an empty file gets a zero length and no bytes.
TEST_F(CommandServerFilesTest, GetSendsTheFileWholeAfterItsLength) {
    Start("secret");
    struct Case {
        const char* command;
        const char* file;
        std::string content;
        const char* sendingLine;
        std::vector<std::string> logs;
    } cases[] = {
        {"GETEV",
         "Events.xml",
         "<Events>\r\n\0\xff</Events>\n"s,
         "200 Sending File Events...",
         {"GETEV Command from Client", "Output Events File"}},
        {"GETEV",
         "Events.xml",
         "",
         "200 Sending File Events...",
         {"GETEV Command from Client", "Output Events File"}},
        {"GETSCH",
         "Schedule.xml",
         std::string(300000, 's'),
         "200 Sending File Schedulers...",
         {"GETSCH Command from Client", "Output Scheduler File"}},
    };
    PumpedClient client = ConnectLoggedIn();
    for (const auto& c : cases) {
        WriteFile(home.File(c.file), c.content);
        // Logs before this mark belong to earlier cases.
        size_t logMark = host.log.infos.size();
        client.SendLine(c.command);
        EXPECT_EQ(client.ReadLine(), c.sendingLine) << c.command;
        EXPECT_EQ(client.ReadBytes(4), LengthField(static_cast<int32_t>(c.content.size())));
        EXPECT_EQ(client.ReadBytes(c.content.size()), c.content) << c.command;
        // Nothing follows the file's bytes before the Sync reply.
        Sync(client);
        EXPECT_EQ(LogsFrom(logMark), c.logs);
    }
    // Sending files never calls the host.
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CommandServerFilesTest, AFileThatCannotBeReadEndsTheConnectionWithoutAReply) {
    Start("secret");
    // A directory under the file's name makes reading it fail.
    fs::create_directory(home.File("Events.xml"));
    PumpedClient client = ConnectLoggedIn();
    client.SendLine("GETEV");
    // nullopt: the connection ended with no line at all.
    EXPECT_EQ(client.ReadLine(), std::nullopt);
    EXPECT_TRUE(client.WaitClosed());
    ASSERT_EQ(host.log.errors.size(), 1u);
    EXPECT_TRUE(host.log.errors[0].starts_with("Error CMDServerCommandGETEVCommand: "))
        << host.log.errors[0];
}

TEST_F(CommandServerFilesTest, SetReplacesTheFileOnlyWhenTheWholeFileHasArrived) {
    Start("secret");
    const std::string content = "<Events>\r\n\0\xff</Events>\n"s;
    // Exactly 1 MiB is accepted; the case one byte over is refused.
    const std::string mib(1 << 20, 'm');
    enum class End { Served, ServerCloses, ClientLeaves };
    struct Case {
        const char* name;
        const Receiver& receiver;
        std::optional<std::string> oldFile;
        std::optional<std::string> oldBackup;
        std::string wire;  // sent after the ready line
        End end;
        std::optional<std::string> newFile;  // when the transfer completes
    } cases[] = {
        {"new file", kEvents, "old", "older", Framed(content), End::Served, content},
        {"length 0", kEvents, "old", "older", Framed(""), End::Served, ""},
        {"no previous file", kEvents, std::nullopt, "older", Framed(content), End::Served, content},
        {"1 MiB", kEvents, "old", std::nullopt, Framed(mib), End::Served, mib},
        {"schedule", kSchedule, "old", "older", Framed(content), End::Served, content},
        {"broken off after half", kEvents, "old", "older",
         Framed(std::string(100, 'h')).substr(0, 54), End::ClientLeaves, std::nullopt},
        {"broken off in the length", kSchedule, "old", "older", "\0\0"s, End::ClientLeaves,
         std::nullopt},
        {"negative length", kEvents, "old", "older",
         "\xff\xff\xff\xfe"
         "abc",
         End::ServerCloses, std::nullopt},
        {"1 MiB and one byte", kSchedule, "old", "older", LengthField((1 << 20) + 1) + "abc",
         End::ServerCloses, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before each case so the listing sees only what this case leaves.
        for (const auto& entry : fs::directory_iterator(home.Path()))
            fs::remove(entry.path());
        Put(c.receiver.file, c.oldFile);
        Put(c.receiver.backup, c.oldBackup);
        host.calls.clear();
        size_t logMark = host.log.infos.size();

        PumpedClient client = ConnectLoggedIn();
        client.SendLine(c.receiver.command);
        EXPECT_EQ(client.ReadLine(), c.receiver.readyLine);
        // In two pieces, so that the server sees the transfer arrive in parts.
        client.Send(c.wire.substr(0, c.wire.size() / 2));
        client.Send(c.wire.substr(c.wire.size() / 2));
        switch (c.end) {
            case End::Served:
                Sync(client);  // the connection stays open for more commands
                break;
            case End::ServerCloses:
                EXPECT_TRUE(client.WaitClosed());
                break;
            case End::ClientLeaves:
                client.Close();
                break;
        }
        // For Served the condition holds at once; otherwise it waits until the server has dropped
        // the connection, so the files are checked in their final state.
        EXPECT_TRUE(
            PumpUntil([&] { return c.end == End::Served || server.ConnectionCount() == 0; }));

        std::set<std::string> expectedNames;
        if (c.newFile) {
            EXPECT_EQ(FileOrNothing(c.receiver.file), c.newFile);
            // The backup holds the previous file, or is gone when there was none, as in "no
            // previous file", whose old backup disappears.
            EXPECT_EQ(FileOrNothing(c.receiver.backup), c.oldFile);
            EXPECT_EQ(host.calls, std::vector<std::string>{c.receiver.reload});
            std::vector<std::string> logs = LogsFrom(logMark);
            ASSERT_GE(logs.size(), 1u);
            EXPECT_EQ(logs.back(), c.receiver.savedLog + home.File(c.receiver.file));
            expectedNames.insert(c.receiver.file);
            if (c.oldFile)
                expectedNames.insert(c.receiver.backup);
        } else {
            EXPECT_EQ(FileOrNothing(c.receiver.file), c.oldFile);
            EXPECT_EQ(FileOrNothing(c.receiver.backup), c.oldBackup);
            EXPECT_TRUE(host.calls.empty());
            // A transfer that never completes leaves both files; each such case starts with both
            // present.
            expectedNames = {c.receiver.file, c.receiver.backup};
        }
        EXPECT_EQ(Listing(), expectedNames);  // no temporary file left behind
        // Neither a cut-off transfer nor a rejected length logs an error.
        EXPECT_TRUE(host.log.errors.empty());
    }
}

TEST_F(CommandServerFilesTest, ACommandRightBehindTheFileIsServed) {
    Start("secret");
    PumpedClient client = ConnectLoggedIn();
    // All in one send: the server must take exactly the announced bytes as the file and read what
    // follows as a command.
    client.Send("SETEV\r\n" + Framed("<Events/>") + "DATA\r\n");
    EXPECT_EQ(client.ReadLine(), "200 Ready to Load File Events...");
    EXPECT_EQ(client.ReadLine(), "200 " + host.lastReply);
    EXPECT_EQ(ReadFile(home.File("Events.xml")), "<Events/>");
    EXPECT_EQ(host.calls, std::vector<std::string>{"ALoadEvents"});
}

TEST_F(CommandServerFilesTest, WithoutAServerPasswordFilesCannotBeReplaced) {
    // No login is done, and every form of SET tried here, even lowercase with an argument, is
    // refused.
    Start("");
    WriteFile(home.File("Events.xml"), "old");
    WriteFile(home.File("Schedule.xml"), "old");
    PumpedClient client = Connect();
    for (const char* command : {"SETEV", "SETSCH", "setev now"}) {
        client.SendLine(command);
        EXPECT_EQ(client.ReadLine(), "500 Not logged") << command;
        Sync(client);  // what follows is read as a command, not as a file
    }
    EXPECT_EQ(ReadFile(home.File("Events.xml")), "old");
    EXPECT_EQ(ReadFile(home.File("Schedule.xml")), "old");
    // No backup was made.
    EXPECT_FALSE(fs::exists(home.File("Events.bak")));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CommandServerFilesTest, AFileThatCannotBeSavedEndsTheConnectionAndKeepsTheOldOne) {
    Start("secret");
    WriteFile(home.File("Events.xml"), "old");
    fs::create_directory(home.File("Events.bak"));  // a backup that cannot be deleted
    WriteFile(home.File("Events.bak") + "/keep", "x");
    PumpedClient client = ConnectLoggedIn();
    client.SendLine("SETEV");
    EXPECT_EQ(client.ReadLine(), "200 Ready to Load File Events...");
    client.Send(Framed("new"));
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(ReadFile(home.File("Events.xml")), "old");
    // No partly written file with the .part suffix is left beside the original.
    EXPECT_FALSE(fs::exists(home.File("Events.xml.part")));
    EXPECT_TRUE(host.calls.empty());
    ASSERT_EQ(host.log.errors.size(), 1u);
    EXPECT_TRUE(host.log.errors[0].starts_with("Error CMDServerTIdCommandSETEVCommand: "))
        << host.log.errors[0];
}

}  // namespace
}  // namespace qv
