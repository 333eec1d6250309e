#pragma once

#include "notify/event_dispatcher.h"
#include "notify/icq_sender.h"
#include "notify/mail_sender.h"
#include "platform/log_sink.h"
#include "platform/process_runner.h"
#include "service/asio_scheduler.h"
#include "service/service_settings.h"
#include "shared/events_collection.h"

namespace qv {

// The service's four senders over the loaded settings and events: mail over SMTP, an instant
// message, a message to users' terminals and running a program. None blocks the loop; each
// reports its failure with its own prefix.
class ChannelSenders final : public NotificationSenders {
  public:
    ChannelSenders(const Settings& settings, const TEventsCollection& events, asio::io_context& io,
                   Scheduler& scheduler, TimeScale scale, LogSink& log);

    void SendMail(int eventId) override;
    void SendICQ(int eventId) override;
    void SendBrodcast(int eventId) override;
    void ExecuteProgramm(int eventId) override;

    // A mail or a program started by a sender is still under way.
    bool Busy() const { return m_mail.Busy() || m_pendingMessages > 0 || m_runningPrograms > 0; }

  private:
    const Settings& m_settings;
    const TEventsCollection& m_events;
    TimeScale m_scale;
    LogSink& m_log;
    MailSender m_mail;
    IcqSender m_icq;
    int m_pendingMessages = 0;
    int m_runningPrograms = 0;
    ProcessRunner m_programs;  // last: its callbacks use the members above
};

}  // namespace qv
