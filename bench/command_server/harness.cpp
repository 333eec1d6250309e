// Runs the command server alone, with a stand-in for the service, for the benchmark:
//   command_server_harness --tcp-port P --udp-port P [--password TEXT] [--home DIR]
// Prints "ready TCP UDP" once listening and serves until SIGTERM or SIGINT.

#include "service/command_server/command_server.h"
#include "service/command_server/command_server_host.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

namespace {

class QuietLog final : public qv::LogSink {
  public:
    void Error(std::string_view message) override { std::cerr << message << "\n"; }
    void Info(std::string_view) override {}
    bool Debug() const override { return false; }
};

// The service's answers as they look while a UPS is polled and no countdown runs.
class BenchHost final : public qv::CommandServerHost {
  public:
    BenchHost(std::string password, std::string home)
        : m_password(std::move(password)), m_home(std::move(home)) {}
    std::string_view LastReply() const override {
        return "(229.0 229.0 229.0 012 50.0 13.5 25.0 00001001";
    }
    std::string_view InfoText() const override { return "#QUORVANE BENCH  1.0\r"; }
    int CountdownTicks() const override { return 0; }
    int ClientsTicks() const override { return 0; }
    bool ClientsShutdownDue() const override { return false; }
    int ServerShutdownMinutes() const override { return 3; }
    int ClientsShutdownMinutes() const override { return 1; }
    void StartCountdown(int, int) override {}
    void StopCountdown() override {}
    void EventsRuner(int) override {}
    void SendCommand(std::string_view) override {}
    void ALoadEvents() override {}
    void ALoadScheduler() override {}
    std::string ProgramPath() const override { return m_home + "/"; }
    std::string ServerPassword() const override { return m_password; }
    qv::LogSink& Log() override { return m_log; }

  private:
    std::string m_password;
    std::string m_home;
    QuietLog m_log;
};

}  // namespace

int main(int argc, char** argv) {
    int tcpPort = -1;
    int udpPort = -1;
    std::string password;
    std::string home = ".";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        if (arg == "--tcp-port")
            tcpPort = std::atoi(argv[i + 1]);
        else if (arg == "--udp-port")
            udpPort = std::atoi(argv[i + 1]);
        else if (arg == "--password")
            password = argv[i + 1];
        else if (arg == "--home")
            home = argv[i + 1];
    }
    if (tcpPort < 0 || udpPort < 0) {
        std::cerr << "usage: command_server_harness --tcp-port P --udp-port P "
                     "[--password TEXT] [--home DIR]\n";
        return 2;
    }
    asio::io_context io;
    BenchHost host(password, home);
    // Room for the benchmark's idle connections beside its load clients.
    qv::CommandServerLimits limits;
    limits.maxConnections = 1200;
    // Every client of the benchmark comes from the one loopback address.
    qv::NetworkGuard::Policy policy;
    policy.slots.perAddress = limits.maxConnections;
    qv::NetworkGuard guard(host.Log(), policy);
    qv::CommandServer server(io, host, guard, limits);
    if (std::string error = server.StartServers(tcpPort, udpPort, {asio::ip::address_v6::any()});
        !error.empty()) {
        std::cerr << "command_server_harness: " << error << "\n";
        return 1;
    }
    asio::signal_set signals(io, SIGTERM, SIGINT);
    signals.async_wait([&](const std::error_code&, int) {
        server.StopServers();
        io.stop();
    });
    std::printf("ready %u %u\n", static_cast<unsigned>(server.TcpPort()),
                static_cast<unsigned>(server.UdpPort()));
    std::fflush(stdout);
    io.run();
    return 0;
}
