/*
 * Runs each Events-tab test without blocking the window and always hands its outcome to the loop.
 * Mail and instant-message outcomes arrive through the senders' callbacks, a terminal message is
 * sent on the caller's thread, and a program runs on a worker thread whose result is posted to the
 * loop. The shared `m_alive` flag, copied into every posted task, lets reports that reach the loop
 * after destruction be dropped. `m_closing` is what stops a program still running.
 */
#include "manager/test_sends.h"

#include "platform/terminal_messenger.h"
#include "shared/console_output.h"
#include "shared/language_constants.h"
#include "shared/pending_actions.h"

#include <chrono>

namespace qv {

namespace {

// Applies the time scale and truncates the result back to whole milliseconds, so the
// instant-message limits and a program's minute limit all follow the same scale.
std::chrono::milliseconds Scaled(TimeScale scale, std::chrono::milliseconds period) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(scale(period));
}

// What the window shows of a program that did not run to its end, in its language.
std::string ProgramFailure(const ConsoleOutputResult& result, const std::string& commandLine,
                           const LanguageTexts& texts) {
    // CannotRun has no output to show, so the command line follows the text. TimedOut and Closing
    // put the text on a new line after whatever output came. None yields "", which a report reads
    // as success.
    switch (result.failure) {
        case ConsoleFailure::CannotRun:
            return texts.Constant(constant::kProgramCannotRun) + " " + commandLine;
        case ConsoleFailure::TimedOut:
            return result.output + "\r\n" + texts.Constant(constant::kProgramTimedOut);
        case ConsoleFailure::Closing:
            return result.output + "\r\n" + texts.Constant(constant::kProgramStopped);
        case ConsoleFailure::None:
            break;
    }
    return "";
}

}  // namespace

// The instant-message limits are the defaults of IcqLimits, each scaled, so a scaled clock also
// shortens the login and acknowledge waits.
TestSends::TestSends(Scheduler& loop, TimeScale scale, LogSink& log, const LanguageTexts& texts,
                     Report report)
    : m_loop(loop),
      m_scale(scale),
      m_log(log),
      m_texts(texts),
      m_report(std::move(report)),
      m_mail(loop),
      m_icq(loop,
            IcqLimits{Scaled(scale, IcqLimits{}.login), Scaled(scale, IcqLimits{}.acknowledge)}) {}

// Order matters: `m_closing` makes a running program stop, the join ensures no thread can still
// post, and only then is the flag cleared so that tasks already queued on the loop return without
// calling `m_report`.
TestSends::~TestSends() {
    m_closing = true;
    m_programs.JoinAll();
    *m_alive = false;
}

void TestSends::Mail(const MailRequest& request) {
    m_mail.Send(request, [this](const MailResult& result) {
        // Every error is logged, but only the last one is reported; no errors reports "".
        std::vector<std::string> errors = MailErrors(result);
        for (const std::string& error : errors)
            m_log.Error("(3287): " + error);
        m_report(kMailChannel, errors.empty() ? "" : errors.back());
    });
}

void TestSends::InstantMessage(const IcqRequest& request) {
    // An empty error is a success and is reported as "".
    m_icq.Send(request, [this](const std::string& error) {
        if (!error.empty())
            m_log.Error("(3347): " + error);
        m_report(kIcqChannel, error);
    });
}

// Although the send is synchronous, the report is still posted so it reaches the page from the
// loop after this call returns, as the other channels' reports do.
void TestSends::TerminalMessage(const std::string& recipient, const std::string& text) {
    std::string error = SendTerminalMessage(recipient, text);
    if (!error.empty() && m_log.Debug())
        m_log.Error(error);
    ReportLater(kBroadcastChannel, error);
}

void TestSends::Program(const std::string& commandLine, const std::string& directory, int minutes) {
    // Zero or a negative count means no limit; otherwise, for example, 5 becomes the scaled
    // equivalent of 300000 ms.
    auto limit = minutes > 0 ? Scaled(m_scale, std::chrono::minutes(minutes)) : kConsoleNoLimit;
    // Everything is captured by value because the thread outlives this call. A non-empty return
    // means the thread did not start.
    std::string error = m_programs.Start([this, commandLine, directory, limit] {
        ConsoleOutputResult result =
            RunConsoleOutputWithin(commandLine, directory, limit, m_closing);
        // The result is copied into the task, and `alive` is a copy of the shared pointer, so the
        // flag can be read even if this object is gone.
        m_loop.Post([this, alive = m_alive, result, commandLine] {
            if (!*alive)
                return;
            // The log gets the runner's text unchanged; the report gets the localised form from
            // ProgramFailure.
            if (!result.ok)
                m_log.Error(result.text);
            m_report(kProgramChannel, ProgramFailure(result, commandLine, m_texts));
        });
    });
    if (!error.empty()) {
        m_log.Error(error);
        ReportLater(kProgramChannel, error);
    }
}

void TestSends::ReportLater(int channel, std::string error) {
    m_loop.Post([this, alive = m_alive, channel, error = std::move(error)] {
        if (*alive)
            m_report(channel, error);
    });
}

}  // namespace qv
