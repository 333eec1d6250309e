// kill -9 of a program in the middle of writing a file: qvctl changing a setting or an event,
// the service adding its own settings at start, the service installing an events file a client
// uploads. Whenever the writer dies, the file on disk is the old or the new version, byte for
// byte; what a kill leaves beside it never takes its place and does not pile up.
#include "e2e/peer_process.h"
#include "platform/paths.h"
#include "shared/events_collection.h"
#include "support/line_client.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <thread>

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Versions = std::vector<std::string>;

std::chrono::microseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

// Polls every millisecond (a write lasts a few) until `done`; how long that took, or nothing.
template <typename Done>
std::optional<std::chrono::microseconds> TimeUntil(Done done, std::chrono::seconds limit = 30s) {
    auto start = Clock::now();
    while (!done()) {
        if (Clock::now() - start > limit)
            return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
    return Since(start);
}

void Kill(BackgroundProcess& process) {
    process.Signal(SIGKILL);
    process.Wait(30s);
}

// When a writer is killed: a time after its start, or the moment its temporary file shows.
struct KillMoment {
    std::chrono::microseconds after{};
    bool atTemporary = false;
};

// A letter text of `size` bytes that differs with `seed`, to make files large enough that
// writing them takes a while.
std::string Filler(size_t size, int seed) {
    std::string text(size, 'a');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed)) % 26);
    return text;
}

// An events file of every event with a long message; `round` shows in each of them.
std::string EventsDocument(int round) {
    TEventsCollection events;
    for (int id = 1; id <= 21; ++id) {
        auto& item = events.Add();
        item.EventID = id;
        item.Enable1 = true;
        item.Email = "ops@example.org";
        item.Message1 = "round " + std::to_string(round) + " " + Filler(40000, round + id);
    }
    return events.SaveToText();
}

// One kind of writer that the test kills again and again in the same home.
class KilledWriter {
  public:
    virtual ~KilledWriter() {
        // A killed service leaves its board behind.
        ::shm_unlink(PathsForHome(m_home.Path()).boardName.c_str());
    }
    // The file whose versions are checked, in the home.
    virtual std::string FileName() const = 0;
    // Other files of the home that hold the name and belong there.
    virtual Versions Companions() const { return {}; }
    // Sets up the home and times one uninterrupted write: ReplacedAfter.
    virtual void Prepare() = 0;
    // Puts the file the next write starts from in place.
    virtual void StartRound() {}
    // Starts write number `round` and kills the writer at `moment`.
    virtual void WriteAndKill(int round, KillMoment moment) = 0;
    // The versions the file may hold after the kill, given the one before it.
    virtual Versions Allowed(int round, const std::string& before) = 0;
    // One write that runs to its end.
    virtual void WriteToEnd(int round) = 0;

    std::string Read() const { return ReadFile(m_home.File(FileName())); }
    // The file's inode, which a replacement changes; 0 when there is no file.
    ino_t Inode() const {
        struct stat st {};
        return ::stat(m_home.File(FileName()).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // How long after its start a write replaced the file.
    std::chrono::microseconds ReplacedAfter() const { return m_replacedAfter; }
    // Entries of the home that carry the file's name but are neither it nor a companion: what
    // interrupted writes left.
    Versions Leftovers() const {
        Versions names;
        Versions expected = Companions();
        expected.push_back(FileName());
        for (const auto& entry : std::filesystem::directory_iterator(m_home.Path())) {
            std::string name = entry.path().filename().string();
            if (name.find(FileName()) != std::string::npos &&
                std::find(expected.begin(), expected.end(), name) == expected.end()) {
                names.push_back(name);
            }
        }
        return names;
    }

  protected:
    ProcessResult Qvctl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{BuiltProgram("src/tools/qvctl/qvctl"), "--home",
                                      m_home.Path()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv);
    }
    void SetSettings(const std::vector<std::vector<std::string>>& settings) const {
        for (const auto& setting : settings) {
            std::vector<std::string> args{"settings", "set"};
            args.insert(args.end(), setting.begin(), setting.end());
            auto result = Qvctl(args);
            ASSERT_EQ(result.exitCode, 0) << result.err;
        }
    }
    std::unique_ptr<BackgroundProcess> StartService() const {
        return std::make_unique<BackgroundProcess>(
            std::vector<std::string>{BuiltProgram("src/service/QVManager"), "--home", m_home.Path(),
                                     "--time-scale", "10"},
            m_home.File("service.out"), m_home.File("service.err"));
    }
    std::string Log() const { return ReadFile(m_home.File("QVM.log")); }
    // Waits for `moment` and kills `writer`. A temporary file that lay there before the write
    // started (`before`) does not count; when no new one shows, the kill comes as soon as the
    // file has been replaced.
    void KillAt(BackgroundProcess& writer, KillMoment moment, const Versions& before) const {
        if (moment.atTemporary) {
            const ino_t first = Inode();
            auto fresh = [&] {
                for (const auto& name : Leftovers()) {
                    if (std::find(before.begin(), before.end(), name) == before.end())
                        return true;
                }
                return false;
            };
            // The write lasts a few milliseconds: polled with the shortest pause.
            auto deadline = Clock::now() + 30s;
            while (!fresh() && Inode() == first && writer.Running() && Clock::now() < deadline)
                std::this_thread::sleep_for(100us);
        } else {
            std::this_thread::sleep_for(moment.after);
        }
        Kill(writer);
    }

    TempDir m_home;
    std::chrono::microseconds m_replacedAfter{};
};

// qvctl changing one value per round in a large file, killed at any moment of its run.
class QvctlWriter : public KilledWriter {
  public:
    using Command = std::function<std::vector<std::string>(int round)>;
    QvctlWriter(std::string file, std::string firstVersion, Command command)
        : m_file(std::move(file)),
          m_first(std::move(firstVersion)),
          m_command(std::move(command)) {}

