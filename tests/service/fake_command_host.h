/*
 * Stands in for the service behind the command server. Each getter returns a public field the test
 * sets beforehand, and each action appends one text line naming the call and its arguments to
 * calls. log keeps what the server writes, so tests compare both with expected vectors.
 */
#pragma once

#include "service/command_server/command_server_host.h"
#include "support/recording_sinks.h"

#include <string>
#include <vector>

namespace qv::test {

// The service as the command server sees it: values the test sets, and a record of the calls.
class FakeCommandHost final : public CommandServerHost {
  public:
    std::string_view LastReply() const override { return lastReply; }
    std::string_view InfoText() const override { return infoText; }
    int CountdownTicks() const override { return countdownTicks; }
    int ClientsTicks() const override { return clientsTicks; }
    bool ClientsShutdownDue() const override { return clientsShutdownDue; }
    int ServerShutdownMinutes() const override { return serverMinutes; }
    int ClientsShutdownMinutes() const override { return clientsMinutes; }
    void StartCountdown(int server, int clients) override {
        calls.push_back("StartCountdown " + std::to_string(server) + " " + std::to_string(clients));
    }
    void StopCountdown() override { calls.push_back("StopCountdown"); }
    void EventsRuner(int eventId) override {
        calls.push_back("EventsRuner " + std::to_string(eventId));
    }
    void SendCommand(std::string_view text) override {
        calls.push_back("SendCommand " + std::string(text));
    }
    void ALoadEvents() override { calls.push_back("ALoadEvents"); }
    void ALoadScheduler() override { calls.push_back("ALoadScheduler"); }
    std::string ProgramPath() const override { return programPath; }
    std::string ServerPassword() const override { return password; }
    LogSink& Log() override { return log; }

    // DATA returns this text unchanged; tests only match it exactly.
    std::string lastReply = "(229.0 229.0 229.0 012 50.0 13.5 25.0 00001001";
    std::string infoText;
    // CANCEL treats a value above zero as a running countdown; 0 means none.
    int countdownTicks = 0;
    int clientsTicks = 0;
    bool clientsShutdownDue = false;
    // DOWN reads these defaults back as 3 server and 1 clients minutes.
    int serverMinutes = 3;
    int clientsMinutes = 1;
    std::string programPath;
    std::string password;
    RecordingLog log{true};
    std::vector<std::string> calls;
};

}  // namespace qv::test
