#pragma once

#include "link/link_state.h"
#include "link/ups_link.h"
#include "platform/log_sink.h"
#include "shared/data_publisher.h"
#include "shared/event_sink.h"

#include <functional>
#include <string_view>

namespace qv {

// Receives the flags of every changed, well-formed status reply (the status-change step).
class StatusChangeSink {
  public:
    virtual ~StatusChangeSink() = default;
    virtual void StatusChanged(std::string_view statusField) = 0;
};

// Appends a status reply to the data history.
class DataHistory {
  public:
    virtual ~DataHistory() = default;
    virtual void SaveDataHistory(std::string_view text) = 0;
};

// How the two programs' poll steps differ; the defaults are the service's.
struct MonitorOptions {
    // Information requests made before the poll asks for the status alone.
    int infoRequests = 4;
    // Whether the description is the desktop manager's text (ManagerInfoText) rather than the
    // service's (ServiceInfoText).
    bool managerInfoText = false;
    // Whether "DataUPS", "InfoUPS" and "ConnLost" are posted on the board.
    bool postToBoard = true;
};

// The UPS protocol of both programs: the poll step that alternates information and status
// requests, the routing of received replies, their decoding and the link-loss rules.
class UpsMonitor {
  public:
    struct Outputs {
        DataPublisher& board;
        DataHistory& history;
        EventSink& events;
        StatusChangeSink& status;
        LogSink& log;
    };

    UpsMonitor(UpsLink& link, LinkState& state, Outputs outputs, MonitorOptions options = {});

    // "Save Data": append every processed status reply to the data history.
    void SetSaveData(bool on) { m_saveData = on; }

    // One poll step; `done` runs when its send (and, over USB, its reply) is over.
    void PollUps(std::function<void()> done);
    // A block received on the serial link.
    void RouteReply(std::string_view block);
    // A status reply without its "(".
    void DecodeDataUPS(std::string_view text);
    // An information reply, "#" included.
    void DecodeInfo(std::string_view text);

    // The one-second link check: more than three unanswered sends lose the link once.
    void CheckLinkLoss();
    // The held USB UPS was unplugged while "Port" is "USB".
    void UsbUnplugged();
    // The user chose another port by hand: the UPS there is another one (event 8), whose
    // description is asked for again and whose first reply shows whatever it holds.
    void PortChanged();
    // A status reply that the USB UPS sent by itself (a HID Power Device's input report):
    // taken like the answer to a status request, while "Port" names the USB link.
    void UsbStatusPushed(std::string_view reply);

    const LinkState& State() const { return m_state; }

  private:
    void TakeUsbStatusReply(std::string_view reply);
    void TakeStatusReply(std::string_view reply);
    // The link is gone: the description is asked for again, and the first reply after the
    // link's return is shown even when it repeats the last one.
    void ForgetLink();
    void Post(std::string_view name, std::string_view text);
    bool InfoRequestsSpent() const { return m_state.InfoAttempts >= m_options.infoRequests; }

    UpsLink& m_link;
    LinkState& m_state;
    Outputs m_out;
    MonitorOptions m_options;
    bool m_saveData = false;
};

}  // namespace qv