    std::string FileName() const override { return m_file; }
    void Prepare() override {
        WriteFile(m_home.File(m_file), m_first);
        BackgroundProcess writer(Argv(0));
        auto replaced = TimeUntil([&] { return Read() != m_first || !writer.Running(); });
        ASSERT_TRUE(replaced);
        EXPECT_EQ(writer.Wait(30s), 0);
        ASSERT_NE(Read(), m_first);
        m_replacedAfter = *replaced;
    }
    void WriteAndKill(int round, KillMoment moment) override {
        Versions before = Leftovers();
        BackgroundProcess writer(Argv(round));
        KillAt(writer, moment, before);
    }
    // The same change run to its end makes the new version (a change already made is written
    // again byte for byte).
    Versions Allowed(int round, const std::string& before) override {
        RunToEnd(round);
        EXPECT_NE(Read(), before) << "round " << round << " changed nothing";
        return {before, Read()};
    }
    void WriteToEnd(int round) override { RunToEnd(round); }

  private:
    std::vector<std::string> Argv(int round) const {
        std::vector<std::string> argv{BuiltProgram("src/tools/qvctl/qvctl"), "--home",
                                      m_home.Path()};
        auto args = m_command(round);
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    void RunToEnd(int round) const {
        auto result = RunProcess(Argv(round));
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }

    std::string m_file;
    std::string m_first;
    Command m_command;
};

std::string LargeSettingsFile() {
    std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n";
    for (int i = 0; i < 200; ++i)
        text += "\"Note " + std::to_string(i) + "\"=\"" + Filler(4000, i) + "\"\n";
    return text;
}

std::unique_ptr<KilledWriter> QvctlSettingsSet() {
    return std::make_unique<QvctlWriter>("settings.reg", LargeSettingsFile(), [](int round) {
        return std::vector<std::string>{"settings", "set", "Note " + std::to_string(round % 200),
                                        "round " + std::to_string(round)};
    });
}

std::unique_ptr<KilledWriter> QvctlEventsSet() {
    return std::make_unique<QvctlWriter>("Events.xml", EventsDocument(0), [](int round) {
        return std::vector<std::string>{"events", "set", std::to_string(round % 21 + 1),
                                        "Message1=round " + std::to_string(round)};
    });
}

// The service adds "LogFile" and "Programm Path" to a settings file that lacks them as it
// starts, and is killed at a moment around those writes.
class ServiceSettingsWriter : public KilledWriter {
  public:
    std::string FileName() const override { return "settings.reg"; }
    void Prepare() override {
        ASSERT_NO_FATAL_FAILURE(SetSettings({{"Port", m_home.File("no-ups")},
                                             {"Debug", "1", "--dword"},
                                             {"Power Control", "dry-run"},
                                             {"Comment", Filler(50000, 1)}}));
        m_first = Read();

        auto service = StartService();
        auto firstWrite = TimeUntil([&] { return Read() != m_first; });
        bool complete = WaitFor([&] { return Complete(Read()); }, 30s);
        ASSERT_TRUE(firstWrite && complete) << "the service did not add its settings";
        m_replacedAfter = *firstWrite;
        service->Signal(SIGTERM);
        service->Wait(30s);
        std::string written = Read();

        // Every order in which the two values can be added.
        std::string logFile = Qvctl({"settings", "get", "LogFile"}).out;
        std::string programPath = Qvctl({"settings", "get", "Programm Path"}).out;
        ASSERT_FALSE(logFile.empty() || programPath.empty());
        logFile.pop_back();  // the line feed
        programPath.pop_back();
        m_versions = {m_first};
        const std::pair<std::string, std::string> orders[] = {{"LogFile", "Programm Path"},
                                                              {"Programm Path", "LogFile"}};
        for (const auto& order : orders) {
            WriteFile(m_home.File(FileName()), m_first);
            auto valueOf = [&](const std::string& name) {
                return name == "LogFile" ? logFile : programPath;
            };
            ASSERT_NO_FATAL_FAILURE(SetSettings({{order.first, valueOf(order.first)}}));
            m_versions.push_back(Read());
            ASSERT_NO_FATAL_FAILURE(SetSettings({{order.second, valueOf(order.second)}}));
            m_versions.push_back(Read());
        }
        EXPECT_TRUE(Complete(written)) << written;
    }
    void StartRound() override { WriteFile(m_home.File(FileName()), m_first); }
    void WriteAndKill(int, KillMoment moment) override {
        Versions before = Leftovers();
        auto service = StartService();
        KillAt(*service, moment, before);
    }
    Versions Allowed(int, const std::string&) override { return m_versions; }
    void WriteToEnd(int) override {
        WriteFile(m_home.File(FileName()), m_first);
        auto service = StartService();
        EXPECT_TRUE(WaitFor([&] { return Complete(Read()); }, 30s));
        service->Signal(SIGTERM);
        service->Wait(30s);
    }

