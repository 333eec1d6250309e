#pragma once

#include "notify/accounts.h"
#include "notify/event_dispatcher.h"
#include "notify/icq_sender.h"
#include "notify/mail_sender.h"
#include "platform/log_sink.h"
#include "platform/process_runner.h"
#include "platform/time_scale.h"
#include "shared/events_collection.h"

#include <functional>
#include <string>

namespace qv {

// Where the service's and the manager's senders differ; the defaults are the service's.
struct ChannelSenderOptions {
    // Put before a mail's error: the service's "Error SendMail: ", the manager's "(3287): ".
    std::string mailErrorPrefix = "Error SendMail: ";
    // Put before an instant message's error: the service's "Error SendICQ: ", the manager's
    // "(3886) ".
    std::string icqErrorPrefix = "Error SendICQ: ";
    // A mail goes out only when the account names a host, a port and a sender; the manager
    // sends it anyway and logs the mail client's error.
    bool checkMailAccount = true;
    // Put before a terminal message's error: the service's "Error SendBrodcast: ", the
    // manager's "(3833) ".
    std::string broadcastErrorPrefix = "Error SendBrodcast: ";
    // Put before the error of a program that cannot be started: the service's
    // "Error ExecuteProgramm: ", the manager's "(3840) ".
    std::string programErrorPrefix = "Error ExecuteProgramm: ";
};

// The four senders over the events and the accounts as the caller gives them at send time: mail
// over SMTP, an instant message, a message to users' terminals and running a program. None
// blocks the caller's loop; each reports its failure with its own prefix.
class ChannelSenders final : public NotificationSenders {
  public:
    ChannelSenders(std::function<Accounts()> accounts, const TEventsCollection& events,
                   Scheduler& scheduler, TimeScale scale, LogSink& log,
                   ChannelSenderOptions options = {});

    void SendMail(int eventId) override;
    void SendICQ(int eventId) override;
    void SendBrodcast(int eventId) override;
    void ExecuteProgramm(int eventId) override;

    // A mail, an instant message or a program started by a sender is still under way.
    bool Busy() const { return m_mail.Busy() || m_pendingMessages > 0 || m_runningPrograms > 0; }

  private:
    std::function<Accounts()> m_accounts;
    const TEventsCollection& m_events;
    TimeScale m_scale;
    LogSink& m_log;
    ChannelSenderOptions m_options;
    MailSender m_mail;
    IcqSender m_icq;
    int m_pendingMessages = 0;
    int m_runningPrograms = 0;
    ProcessRunner m_programs;  // last: its callbacks use the members above
};

}  // namespace qv
