/*
 * Builds the manager's event handling from its links: a history writer and channel senders both
 * feed one dispatcher. EventsRuner does nothing in relay mode. Otherwise it refreshes whether
 * history is saved and then hands the event to the dispatcher.
 */
#include "manager/manager_events.h"

namespace qv {

namespace {

// The senders' log prefixes for each channel, with the mail account check turned off.
ChannelSenderOptions ManagerSenderOptions() {
    ChannelSenderOptions options;
    options.mailErrorPrefix = "(3287): ";
    options.icqErrorPrefix = "(3886) ";
    options.checkMailAccount = false;
    options.broadcastErrorPrefix = "(3833) ";
    options.programErrorPrefix = "(3840) ";
    return options;
}

}  // namespace

// The initializers read m_links after links has been moved into it, so m_links must stay declared
// before m_history, m_senders and m_dispatcher.
ManagerEvents::ManagerEvents(Links links)
    : m_links(std::move(links)),
      m_history(m_links.files, m_links.log, m_links.clock,
                HistoryWriterOptions{"(1709) ", kGroupWritableMode, m_links.history.file}),
      m_senders(m_links.accounts, m_links.events, m_links.loop, m_links.scale, m_links.log,
                ManagerSenderOptions()),
      m_dispatcher(
          m_links.events, [this](int eventId) { return m_links.texts.Text(eventId); }, m_history,
          m_senders, m_links.log,
          DispatcherOptions{false,
                            "(3699) ",
                            {"(3819) ", "(3826) ", "(3833) ", "(3840) "},
                            false,
                            m_links.queued}) {}

void ManagerEvents::EventsRuner(int eventId) {
    if (m_relayMode)
        return;
    // The flag is read again for each event, so ticking or unticking history takes effect without
    // rebuilding the dispatcher.
    m_dispatcher.SetSaveEvents(m_links.history.saveEvents());
    m_dispatcher.EventsRuner(eventId);
}

}  // namespace qv
