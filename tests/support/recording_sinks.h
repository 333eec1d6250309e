/*
 * Records what the code under test hands to its event, command, data and log outputs, in public
 * vectors that tests read afterwards.
 */
#pragma once

#include "platform/log_sink.h"
#include "shared/data_publisher.h"
#include "shared/event_sink.h"
#include "shared/ups_commands.h"

#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// Fakes that record what the code under test hands to its outputs.

class RecordingEvents final : public EventSink {
  public:
    void EventsRuner(int eventId) override { raised.push_back(eventId); }
    std::vector<int> raised;
};

class RecordingUps final : public UpsCommands {
  public:
    void SendCommand(std::string_view text, std::function<void()> done) override {
        sent.emplace_back(text);
        // `done` runs at once, before SendCommand returns, so the caller sees each command
        // completed synchronously.
        if (done)
            done();
    }
    std::vector<std::string> sent;
};

class RecordingPublisher final : public DataPublisher {
  public:
    void PublishData(std::string_view name, std::string_view text) override {
        // Each post is kept as a (name, text) pair in call order.
        posts.emplace_back(std::string(name), std::string(text));
    }
    std::vector<std::pair<std::string, std::string>> posts;
};

class RecordingLog final : public LogSink {
  public:
    explicit RecordingLog(bool debugOn = true) : debug(debugOn) {}
    void Error(std::string_view message) override { errors.emplace_back(message); }
    // Info lines are kept only while `debug` is on, which Debug() also reports; errors are always
    // kept.
    void Info(std::string_view message) override {
        if (debug)
            infos.emplace_back(message);
    }
    bool Debug() const override { return debug; }

    bool debug;
    std::vector<std::string> errors;
    std::vector<std::string> infos;
};

}  // namespace qv::test
