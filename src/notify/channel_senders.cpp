#include "notify/channel_senders.h"

#include "platform/terminal_messenger.h"
#include "shared/command_line.h"

namespace qv {

namespace {

std::chrono::milliseconds Scaled(TimeScale scale, std::chrono::milliseconds period) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(scale(period));
}

}  // namespace

ChannelSenders::ChannelSenders(const Settings& settings, const TEventsCollection& events,
                               asio::io_context& io, Scheduler& scheduler, TimeScale scale,
                               LogSink& log)
    : m_settings(settings),
      m_events(events),
      m_scale(scale),
      m_log(log),
      m_mail(scheduler),
      m_icq(io,
            IcqLimits{Scaled(scale, IcqLimits{}.login), Scaled(scale, IcqLimits{}.acknowledge)}),
      m_programs(scheduler) {}

void ChannelSenders::SendMail(int eventId) {
    const Settings& s = m_settings;
    const TEventsCollectionItem* item = m_events.FindEvent(eventId);
    if (s.SMTPHost.empty() || s.SMTPPort.empty() || s.SMTPEmailFrom.empty() || !item)
        return;
    MailRequest request{s.SMTPHost, s.SMTPPort,  s.SMTPEmailFrom, s.SMTPLogin,   s.SMTPPassword,
                        s.SMTPAuth, item->Email, item->Subject,   item->Message1};
    m_mail.Send(request, [this](const MailResult& result) {
        for (const RecipientReply& refused : result.refused)
            m_log.Error("Error SendMail: recipient " + refused.address +
                        " refused: " + refused.reply);
        if (!result.error.empty())
            m_log.Error("Error SendMail: " + result.error);
    });
    m_log.Info("SendMail to: " + item->Email);
}

void ChannelSenders::SendICQ(int eventId) {
    const Settings& s = m_settings;
    const TEventsCollectionItem* item = m_events.FindEvent(eventId);
    if (s.ICQServer.empty() || s.ICQPort.empty() || s.ICQPassword.empty() || s.ICQUIN.empty() ||
        !item) {
        return;
    }
    m_log.Info("SendICQ to: " + item->UIN);
    IcqRequest request{
        s.ICQServer,
        s.ICQPort,
        s.ICQUIN,
        s.ICQPassword,
        {s.ProxyType, s.ProxyAuth, s.ProxyServer, s.ProxyPort, s.ProxyUser, s.ProxyPassword},
        item->UIN,
        item->Message2};
    ++m_pendingMessages;
    m_icq.Send(request, [this](const std::string& error) {
        --m_pendingMessages;
        if (!error.empty())
            m_log.Error("Error SendICQ: " + error);
    });
}

void ChannelSenders::SendBrodcast(int eventId) {
    const TEventsCollectionItem* item = m_events.FindEvent(eventId);
    if (!item || item->IP.empty())
        return;
    m_log.Info("SendBrodcast to: " + item->IP);
    std::string error = SendTerminalMessage(item->IP, item->Message3);
    if (!error.empty())
        m_log.Error("Error SendBrodcast: " + error);
}

void ChannelSenders::ExecuteProgramm(int eventId) {
    const TEventsCollectionItem* item = m_events.FindEvent(eventId);
    if (!item || item->Command.empty())
        return;
    m_log.Info("Execute Programm to: " + item->Command);
    auto argv = SplitCommandLine(item->Command + " " + item->Params);
    auto limit =
        item->TimeOut > 0 ? Scaled(m_scale, std::chrono::minutes(item->TimeOut)) : kNoTimeLimit;
    std::string command = item->Command;
    std::string error = m_programs.Run(argv, limit, [this, command](const ProcessEnd& end) {
        --m_runningPrograms;
        if (end.timedOut)
            m_log.Info("Execute Programm " + command + ": " + end.Describe());
    });
    if (error.empty()) {
        ++m_runningPrograms;
    } else {
        m_log.Error("Error ExecuteProgramm: " + command + ": " + error);
    }
}

}  // namespace qv
