#pragma once

#include "command_server_fixture.h"
#include "service/nut_server/nut_server.h"
#include "service/nut_server/nut_server_host.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// The service as the server for Network UPS Tools' clients sees it: a UPS on mains that the
// test may change, and a record of the calls.
class FakeNutHost final : public NutServerHost {
  public:
    std::optional<NutUpsView> UpsNow() const override {
        if (stale)
            return std::nullopt;
        return NutUpsView{reply, info, {}, {}, countdownTicks, clientsDue};
    }
    int CountdownTicks() const override { return countdownTicks; }
    void StartNetworkShutdown() override { calls.push_back("StartNetworkShutdown"); }
    void StopCountdown() override { calls.push_back("StopCountdown"); }
    void SendCommand(std::string_view text) override {
        calls.push_back("SendCommand " + std::string(text));
    }
    LogSink& Log() override { return log; }

    std::string reply = "229.0 140.0 230.0 025 50.0 13.5 35.0 00000001";
    std::string info = " MAKER CO\rSMART 1000\rV1.0";
    bool stale = false;
    int countdownTicks = 0;
    bool clientsDue = false;
    RecordingLog log{true};
    std::vector<std::string> calls;
};

// The NUT server beside the command server, on the test's thread and one guard, as the service
// runs them.
class NutServerFixture : public CommandServerFixture {
  protected:
    static inline const NutIdentity kIdentity{"ups", "Rack UPS", "monitor", "s3cret"};

    void StartNut(const NutIdentity& identity = kIdentity) {
        nut.SetIdentity(identity);
        ASSERT_EQ(nut.Start(0, kLoopback), "");
        ASSERT_NE(nut.Port(), 0);
    }

    PumpedClient NutClient(const char* from = "127.0.0.1") {
        PumpedClient client(nut.Port(), Pumper(), from);
        EXPECT_TRUE(client.Connected());
        return client;
    }
    // The first reply line to `request`.
    std::string Ask(PumpedClient& client, const std::string& request) {
        client.Send(request + "\n");
        return client.ReadLine("\n").value_or("<connection ended>");
    }
    // Every line of a list, BEGIN and END included.
    std::vector<std::string> AskList(PumpedClient& client, const std::string& request) {
        client.Send(request + "\n");
        std::vector<std::string> lines;
        while (auto line = client.ReadLine("\n")) {
            lines.push_back(*line);
            if (line->starts_with("END LIST") || line->starts_with("ERR"))
                break;
        }
        return lines;
    }
    // Gives the configured user's name and password.
    void Identify(PumpedClient& client, const NutIdentity& identity = kIdentity) {
        EXPECT_EQ(Ask(client, "USERNAME " + identity.user), "OK");
        EXPECT_EQ(Ask(client, "PASSWORD " + identity.password), "OK");
    }
    // A client logged in to the UPS, as upsmon logs in.
    PumpedClient LoggedInClient(const char* from = "127.0.0.1") {
        PumpedClient client = NutClient(from);
        Identify(client);
        EXPECT_EQ(Ask(client, "LOGIN ups"), "OK");
        return client;
    }

    FakeNutHost nutHost;
    NutServer nut{io, nutHost, guard};
};

}  // namespace qv::test
