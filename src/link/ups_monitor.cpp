#include "link/ups_monitor.h"

#include "link/ups_protocol.h"
#include "shared/board_posts.h"
#include "shared/text.h"

#include <exception>

namespace qv {

UpsMonitor::UpsMonitor(UpsLink& link, LinkState& state, Outputs outputs, MonitorOptions options)
    : m_link(link), m_state(state), m_out(outputs), m_options(options) {}

void UpsMonitor::PollUps(std::function<void()> done) {
    bool wantStatus = !m_state.InfoText.empty() || InfoRequestsSpent();
    if (!m_link.IsUsbPort()) {
        if (!wantStatus)
            ++m_state.InfoAttempts;
        m_link.SendCommand(wantStatus ? kStatusRequest : kInfoRequest, std::move(done));
        return;
    }
    if (!m_link.HidDeviceHeld()) {
        done();
        return;
    }
    if (wantStatus) {
        m_link.SendCommandToUSB(kStatusRequest, [this, done = std::move(done)](std::string reply) {
            TakeUsbStatusReply(reply);
            done();
        });
    } else {
        ++m_state.InfoAttempts;
        m_link.SendCommandToUSB(kInfoRequest, [this, done = std::move(done)](std::string reply) {
            DecodeInfo(reply);
            done();
        });
    }
}

void UpsMonitor::UsbStatusPushed(std::string_view reply) {
    if (m_link.IsUsbPort() && m_link.HidDeviceHeld())
        TakeUsbStatusReply(reply);
}

void UpsMonitor::TakeUsbStatusReply(std::string_view reply) {
    // The link hands the reply over trimmed: no control byte belongs in it.
    if (!reply.empty() && reply.front() == '(' && !HoldsControlByte(reply))
        TakeStatusReply(reply);
}

void UpsMonitor::RouteReply(std::string_view block) {
    // A carriage return inside: two replies run together; any other control byte: no reply a
    // UPS sends, and one that would break the lines of the data history and of network clients.
    std::string reply = Trim(block);
    if (reply.size() < 10 || HoldsControlByte(reply))
        return;
    // Only a block of the description's shape is taken for one: a piece of a status reply
    // (the line fell quiet in the middle of one) is neither.
    if (reply.front() == '(') {
        TakeStatusReply(reply);
    } else if (reply.front() == '#') {
        DecodeInfo(reply);
    }
}

void UpsMonitor::TakeStatusReply(std::string_view reply) {
    // The UPS answers again after the link was lost, but the information requests that would
    // re-establish it went unanswered while it was silent: ask for the information again, so the
    // link is found again (event 9) and a later loss can be reported.
    if (m_state.CommLost && m_state.InfoAnswered && InfoRequestsSpent()) {
        m_state.InfoAttempts = 0;
    }
    m_state.LastReply = StatusTextOf(ApplyTwoQuestionRule(reply));
    DecodeDataUPS(m_state.LastReply);
}

void UpsMonitor::DecodeDataUPS(std::string_view received) {
    std::string text = Trim(received);
    if (text.empty())
        return;
    bool changed = text != m_state.PreviousReply;
    m_state.StatusField = StatusFieldOf(text);
    if (!changed || m_state.StatusField.size() != 8)
        return;
    try {
        Post(board_post::kStatus, text);
        if (m_saveData)
            m_out.history.SaveDataHistory(text);
        m_state.PreviousReply = text;
        m_out.status.StatusChanged(m_state.StatusField);
    } catch (const std::exception& error) {
        m_out.log.Error(std::string("Error DecodeDataUPS: ") + error.what());
    }
}

void UpsMonitor::DecodeInfo(std::string_view received) {
    std::string text = Trim(received);
    m_out.log.Info("DecodeInfo: " + text);
    auto info = ParseInfo(text);
    if (!info)
        return;
    m_state.InfoText = m_options.managerInfoText ? ManagerInfoText(*info) : ServiceInfoText(*info);
    m_state.InfoAnswered = true;
    Post(board_post::kDescription, m_state.InfoText);
    m_out.events.EventsRuner(9);
    m_state.CommLost = false;
    m_state.UnansweredSends = 0;
}

void UpsMonitor::CheckLinkLoss() {
    if (m_state.UnansweredSends <= 3 || m_state.CommLost)
        return;
    m_state.CommLost = true;
    ForgetLink();
    Post(board_post::kLinkLost, "True");
    m_out.events.EventsRuner(8);
}

void UpsMonitor::UsbUnplugged() {
    ForgetLink();
    Post(board_post::kLinkLost, "True");
    m_out.events.EventsRuner(8);
}

void UpsMonitor::PortChanged() {
    ForgetLink();
    m_state.LastReply.clear();
    m_out.events.EventsRuner(8);
}

void UpsMonitor::Post(std::string_view name, std::string_view text) {
    if (m_options.postToBoard)
        m_out.board.PublishData(name, text);
}

void UpsMonitor::ForgetLink() {
    m_state.InfoAttempts = 0;
    m_state.InfoText.clear();
    m_state.PreviousReply.clear();
    m_state.BatteryCharge.reset();
    m_state.RuntimeSeconds.reset();
}

}  // namespace qv
