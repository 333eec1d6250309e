#pragma once

#include "fuzz/fuzz_check.h"
#include "link/link_state.h"
#include "link/ups_monitor.h"
#include "link/ups_protocol.h"
#include "support/recording_sinks.h"
#include "support/ups_monitor_fakes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv::fuzz {

// UpsMonitor wired to recording fakes, with the checks that hold whatever replies it was given.
class MonitorHarness {
  public:
    MonitorHarness() { monitor.SetSaveData(true); }

    // Checks what the monitor published since the last call, then forgets it:
    // - "DataUPS" is a trimmed status text of at most 100 characters without a control byte,
    //   whose flags field has exactly 8 characters, differs from the "DataUPS" before it, and
    //   goes to the data history and the status-change step;
    // - "InfoUPS" is a blank and three fields separated by carriage returns, the only control
    //   bytes it holds, and comes with event 9;
    // - the last status reply, which network clients read, holds no control byte;
    // - nothing else is published or raised.
    void CheckOutputs() {
        std::vector<std::string> data;
        size_t infos = 0;
        for (const auto& [name, text] : board.posts) {
            QV_FUZZ_CHECK(name == "DataUPS" || name == "InfoUPS");
            if (name == "DataUPS") {
                QV_FUZZ_CHECK(!text.empty() && IsTrimmed(text) && text.size() <= kReplyLimit);
                QV_FUZZ_CHECK(!HoldsControlByte(text));
                QV_FUZZ_CHECK(StatusFieldOf(text).size() == 8);
                auto reading = ParseStatus(text);
                QV_FUZZ_CHECK(reading && reading->StatusBits() == StatusFieldOf(text));
                QV_FUZZ_CHECK(text != m_lastData);
                m_lastData = text;
                data.push_back(text);
            } else {
                QV_FUZZ_CHECK(text.size() >= 3 && text.front() == ' ');
                QV_FUZZ_CHECK(std::count(text.begin(), text.end(), '\r') == 2);
                std::string fields = text;
                std::replace(fields.begin(), fields.end(), '\r', ' ');
                QV_FUZZ_CHECK(!HoldsControlByte(fields));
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
        QV_FUZZ_CHECK(!HoldsControlByte(state.LastReply));
        board.posts.clear();
        history.lines.clear();
        status.fields.clear();
        events.raised.clear();
    }

    bool Published(std::string_view name) const {
        return std::any_of(board.posts.begin(), board.posts.end(),
                           [&](const auto& post) { return post.first == name; });
    }

    test::FakeUpsLink link;
    LinkState state;
    test::RecordingPublisher board;
    test::RecordingHistory history;
    test::RecordingEvents events;
    test::RecordingStatus status;
    test::RecordingLog log{false};
    UpsMonitor monitor{link, state, {board, history, events, status, log}};

  private:
    std::string m_lastData;
};

}  // namespace qv::fuzz