  private:
    // The file holds both values, in either order.
    bool Complete(const std::string& text) const {
        return m_versions.size() == 5 ? text == m_versions[2] || text == m_versions[4]
                                      : text.find("\"LogFile\"") != std::string::npos &&
                                            text.find("\"Programm Path\"") != std::string::npos;
    }

    std::string m_first;
    Versions m_versions;  // the first, then each order's two steps
};

// A client uploads a new events file with SETEV; the service is killed during the transfer or
// while it installs the file.
class UploadWriter : public KilledWriter {
  public:
    std::string FileName() const override { return "Events.xml"; }
    Versions Companions() const override { return {"Events.bak"}; }
    void Prepare() override {
        ASSERT_NO_FATAL_FAILURE(
            SetSettings({{"Port", m_home.File("no-ups")},
                         {"Debug", "1", "--dword"},
                         {"Power Control", "dry-run"},
                         {"As Server", "1", "--dword"},
                         {"Communication Port", std::to_string(m_port.Number()), "--dword"},
                         {"UDP Port", "0", "--dword"},
                         {"ServerPassword", "secret"}}));
        WriteFile(m_home.File(FileName()), EventsDocument(0));

        auto service = StartService();
        auto client = ReadyForUpload();
        ASSERT_TRUE(client);
        size_t saved = Saves();
        auto start = Clock::now();
        client->SendBytes(Framed(-1));
        ASSERT_TRUE(WaitFor([&] { return Saves() > saved; }, 30s)) << "the upload was not saved";
        // The log line comes after the file is in place, up to a poll later.
        m_replacedAfter = Since(start);
        EXPECT_EQ(Read(), EventsDocument(-1));
        service->Signal(SIGTERM);
        service->Wait(30s);
    }
    // The kill falls during the transfer or during the installation of the file.
    void WriteAndKill(int round, KillMoment moment) override {
        auto service = StartService();
        auto client = ReadyForUpload();
        ASSERT_TRUE(client);
        Versions before = Leftovers();
        std::thread sender([&client, framed = Framed(round)] { client->SendBytes(framed); });
        KillAt(*service, moment, before);
        sender.join();
    }
    Versions Allowed(int round, const std::string& before) override {
        return {before, EventsDocument(round)};
    }
    void WriteToEnd(int round) override {
        auto service = StartService();
        auto client = ReadyForUpload();
        ASSERT_TRUE(client);
        size_t saved = Saves();
        client->SendBytes(Framed(round));
        EXPECT_TRUE(WaitFor([&] { return Saves() > saved; }, 30s));
        EXPECT_EQ(Read(), EventsDocument(round));
        service->Signal(SIGTERM);
        service->Wait(30s);
    }

