#pragma once

#include "notify/icq_sender.h"
#include "notify/mail_sender.h"
#include "platform/log_sink.h"
#include "platform/scheduler.h"
#include "platform/time_scale.h"
#include "platform/worker_threads.h"
#include "shared/event_texts.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace qv {

// The work of the Events tab's test buttons: a mail, an instant message, a terminal message and
// a program run, each with what the page shows. The window never waits: mails and instant
// messages go through the notification library's senders and their worker threads, a program
// runs on a thread of its own. Each test ends with a report on the window's loop: the channel
// (0 mail .. 3 program) and "" for success, else the error, a program's in the window's
// language; errors are also logged as the manager logs each channel's test.
class TestSends {
  public:
    using Report = std::function<void(int channel, const std::string& error)>;

    TestSends(Scheduler& loop, TimeScale scale, LogSink& log, const LanguageTexts& texts,
              Report report);
    // Stops a program under way and waits for its thread; drops the sends under way. No report
    // comes afterwards.
    ~TestSends();
    TestSends(const TestSends&) = delete;
    TestSends& operator=(const TestSends&) = delete;

    // Errors are logged as "(3287): " + the error.
    void Mail(const MailRequest& request);
    // Errors are logged as "(3347): " + the error.
    void InstantMessage(const IcqRequest& request);
    // Sent at once (a terminal that does not take it is skipped); an error is logged only while
    // "Debug" is on.
    void TerminalMessage(const std::string& recipient, const std::string& text);
    // Runs the command line in `directory` through the console-output runner, stopped once
    // `minutes` have passed; its output is discarded. A failure (it cannot start, the limit
    // passed) is logged as it stands and reported in the window's language.
    void Program(const std::string& commandLine, const std::string& directory, int minutes);

  private:
    // Hands a report to the loop unless this object is gone by then.
    void ReportLater(int channel, std::string error);

    Scheduler& m_loop;
    TimeScale m_scale;
    LogSink& m_log;
    const LanguageTexts& m_texts;
    Report m_report;
    MailSender m_mail;
    IcqSender m_icq;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // read on the loop only
    std::atomic<bool> m_closing{false};
    WorkerThreads m_programs;  // last: its threads use the members above
};

}  // namespace qv
