/*
 * Runs the Events tab: it loads the events collection, fills the list and, for the selected event,
 * four channel pages and the two account editors, and writes edits back. Attach must come first,
 * since the handlers reach the events, paths and log through m_links. Field edits enable a page's
 * Save and Cancel and lock the list until that page is saved or cancelled; saving reloads the
 * file, stores the page into the event's item and writes the file. The m_loading and m_filling
 * flags keep filling by code from counting as edits, and test buttons hand values to TestSends,
 * whose result comes back through ShowTestResult.
 */
#include "manager/events_tab.h"

#include "manager/account_settings.h"
#include "manager/event_icons.h"
#include "shared/language_constants.h"
#include "shared/password_cipher.h"
#include "shared/pending_actions.h"
#include "shared/settings_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <exception>
#include <vector>

namespace qv {

namespace {

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

std::string Text(const QPlainTextEdit* memo) {
    return memo->toPlainText().toStdString();
}

QString FromText(const std::string& text) {
    return QString::fromStdString(text);
}

// A stored text, or the event's name when it is empty.
QString OrEventName(const std::string& text, const QString& name) {
    return text.empty() ? name : FromText(text);
}

// True only when every listed edit has text; an empty list gives true.
bool AllFilled(std::initializer_list<const QLineEdit*> edits) {
    for (const QLineEdit* edit : edits) {
        if (edit->text().isEmpty())
            return false;
    }
    return true;
}

// The settings' account values read over `accounts`; the reader's problems are the settings
// load's to report. False when a value has the wrong type (logged).
template <typename Read>
bool ReadStoredAccount(const Paths& paths, LogSink& log, Read read) {
    // The settings' own load problems are gathered and dropped here; only the pass-phrase error
    // and an exception from `read` reach the log.
    std::vector<std::string> problems;
    SettingsReader settings = SettingsStore(paths).Read(problems);
    std::string passphraseError;
    // A pass-phrase error is logged, but the read still runs with whatever LoadPassphrase
    // returned.
    std::string passphrase = LoadPassphrase(paths, &passphraseError);
    if (!passphraseError.empty())
        log.Error(passphraseError);
    try {
        // `read` fills the caller's Accounts in place; when it throws, false tells the caller not
        // to show them.
        read(settings, passphrase);
        return true;
    } catch (const std::exception& error) {
        log.Error(error.what());
        return false;
    }
}

// Writes an account unless the installation's pass phrase cannot be read, so that passwords
// are never stored under the wrong one. Errors are logged.
template <typename Save>
bool SaveAccount(const Paths& paths, LogSink& log, Save save) {
    std::string error;
    // The store is opened only once the pass phrase is read; `save` returns an error text, empty
    // on success, and either error is logged once.
    std::string passphrase = LoadPassphrase(paths, &error);
    if (error.empty()) {
        SettingsStore store(paths);
        error = save(store, passphrase);
    }
    if (!error.empty())
        log.Error(error);
    return error.empty();
}

}  // namespace

EventsTab::~EventsTab() = default;

void EventsTab::Attach(Links links) {
    // emplace replaces any earlier links; TestSends is rebuilt with them and reports each result
    // back through ShowTestResult.
    m_links.emplace(std::move(links));
    m_tests = std::make_unique<TestSends>(
        m_links->loop, m_links->scale, m_links->log, m_texts,
        [this](int channel, const std::string& error) { ShowTestResult(channel, error); });
}

void EventsTab::ConnectEdits() {
    // The page index is captured by value so each lambda marks its own page; toggling the enable
    // box or changing the delay counts as an edit of that page.
    for (int page = 0; page < kChannelCount; ++page) {
        const ChannelPage& controls = m_pages[static_cast<size_t>(page)];
        auto edited = [this, page] { PageEdited(page); };
        connect(controls.enable, &QCheckBox::toggled, this, edited);
        connect(controls.delay, &QSpinBox::valueChanged, this, edited);
        connect(controls.save, &QPushButton::clicked, this, [this, page] { btSaveClick(page); });
        connect(controls.cancel, &QPushButton::clicked, this,
                [this, page] { btCancelClick(page); });
        connect(controls.go, &QPushButton::clicked, this, [this, page] { btGoClick(page); });
    }
    // The fields that belong to each channel page; a text change in any of them marks that page as
    // edited.
    const std::pair<int, std::vector<QLineEdit*>> pageEdits[] = {
        {kMailChannel, {edEmails, edSubject}},
        {kIcqChannel, {edUIN}},
        {kBroadcastChannel, {edIPAddress}},
        {kProgramChannel, {edCommandLine, edParameters}},
    };
    for (const auto& [page, edits] : pageEdits) {
        for (QLineEdit* edit : edits)
            connect(edit, &QLineEdit::textChanged, this, [this, page] { PageEdited(page); });
    }
    const std::pair<int, QPlainTextEdit*> pageMemos[] = {
        {kMailChannel, meEmail}, {kIcqChannel, meICQ}, {kBroadcastChannel, meBroadcast}};
    for (const auto& [page, memo] : pageMemos)
        connect(memo, &QPlainTextEdit::textChanged, this, [this, page] { PageEdited(page); });
    // The program timeout belongs only to the program page.
    connect(spExecTimeout, &QSpinBox::valueChanged, this, [this] { PageEdited(kProgramChannel); });

    // Account fields mark only the account editor as changed, never a channel page, so they do not
    // lock the list.
    for (QLineEdit* edit : {edSMTPHost, edSMTPPort, edSMTPLogin, edSMTPPassword, edSMTPEmailFrom})
        connect(edit, &QLineEdit::textChanged, this, [this] { SmtpEdited(); });
    connect(cbSMTPAuthlog, &QComboBox::currentIndexChanged, this, [this] { SmtpEdited(); });
    connect(btSaveSMTP, &QPushButton::clicked, this, [this] { btSaveSMTPClick(); });
    connect(btCancelSMTP, &QPushButton::clicked, this, [this] { btCancelSMTPClick(); });

    for (QLineEdit* edit : {edICQServer, edICQPort, edICQUIN, edICQPassword, edProxyServer,
                            edProxyPort, edProxyUser, edProxyPassword})
        connect(edit, &QLineEdit::textChanged, this, [this] { IcqEdited(false); });
    connect(chProxyAuth, &QCheckBox::toggled, this, [this] { IcqEdited(false); });
    // A proxy-type change passes true, so it leaves the instant-message test button as it is.
    connect(cbICQProxyType, &QComboBox::currentIndexChanged, this, [this] { IcqEdited(true); });
    connect(btSaveICQ, &QPushButton::clicked, this, [this] { btSaveICQClick(); });
    connect(btCancelICQ, &QPushButton::clicked, this, [this] { btCancelICQClick(); });

    // Any change of the current row, by the user or by setCurrentItem, refills the pages.
    connect(GridEvents, &QTreeWidget::currentItemChanged, this, [this] { GridEventsChange(); });
}

void EventsTab::tb4Show() {
    if (!m_links)
        return;
    // While m_loading is set, GridEventsChange returns early, so row-change signals during filling
    // are ignored.
    m_loading = true;
    // Test buttons stay off until GridEventsChange switches them on for the shown event.
    for (const ChannelPage& page : m_pages)
        page.go->setEnabled(false);
    m_links->loadEvents();
    // Rows are made once, one per event number from kFirstEventId to kLastEventId; later shows
    // only rename them and redraw their icons.
    if (GridEvents->topLevelItemCount() == 0) {
        for (int eventId = kFirstEventId; eventId <= kLastEventId; ++eventId)
            GridEvents->addTopLevelItem(new QTreeWidgetItem({QString::number(eventId), {}}));
    }
    ShowEventNames();
    for (int eventId = kFirstEventId; eventId <= kLastEventId; ++eventId)
        ShowRowIcon(eventId);
    m_loading = false;
    {
        // The first event is shown once, whichever row had the focus.
        QSignalBlocker quiet(GridEvents);
        GridEvents->setCurrentItem(GridEvents->topLevelItem(0));
    }
    // Called directly, so the pages are filled even when the first row was already current and no
    // signal would come.
    GridEventsChange();
    GridEvents->viewport()->update();
}

void EventsTab::ShowEventNames() {
    // Row r holds event r + kFirstEventId, so row 0 is the first event; column 1 gets its name.
    for (int row = 0; row < GridEvents->topLevelItemCount(); ++row)
        GridEvents->topLevelItem(row)->setText(1, EventName(row + kFirstEventId));
}

QString EventsTab::EventName(int eventId) const {
    return FromText(m_texts.Text(eventId));
}

// The icon shows the channels the item enables, whatever its stored MaskImg says; an event
// without an item has none enabled.
void EventsTab::ShowRowIcon(int eventId) {
    // The event number minus kFirstEventId gives the row; a number with no row is skipped.
    QTreeWidgetItem* row = GridEvents->topLevelItem(eventId - kFirstEventId);
    if (!row)
        return;
    const TEventsCollectionItem* item = m_links->events.FindEvent(eventId);
    int mask = item ? MaskImgOf(*item) : 0;
    row->setIcon(0, EventIcon(mask));
    // The mask is stored under kIconRole as well as drawn, so the row carries its icon index.
    row->setData(0, kIconRole, mask);
}

int EventsTab::SelectedEventId() const {
    QTreeWidgetItem* row = GridEvents->currentItem();
    // The ID column's text is the number; with no current row the result is 0, which
    // GridEventsChange treats as nothing selected.
    return row ? row->text(0).toInt() : 0;
}

TEventsCollectionItem& EventsTab::FindOrAddEvent(int eventId) {
    TEventsCollection& events = m_links->events;
    if (TEventsCollectionItem* item = events.FindEvent(eventId))
        return *item;
    // A missing event gets a new item with only its EventID set, and the collection is sorted
    // again to keep items in EventID order.
    TEventsCollectionItem& added = events.Add();
    added.EventID = eventId;
    events.SortByEventID();
    return added;
}

void EventsTab::GridEventsChange() {
    // Test buttons go off first, so they are also off when the early return below leaves the pages
    // as they were.
    for (const ChannelPage& page : m_pages)
        page.go->setEnabled(false);
    int eventId = SelectedEventId();
    if (m_loading || !m_links || eventId == 0)
        return;
    // Selecting a row that has no stored event creates its item in memory; it reaches the file
    // only when a page is saved.
    const TEventsCollectionItem& item = FindOrAddEvent(eventId);
    // With m_filling set, the setters' change signals reach PageEdited, which returns without
    // enabling Save.
    m_filling = true;
    for (int page = 0; page < kChannelCount; ++page)
        FillPage(page, item);
    m_filling = false;
    // Freshly filled pages have nothing to save.
    for (const ChannelPage& page : m_pages) {
        page.save->setEnabled(false);
        page.cancel->setEnabled(false);
    }
    EnableMailTest();
    EnableIcqTest();
    // The terminal and program tests need only their target field; the mail and instant-message
    // tests also need their account fields.
    btGo3->setEnabled(!edIPAddress->text().isEmpty());
    btGo4->setEnabled(!edCommandLine->text().isEmpty());
    LockListWhileUnsaved();
}

void EventsTab::FillPage(int page, const TEventsCollectionItem& item) {
    // The event's name fills an empty subject or message, so an event with no stored text shows
    // its name as the text.
    const QString name = EventName(item.EventID);
    switch (page) {
        case kMailChannel:
            chEnable1->setChecked(item.Enable1);
            spDelay1->setValue(item.Delay1);
            edEmails->setText(FromText(item.Email));
            edSubject->setText(OrEventName(item.Subject, name));
            meEmail->setPlainText(OrEventName(item.Message1, name));
            break;
        case kIcqChannel:
            chEnable2->setChecked(item.Enable2);
            spDelay2->setValue(item.Delay2);
            edUIN->setText(FromText(item.UIN));
            meICQ->setPlainText(OrEventName(item.Message2, name));
            break;
        case kBroadcastChannel:
            chEnable3->setChecked(item.Enable3);
            spDelay3->setValue(item.Delay3);
            edIPAddress->setText(FromText(item.IP));
            meBroadcast->setPlainText(OrEventName(item.Message3, name));
            break;
        case kProgramChannel:
            chEnable4->setChecked(item.Enable4);
            spDelay4->setValue(item.Delay4);
            edCommandLine->setText(FromText(item.Command));
            edParameters->setText(FromText(item.Params));
            spExecTimeout->setValue(item.TimeOut);
            break;
    }
}

void EventsTab::StorePage(int page, TEventsCollectionItem& item) const {
    // The page index is its MaskImg bit, so page 0 is 1 and page 3 is 8; with MaskImg 3, a checked
    // page 2 gives 7 and an unchecked page 0 gives 2.
    const int bit = 1 << page;
    item.MaskImg = m_pages[static_cast<size_t>(page)].enable->isChecked() ? (item.MaskImg | bit)
                                                                          : (item.MaskImg & ~bit);
    switch (page) {
        case kMailChannel:
            item.Enable1 = chEnable1->isChecked();
            item.Delay1 = spDelay1->value();
            item.Email = Text(edEmails);
            item.Subject = Text(edSubject);
            item.Message1 = Text(meEmail);
            break;
        case kIcqChannel:
            item.Enable2 = chEnable2->isChecked();
            item.Delay2 = spDelay2->value();
            item.UIN = Text(edUIN);
            item.Message2 = Text(meICQ);
            break;
        case kBroadcastChannel:
            item.Enable3 = chEnable3->isChecked();
            item.Delay3 = spDelay3->value();
            item.IP = Text(edIPAddress);
            item.Message3 = Text(meBroadcast);
            break;
        case kProgramChannel:
            item.Enable4 = chEnable4->isChecked();
            item.Delay4 = spDelay4->value();
            item.Command = Text(edCommandLine);
            item.Params = Text(edParameters);
            item.TimeOut = spExecTimeout->value();
            break;
    }
}

void EventsTab::btSaveClick(int page) {
    // The page is stored into the file as it is now: another writer's events stay.
    m_links->loadEvents();
    // Only this page's fields go into the item; other pages' unsaved edits stay in their controls
    // and keep the list locked.
    StorePage(page, FindOrAddEvent(SelectedEventId()));
    ASaveEvents();
    const ChannelPage& controls = m_pages[static_cast<size_t>(page)];
    controls.save->setEnabled(false);
    controls.cancel->setEnabled(false);
    // A saved e-mail or instant-message page has its test conditions checked again.
    if (page == kMailChannel)
        EnableMailTest();
    if (page == kIcqChannel)
        EnableIcqTest();
    LockListWhileUnsaved();
}

void EventsTab::btCancelClick(int page) {
    // Cancel refills only this page from the stored item; the other pages keep their edits.
    const TEventsCollectionItem& item = FindOrAddEvent(SelectedEventId());
    m_filling = true;
    FillPage(page, item);
    m_filling = false;
    const ChannelPage& controls = m_pages[static_cast<size_t>(page)];
    controls.save->setEnabled(false);
    controls.cancel->setEnabled(false);
    LockListWhileUnsaved();
}

void EventsTab::ASaveEvents() {
    // Icons are redrawn from the items before writing, so the list matches what is saved.
    for (int eventId = kFirstEventId; eventId <= kLastEventId; ++eventId)
        ShowRowIcon(eventId);
    m_links->events.SortByEventID();
    // The file is written in the program path; eventsSaved runs only when the write returns no
    // error, and an error is logged with the "(2903): " prefix.
    std::string error = m_links->events.SaveToFile(m_links->paths.ProgramPath() + kEventsFileName);
    if (!error.empty()) {
        m_links->log.Error("(2903): " + error);
        return;
    }
    m_links->eventsSaved();
}

void EventsTab::PageEdited(int page) {
    if (m_filling)
        return;
    const ChannelPage& controls = m_pages[static_cast<size_t>(page)];
    controls.save->setEnabled(true);
    controls.cancel->setEnabled(true);
    // Here the terminal test is switched on only while the SMTP account has no pending save, and
    // the program test needs only a command line; neither is switched off here when its field is
    // emptied.
    if (page == kBroadcastChannel && !edIPAddress->text().isEmpty() && !btSaveSMTP->isEnabled())
        btGo3->setEnabled(true);
    if (page == kProgramChannel && !edCommandLine->text().isEmpty())
        btGo4->setEnabled(true);
    LockListWhileUnsaved();
}

void EventsTab::LockListWhileUnsaved() {
    // One enabled Save on any page is enough to disable the list, so the selection cannot move
    // away from unsaved edits.
    bool unsaved = false;
    for (const ChannelPage& page : m_pages)
        unsaved = unsaved || page.save->isEnabled();
    GridEvents->setEnabled(!unsaved);
}

void EventsTab::EnableMailTest() {
    // All four fields must have text and an authentication choice must be selected; currentIndex
    // is -1 only when the combo has no current item.
    btGo1->setEnabled(AllFilled({edEmails, edSMTPHost, edSMTPPort, edSMTPEmailFrom}) &&
                      cbSMTPAuthlog->currentIndex() >= 0);
}

void EventsTab::EnableIcqTest() {
    btGo2->setEnabled(AllFilled({edUIN, edICQServer, edICQPort, edICQPassword, edICQUIN}) &&
                      cbICQProxyType->currentIndex() >= 0);
}

void EventsTab::SmtpEdited() {
    if (m_filling)
        return;
    // After an SMTP edit the mail test stays off until EnableMailTest runs again, on a row change
    // or when the e-mail page is saved.
    btSaveSMTP->setEnabled(true);
    btCancelSMTP->setEnabled(true);
    btGo1->setEnabled(false);
}

// A changed proxy type only marks the account as changed.
void EventsTab::IcqEdited(bool proxyTypeOnly) {
    if (m_filling)
        return;
    // Works like SmtpEdited, except that a proxy-type change leaves the instant-message test
    // button alone.
    btSaveICQ->setEnabled(true);
    btCancelICQ->setEnabled(true);
    if (!proxyTypeOnly)
        btGo2->setEnabled(false);
}

Accounts EventsTab::PageAccounts() const {
    // Values are the raw field texts, passwords included, and the two combos' current indexes.
    return {{Text(edSMTPHost), Text(edSMTPPort), Text(edSMTPEmailFrom), Text(edSMTPLogin),
             Text(edSMTPPassword), cbSMTPAuthlog->currentIndex()},
            {Text(edICQServer),
             Text(edICQPort),
             Text(edICQUIN),
             Text(edICQPassword),
             {cbICQProxyType->currentIndex(), chProxyAuth->isChecked(), Text(edProxyServer),
              Text(edProxyPort), Text(edProxyUser), Text(edProxyPassword)}}};
}

void EventsTab::ShowAccounts(const Accounts& accounts) {
    // m_filling keeps SmtpEdited and IcqEdited from enabling Save and Cancel while the fields are
    // set.
    m_filling = true;
    edSMTPHost->setText(FromText(accounts.smtp.host));
    edSMTPPort->setText(FromText(accounts.smtp.port));
    edSMTPEmailFrom->setText(FromText(accounts.smtp.from));
    edSMTPLogin->setText(FromText(accounts.smtp.login));
    edSMTPPassword->setText(FromText(accounts.smtp.password));
    cbSMTPAuthlog->setCurrentIndex(accounts.smtp.auth);
    const IcqAccount& icq = accounts.icq;
    edICQServer->setText(FromText(icq.server));
    edICQPort->setText(FromText(icq.port));
    edICQUIN->setText(FromText(icq.uin));
    edICQPassword->setText(FromText(icq.password));
    cbICQProxyType->setCurrentIndex(icq.proxy.type);
    chProxyAuth->setChecked(icq.proxy.auth);
    edProxyServer->setText(FromText(icq.proxy.host));
    edProxyPort->setText(FromText(icq.proxy.port));
    edProxyUser->setText(FromText(icq.proxy.user));
    edProxyPassword->setText(FromText(icq.proxy.password));
    m_filling = false;
}

void EventsTab::btSaveSMTPClick() {
    // accountSaved runs only when the write succeeded and a handler was given; Save and Cancel go
    // off either way, so after a failed write the edits are still shown but are no longer pending.
    if (SaveAccount(m_links->paths, m_links->log,
                    [this](SettingsStore& store, std::string_view key) {
                        // PageAccounts is read when the save runs, so the password goes as typed,
                        // with the pass phrase as the key.
                        return SaveSmtpAccount(store, PageAccounts().smtp, key);
                    }) &&
        m_links->accountSaved)
        m_links->accountSaved();
    btSaveSMTP->setEnabled(false);
    btCancelSMTP->setEnabled(false);
}

void EventsTab::btCancelSMTPClick() {
    // Starting from the current fields keeps the instant-message part as typed, and only the SMTP
    // part is replaced from the settings; if the read fails, the fields stay as they are.
    Accounts accounts = PageAccounts();
    if (ReadStoredAccount(m_links->paths, m_links->log,
                          [&](const SettingsReader& settings, std::string_view key) {
                              ReadSmtpAccount(settings, key, accounts.smtp);
                          }))
        ShowAccounts(accounts);
    btSaveSMTP->setEnabled(false);
    btCancelSMTP->setEnabled(false);
}

void EventsTab::btSaveICQClick() {
    if (SaveAccount(m_links->paths, m_links->log,
                    [this](SettingsStore& store, std::string_view key) {
                        return SaveIcqAccount(store, PageAccounts().icq, key);
                    }) &&
        m_links->accountSaved)
        m_links->accountSaved();
    btSaveICQ->setEnabled(false);
    btCancelICQ->setEnabled(false);
}

void EventsTab::btCancelICQClick() {
    // Same as the SMTP cancel, but only the instant-message part is replaced.
    Accounts accounts = PageAccounts();
    if (ReadStoredAccount(m_links->paths, m_links->log,
                          [&](const SettingsReader& settings, std::string_view key) {
                              ReadIcqAccount(settings, key, accounts.icq);
                          }))
        ShowAccounts(accounts);
    btSaveICQ->setEnabled(false);
    btCancelICQ->setEnabled(false);
}

void EventsTab::btGoClick(int page) {
    LTestResult->clear();
    switch (page) {
        case kMailChannel: {
            // The e-mail test takes the event's stored recipients and subject, but the message as
            // typed.
            const TEventsCollectionItem& item = FindOrAddEvent(SelectedEventId());
            m_tests->Mail({PageAccounts().smtp, item.Email, item.Subject, Text(meEmail)});
            break;
        }
        case kIcqChannel:
            // The instant-message and terminal tests use the page's fields as typed.
            m_tests->InstantMessage({PageAccounts().icq, Text(edUIN), Text(meICQ)});
            break;
        case kBroadcastChannel:
            m_tests->TerminalMessage(Text(edIPAddress), Text(meBroadcast));
            break;
        case kProgramChannel:
            // The command and parameters are joined with one space, so "backup" and "-q" give
            // "backup -q"; the program path and the timeout in minutes are passed along.
            m_tests->Program(Text(edCommandLine) + " " + Text(edParameters),
                             m_links->paths.ProgramPath(), spExecTimeout->value());
            break;
    }
}

// The page's name, then the success text or the error.
void EventsTab::ShowTestResult(int channel, const std::string& error) {
    // The program test reports a different success text from the message tests.
    std::string_view done =
        channel == kProgramChannel ? constant::kTestProgramDone : constant::kTestMessageSent;
    QString text = error.empty() ? FromText(m_texts.Constant(done)) : FromText(error);
    // Green for success and red for an error.
    LTestResult->setStyleSheet(error.empty() ? "color: darkgreen" : "color: firebrick");
    // The channel number is used as the tab index, so the tab order must match the channel
    // numbers.
    LTestResult->setText(pgEvents->tabText(channel) + ": " + text);
}

}  // namespace qv
