#pragma once

#include "e2e/upssim_harness.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// qvupssim on a pseudo-terminal and QVManager in a temporary home pointed at it, both with
// their timers shortened by the same factor.
class ServiceFixture {
  public:
    // Settings written before the start: name, value; a value starting with "dword:" is a number.
    using SettingList = std::vector<std::pair<std::string, std::string>>;

    explicit ServiceFixture(int timeScale = 10);
    ~ServiceFixture();

    // The service's clock starts at this local date and time ("2027-01-08 21:59:58").
    void SetClockStart(const std::string& moment) { m_clockStart = moment; }
    // The service is started through this command, its own command line following.
    void SetLauncher(std::vector<std::string> launcher) { m_launcher = std::move(launcher); }
    // Likewise qvctl, as Qvctl and WriteSettings run it.
    void SetQvctlLauncher(std::vector<std::string> launcher) {
        m_qvctlLauncher = std::move(launcher);
    }

    void StartSimulator();
    // The simulator as a HID Power Device with this descriptor file and ids ("0764:0501").
    void StartHidSimulator(const std::string& descriptorFile, const std::string& ids);
    void WriteSettings(const SettingList& settings);
    void StartService();
    // Both, with Debug on and the port set; extra settings as given.
    void Start(const SettingList& settings = {});

    // Runs qvctl with the home's --home; its standard output.
    ProcessResult Qvctl(const std::vector<std::string>& args);

    std::string Log() const { return ReadFile(m_home.File("QVM.log")); }
    std::string File(const std::string& name) const { return ReadFile(m_home.File(name)); }
    // Waits until the log holds `text`.
    bool WaitForLog(const std::string& text,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));
    // How often `text` occurs in the log.
    size_t CountInLog(const std::string& text) const;
    // Waits until the service has polled the UPS `count` more times: the measure of its own
    // time for checks that something did not happen.
    bool WaitForPolls(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The ports the command server and the UDP echo took, as the service last logged them:
    // the tests give it port 0, so that no other program can take a port picked for it before
    // it binds. 0 when it has not said within `limit`.
    int TcpPort(std::chrono::milliseconds limit = std::chrono::seconds(10));
    int UdpPort(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The port of the server for Network UPS Tools' clients, likewise.
    int NutPort(std::chrono::milliseconds limit = std::chrono::seconds(10));

    UpsSimulatorControl& Sim() { return *m_sim; }
    // The simulator's command log, each line stamped to the millisecond.
    std::string SimLog() const { return m_simulator->Log(); }
    BackgroundProcess& Service() { return *m_service; }
    const TempDir& Home() const { return m_home; }
    std::string PortPath() const { return m_simulator->Link(); }
    int TimeScale() const { return m_scale; }

  private:
    int m_scale;
    std::string m_clockStart;
    std::vector<std::string> m_launcher;
    std::vector<std::string> m_qvctlLauncher;
    TempDir m_home;
    std::unique_ptr<UpsSimulatorProcess> m_simulator;
    std::unique_ptr<UpsSimulatorControl> m_sim;
    std::unique_ptr<BackgroundProcess> m_service;
};

}  // namespace qv::test
