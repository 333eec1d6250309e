/*
 * Drives one end-to-end run: a simulator at the fixture's time scale, settings written through
 * qvctl, the service process started with the same scale behind an optional launcher, and qvctl
 * calls against the same home directory. Start launches the simulator before writing the settings,
 * since those settings name its port, and starts the service last. Tests synchronize through the
 * log and through the simulator's count of status polls. The destructor sends SIGTERM to the
 * service and waits up to five seconds.
 */
#include "e2e/service_fixture.h"

#include "shared/text.h"

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace qv::test {

using namespace std::chrono_literals;

ServiceFixture::ServiceFixture(int timeScale) : m_scale(timeScale) {}

ServiceFixture::~ServiceFixture() {
    if (m_service) {
        m_service->Signal(SIGTERM);
        m_service->Wait(5s);
    }
}

void ServiceFixture::StartSimulator() {
    m_simulator = std::make_unique<UpsSimulatorProcess>(
        std::vector<std::string>{"--speed", std::to_string(m_scale)});
    if (!m_simulator->Ready())
        throw std::runtime_error("qvupssim did not start");
    m_sim = std::make_unique<UpsSimulatorControl>(m_simulator->ControlSocket());
}

void ServiceFixture::StartHidSimulator(const std::string& descriptorFile, const std::string& ids) {
    m_simulator = std::make_unique<UpsSimulatorProcess>(
        std::vector<std::string>{"--speed", std::to_string(m_scale), "--ids", ids}, descriptorFile);
    if (!m_simulator->Ready())
        throw std::runtime_error("qvupssim did not start: " + m_simulator->Log());
    m_sim = std::make_unique<UpsSimulatorControl>(m_simulator->ControlSocket());
}

void ServiceFixture::WriteSettings(const SettingList& settings) {
    for (const auto& [name, value] : settings) {
        std::vector<std::string> args{"settings", "set", name};
        // rfind from position 0 is a starts-with test: "dword:5" becomes "settings set NAME 5
        // --dword", and any other value is passed as text.
        if (value.rfind("dword:", 0) == 0) {
            args.push_back(value.substr(6));
            args.push_back("--dword");
        } else {
            args.push_back(value);
        }
        auto result = Qvctl(args);
        // The first refused setting throws, and the ones after it are never written.
        if (result.exitCode != 0)
            throw std::runtime_error("qvctl failed: " + result.err);
    }
}

void ServiceFixture::StartService() {
    std::vector<std::string> argv = m_launcher;
    argv.insert(argv.end(), {BuiltProgram("src/service/QVManager"), "--home", m_home.Path(),
                             "--time-scale", std::to_string(m_scale)});
    // --start-time is passed only when a test has set a clock start.
    if (!m_clockStart.empty()) {
        argv.push_back("--start-time");
        argv.push_back(m_clockStart);
    }
    m_service = std::make_unique<BackgroundProcess>(argv, m_home.File("service.out"),
                                                    m_home.File("service.err"));
}

void ServiceFixture::Start(const SettingList& settings) {
    StartSimulator();
    // A test's own settings are written after these defaults, so an entry with the same name is
    // the last one set.
    SettingList all{{"Port", PortPath()}, {"Debug", "dword:1"}, {"Power Control", "dry-run"}};
    all.insert(all.end(), settings.begin(), settings.end());
    WriteSettings(all);
    StartService();
}

ProcessResult ServiceFixture::Qvctl(const std::vector<std::string>& args) {
    // The launcher words, if any, come before the program so qvctl can run under another account.
    std::vector<std::string> argv = m_qvctlLauncher;
    argv.insert(argv.end(), {BuiltProgram("src/tools/qvctl/qvctl"), "--home", m_home.Path()});
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

bool ServiceFixture::WaitForLog(const std::string& text, std::chrono::milliseconds limit) {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, limit);
}

size_t ServiceFixture::CountInLog(const std::string& text) const {
    std::string log = Log();
    size_t count = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" in
    // "aaa" counts 2.
    for (auto pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1))
        ++count;
    return count;
}

bool ServiceFixture::WaitForPolls(size_t count, std::chrono::milliseconds limit) {
    auto polls = [&] {
        auto received = m_sim->Received();
        return static_cast<size_t>(std::count(received.begin(), received.end(), "Q1\\r"));
    };
    // Only polls after the call count: with 12 already seen and count 40, it waits until 52 have
    // been received.
    const size_t seen = polls();
    return WaitFor([&] { return polls() >= seen + count; }, limit);
}

namespace {

constexpr std::string_view kListening = "Command server listening on TCP port ";
constexpr std::string_view kNutListening = "NUT server listening on TCP port ";

// The port after `label` in the last line of `log` that begins with `listening`; 0 without one.
int ListeningPort(const std::string& log, std::string_view label,
                  std::string_view listening = kListening) {
    // rfind takes the last such line, so after a restart the newest port is read.
    size_t line = log.rfind(listening);
    if (line == std::string::npos)
        return 0;
    size_t start = log.find(label, line);
    if (start == std::string::npos)
        return 0;
    start += label.size();
    size_t end = log.find_first_not_of("0123456789", start);
    // Reads only the digits right after the label; no digits or a failed parse gives 0.
    return ParseInt(log.substr(start, end - start)).value_or(0);
}

}  // namespace

int ServiceFixture::TcpPort(std::chrono::milliseconds limit) {
    // The wait's result is ignored; if the line never appears, ListeningPort finds nothing and
    // returns 0.
    WaitForLog(std::string(kListening), limit);
    return ListeningPort(Log(), kListening);
}

int ServiceFixture::UdpPort(std::chrono::milliseconds limit) {
    WaitForLog(std::string(kListening), limit);
    // The UDP port is read from the same listening line, after its ", UDP port " label.
    return ListeningPort(Log(), ", UDP port ");
}

int ServiceFixture::NutPort(std::chrono::milliseconds limit) {
    WaitForLog(std::string(kNutListening), limit);
    return ListeningPort(Log(), kNutListening, kNutListening);
}

}  // namespace qv::test
