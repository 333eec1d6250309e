#include "e2e/service_fixture.h"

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
        if (value.rfind("dword:", 0) == 0) {
            args.push_back(value.substr(6));
            args.push_back("--dword");
        } else {
            args.push_back(value);
        }
        auto result = Qvctl(args);
        if (result.exitCode != 0)
            throw std::runtime_error("qvctl failed: " + result.err);
    }
}

void ServiceFixture::StartService() {
    m_service = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{BuiltProgram("src/service/QVManager"), "--home", m_home.Path(),
                                 "--time-scale", std::to_string(m_scale)},
        m_home.File("service.out"), m_home.File("service.err"));
}

void ServiceFixture::Start(const SettingList& settings) {
    StartSimulator();
    SettingList all{{"Port", PortPath()}, {"Debug", "dword:1"}, {"Power Control", "dry-run"}};
    all.insert(all.end(), settings.begin(), settings.end());
    WriteSettings(all);
    StartService();
}

ProcessResult ServiceFixture::Qvctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{BuiltProgram("src/tools/qvctl/qvctl"), "--home", m_home.Path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

bool ServiceFixture::WaitForLog(const std::string& text, std::chrono::milliseconds limit) {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, limit);
}

size_t ServiceFixture::CountInLog(const std::string& text) const {
    std::string log = Log();
    size_t count = 0;
    for (auto pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1))
        ++count;
    return count;
}

}  // namespace qv::test
