/*
 * Carries out the four notification actions for an event id. Each looks the event up and returns
 * quietly when it is missing, then takes the accounts from the caller's function at send time.
 * Mail and instant messages go to asynchronous senders on the shared scheduler; programs go to a
 * process runner. Two counters, raised on start and lowered in the completion callbacks, feed
 * Busy(). Time limits pass through the TimeScale given at construction.
 */
#include "notify/channel_senders.h"

#include "platform/terminal_messenger.h"
#include "shared/command_line.h"

namespace qv {

namespace {

// Applies the time scale and truncates the result to whole milliseconds.
std::chrono::milliseconds Scaled(TimeScale scale, std::chrono::milliseconds period) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(scale(period));
}

}  // namespace

// The instant-message sender gets IcqLimits' default login and acknowledge periods, both scaled.
ChannelSenders::ChannelSenders(std::function<Accounts()> accounts, const TEventsCollection& events,
                               Scheduler& scheduler, TimeScale scale, LogSink& log,
                               ChannelSenderOptions options)
    : m_accounts(std::move(accounts)),
      m_events(events),
      m_scale(scale),
      m_log(log),
      m_options(std::move(options)),
      m_mail(scheduler),
      m_icq(scheduler,
            IcqLimits{Scaled(scale, IcqLimits{}.login), Scaled(scale, IcqLimits{}.acknowledge)}),
      m_programs(scheduler) {}

// With checkMailAccount, an account lacking a host, port or sender drops the mail without any log
// line. The "SendMail to" line is logged once the mail is handed over, before any result; each
// line MailErrors gives is logged with the prefix.
void ChannelSenders::SendMail(int eventId) {
    const TEventsCollectionItem* item = m_events.FindEvent(eventId);
    if (!item)
        return;
    SmtpAccount account = m_accounts().smtp;
    if (m_options.checkMailAccount &&
        (account.host.empty() || account.port.empty() || account.from.empty())) {
        return;
    }
    MailRequest request{std::move(account), item->Email, item->Subject, item->Message1};
    m_mail.Send(request, [this](const MailResult& result) {
        for (const std::string& error : MailErrors(result))
            m_log.Error(m_options.mailErrorPrefix + error);
    });
    m_log.Info("SendMail to: " + item->Email);
}

// All four account fields are required here regardless of the options. The counter rises before
// Send so that the callback's decrement balances it.
void ChannelSenders::SendICQ(int eventId) {
    const TEventsCollectionItem* item = m_events.FindEvent(eventId);
    if (!item)
        return;
    IcqAccount account = m_accounts().icq;
    if (account.server.empty() || account.port.empty() || account.password.empty() ||
        account.uin.empty()) {
        return;
    }
    m_log.Info("SendICQ to: " + item->UIN);
    ++m_pendingMessages;
    m_icq.Send({std::move(account), item->UIN, item->Message2}, [this](const std::string& error) {
        --m_pendingMessages;
        if (!error.empty())
            m_log.Error(m_options.icqErrorPrefix + error);
    });
}

// Runs synchronously in the caller; an event without an address is skipped.
void ChannelSenders::SendBrodcast(int eventId) {
    const TEventsCollectionItem* item = m_events.FindEvent(eventId);
    if (!item || item->IP.empty())
        return;
    m_log.Info("SendBrodcast to: " + item->IP);
    std::string error = SendTerminalMessage(item->IP, item->Message3);
    if (!error.empty())
        m_log.Error(m_options.broadcastErrorPrefix + error);
}

// Command and parameters are joined with a space and then split into arguments. A TimeOut above
// zero is in minutes and scaled, and zero or less means no limit. The callback keeps its own copy
// of the command, and only a timed-out end is logged. The counter rises only when Run reports no
// start error.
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
        m_log.Error(m_options.programErrorPrefix + command + ": " + error);
    }
}

}  // namespace qv
