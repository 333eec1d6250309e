#pragma once

#include "fuzz/fuzz_check.h"
#include "link/link_state.h"
#include "link/ups_monitor.h"
#include "link/ups_protocol.h"
#include "support/recording_sinks.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv::fuzz {

// UpsMonitor wired to recording fakes, with the checks that hold whatever replies it was given.
class MonitorHarness {
  public:
    // A link that answers every USB exchange with `usbReply`.
    class Link final : public UpsLink {
      public:
        bool IsUsbPort() const override { return usb; }
        bool HidDeviceHeld() const override { return usb; }
        void SendCommand(std::string_view, std::function<void()> done) override {
            if (done)
                done();
        }
        void SendCommandToUSB(std::string_view, std::function<void(std::string)> done) override {
            done(usbReply);
        }

        bool usb = false;
        std::string usbReply;
    };

    class Status final : public StatusChangeSink {
      public:
        void StatusChanged(std::string_view field) override { fields.emplace_back(field); }
        std::vector<std::string> fields;
    };

    class History final : public DataHistory {
      public:
        void SaveDataHistory(std::string_view text) override { lines.emplace_back(text); }
        std::vector<std::string> lines;
    };

    MonitorHarness() { monitor.SetSaveData(true); }

    // Checks what the monitor published since the last call, then forgets it:
    // - "DataUPS" is a trimmed status text of at most 100 characters whose flags field has
    //   exactly 8 characters, differs from the "DataUPS" before it, and goes to the data history
    //   and the status-change step;
    // - "InfoUPS" is a blank and three fields separated by carriage returns, and comes with
    //   event 9;
    // - nothing else is published or raised.
    void CheckOutputs() {
        std::vector<std::string> data;
        size_t infos = 0;
        for (const auto& [name, text] : board.posts) {
            QV_FUZZ_CHECK(name == "DataUPS" || name == "InfoUPS");
            if (name == "DataUPS") {
                QV_FUZZ_CHECK(!text.empty() && IsTrimmed(text) && text.size() <= kReplyLimit);
                QV_FUZZ_CHECK(StatusFieldOf(text).size() == 8);
                auto reading = ParseStatus(text);
                QV_FUZZ_CHECK(reading && reading->StatusBits() == StatusFieldOf(text));
                QV_FUZZ_CHECK(text != m_lastData);
                m_lastData = text;
                data.push_back(text);
            } else {
                QV_FUZZ_CHECK(text.size() >= 3 && text.front() == ' ');
                QV_FUZZ_CHECK(std::count(text.begin(), text.end(), '\r') >= 2);
                QV_FUZZ_CHECK(text.find('\t') == std::string::npos);
                QV_FUZZ_CHECK(text.size() <= 1 + kReplyLimit + 2);
                QV_FUZZ_CHECK(state.InfoText == text);
                ++infos;
            }
        }
        QV_FUZZ_CHECK(history.lines == data);
        QV_FUZZ_CHECK(status.fields.size() == data.size());
        for (size_t i = 0; i < data.size(); ++i)
            QV_FUZZ_CHECK(status.fields[i] == StatusFieldOf(data[i]));
        QV_FUZZ_CHECK(events.raised == std::vector<int>(infos, 9));
        QV_FUZZ_CHECK(state.PreviousReply == m_lastData);
        QV_FUZZ_CHECK(state.LastReply.size() <= kReplyLimit);
        board.posts.clear();
        history.lines.clear();
        status.fields.clear();
        events.raised.clear();
    }

    bool Published(std::string_view name) const {
        return std::any_of(board.posts.begin(), board.posts.end(),
                           [&](const auto& post) { return post.first == name; });
    }

    Link link;
    LinkState state;
    test::RecordingPublisher board;
    History history;
    test::RecordingEvents events;
    Status status;
    test::RecordingLog log{false};
    UpsMonitor monitor{link, state, {board, history, events, status, log}};

  private:
    std::string m_lastData;
};

}  // namespace qv::fuzz