  private:
    static std::string Framed(int round) {
        std::string document = EventsDocument(round);
        return LengthPrefix(static_cast<int32_t>(document.size())) + document;
    }
    size_t Saves() const {
        std::string log = Log();
        size_t count = 0;
        for (auto at = log.find("Saved Events to File: "); at != std::string::npos;
             at = log.find("Saved Events to File: ", at + 1)) {
            ++count;
        }
        return count;
    }
    // A client logged in to a service that has just been started, its SETEV accepted.
    std::unique_ptr<LineClient> ReadyForUpload() const {
        std::unique_ptr<LineClient> client;
        bool connected = WaitFor(
            [&] {
                client = std::make_unique<LineClient>(m_port.Number());
                return client->Connected();
            },
            30s);
        if (!connected || client->ReadLine(10s) != "200 Welcome to Server UPS ")
            return nullptr;
        client->Send("LOGIN secret");
        if (client->ReadLine(10s) != "200 OK")
            return nullptr;
        client->Send("SETEV");
        if (client->ReadLine(10s) != "200 Ready to Load File Events...")
            return nullptr;
        return client;
    }

    // Each start of the service binds it again.
    peers::ReservedPort m_port;
};

struct KillCase {
    const char* name;
    const char* fault;
    const char* mustHappen;
    const char* mustNotBeLost;
    std::unique_ptr<KilledWriter> (*writer)();
    int rounds;
};

const KillCase kKillCases[] = {
    {"QvctlSettingsSet", "qvctl settings set killed at any moment",
     "every later qvctl settings set works and clears what the kills left",
     "settings.reg whole: the old or the new version", QvctlSettingsSet, 32},
    {"QvctlEventsSet", "qvctl events set killed at any moment",
     "every later qvctl events set works and clears what the kills left",
     "Events.xml whole: the old or the new version", QvctlEventsSet, 40},
    {"ServiceSettingsWrite", "the service killed while it adds LogFile and Programm Path",
     "the next start adds them", "settings.reg whole: the first file or one with a value added",
     [] { return std::unique_ptr<KilledWriter>(std::make_unique<ServiceSettingsWriter>()); }, 30},
    {"ServiceDuringSetev", "the service killed during a SETEV transfer or while it installs it",
     "the next start takes a new upload", "Events.xml whole: the old or the uploaded version",
     [] { return std::unique_ptr<KilledWriter>(std::make_unique<UploadWriter>()); }, 24},
};

void PrintTo(const KillCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(FaultKill, TheFileIsAlwaysTheOldOrTheNewVersionWhole) {
    const KillCase& c = GetParam();
    SCOPED_TRACE(std::string(c.fault) + " -> " + c.mustHappen + "; kept: " + c.mustNotBeLost);
    auto writer = c.writer();
    ASSERT_NO_FATAL_FAILURE(writer->Prepare());
    // A fixed seed, so that a run is repeated exactly; the moments still vary with the
    // machine's timing, which the outcomes allow for.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> spread(95, 105);

    // The kill moment follows the outcomes, later after a kill that came before the file was
    // replaced and earlier after one that came after it, so that the kills gather around the
    // write; each is spread by up to 5 % around it.
    std::chrono::microseconds aim = writer->ReplacedAfter();
    int kept = 0;
    int midWrite = 0;  // kills that left a temporary file
    int replaced = 0;
    for (int round = 1; round <= c.rounds; ++round) {
        writer->StartRound();
        std::string before = writer->Read();
        // Every other kill waits for the write itself: its temporary file showing.
        KillMoment moment{aim * spread(random) / 100, round % 2 == 0};
        ASSERT_NO_FATAL_FAILURE(writer->WriteAndKill(round, moment));
        std::string after = writer->Read();
        midWrite += !writer->Leftovers().empty();
        Versions allowed = writer->Allowed(round, before);
        ASSERT_NE(std::find(allowed.begin(), allowed.end(), after), allowed.end())
            << "round " << round << ": " << after.size() << " bytes that are no version";
        (after == before ? kept : replaced) += 1;
        if (!moment.atTemporary)
            aim = after == before ? aim * 21 / 20 : aim * 19 / 20;
        // The latest kill may have left one temporary file; older ones are gone.
        ASSERT_LE(writer->Leftovers().size(), 1u)
            << "round " << round << ": " << ::testing::PrintToString(writer->Leftovers());
    }
    std::cout << c.name << ": " << kept << " kills kept the old version, " << replaced
              << " left the new one, " << midWrite << " fell in the middle of a write\n";

    ASSERT_NO_FATAL_FAILURE(writer->WriteToEnd(c.rounds + 1));
    EXPECT_EQ(writer->Leftovers(), Versions{});
}

INSTANTIATE_TEST_SUITE_P(Writers, FaultKill, ::testing::ValuesIn(kKillCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qv::test
