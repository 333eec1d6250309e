// The Events tab's controls: the list on the left, the page control with the four channel pages
// on the right and the test result line below it.

#include "manager/events_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

// Fixed pixel sizes: the list's width and the height of each message memo.
constexpr int kListWidth = 270;
constexpr int kMemoHeight = 56;

// Sets the object name and returns the control, so creating, naming and placing it fit in one
// expression.
template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(name);
    return control;
}

// A grid with small margins and spacing, used for the account boxes and, with its margins cleared,
// for the event fields.
QGridLayout* Grid(QWidget* parent) {
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setVerticalSpacing(4);
    return grid;
}

// A caption in the first column of a pair and the control beside it.
template <typename Control>
Control* AddField(QGridLayout* grid, int row, int column, const char* labelName,
                  const char* caption, Control* control, int span = 1) {
    // The label's buddy is the control, so the label's shortcut focuses it; the control goes one
    // column right of the label and spans `span` columns, so column 2 puts the label in 2 and the
    // control in 3.
    auto* label = Named(new QLabel(caption), labelName);
    label->setBuddy(control);
    grid->addWidget(label, row, column);
    grid->addWidget(control, row, column + 1, 1, span);
    return control;
}

// The optional starting text is shown until the fields are filled.
QLineEdit* Edit(const char* name, const QString& text = {}) {
    return Named(new QLineEdit(text), name);
}

QLineEdit* PasswordEdit(const char* name) {
    QLineEdit* edit = Edit(name);
    // Typed passwords are shown masked.
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QSpinBox* Spinner(const char* name, int minimum, int maximum, int value) {
    auto* spin = Named(new QSpinBox, name);
    // The range is set before the value because QSpinBox clamps a value to its current range,
    // which is 0 to 99 by default.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

QPlainTextEdit* Memo(const char* name) {
    auto* memo = Named(new QPlainTextEdit, name);
    // A fixed height keeps the memo from taking the page's spare space.
    memo->setFixedHeight(kMemoHeight);
    return memo;
}

// Save, Cancel and a test button may be pressed only once there is something to do.
QPushButton* Button(const char* name, const char* caption) {
    auto* button = Named(new QPushButton(caption), name);
    button->setEnabled(false);
    return button;
}

// A row of buttons: the first ones on the left, the last one on the right.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> left, QPushButton* right = nullptr) {
    auto* row = new QHBoxLayout;
    for (QPushButton* button : left)
        row->addWidget(button);
    // The stretch takes the spare width and pushes `right`, when given, to the far edge.
    row->addStretch();
    if (right)
        row->addWidget(right);
    return row;
}

QCheckBox* EnableBox(const char* name, const char* caption) {
    return Named(new QCheckBox(caption), name);
}

// The enable box, the delay and the fields of an event on a channel page.
QGridLayout* EventFields(QVBoxLayout* page, QCheckBox* enable, const char* delayLabel,
                         QSpinBox* delay) {
    // The fields sit in a widget of their own that is added to the page; the enable box spans four
    // columns in row 0, the delay takes row 1, and callers add their fields from row 2.
    auto* group = new QWidget;
    QGridLayout* grid = Grid(group);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(enable, 0, 0, 1, 4);
    AddField(grid, 1, 0, delayLabel, "Notification delay (sec)", delay);
    // Column 2 takes the spare width, so the delay spinner stays narrow.
    grid->setColumnStretch(2, 1);
    page->addWidget(group);
    return grid;
}

QVBoxLayout* PageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    return layout;
}

}  // namespace

void EventsTab::BuildList() {
    // Column 0 holds the event number and column 1 its name; tb4Show adds the rows, and
    // SelectedEventId reads the number back from column 0.
    GridEvents = Named(new QTreeWidget, "GridEvents");
    GridEvents->setColumnCount(2);
    GridEvents->setHeaderLabels({"ID", "Events"});
    GridEvents->setRootIsDecorated(false);
    GridEvents->setFixedWidth(kListWidth);
    GridEvents->header()->setStretchLastSection(true);
    GridEvents->setColumnWidth(0, 44);
    // Rows cannot be edited in place, so the ID text read by SelectedEventId stays a number.
    GridEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridEvents->setIconSize(QSize(16, 16));
}

QWidget* EventsTab::BuildMailPage() {
    auto* page = Named(new QWidget, "tsEmail");
    QVBoxLayout* layout = PageLayout(page);
    chEnable1 = EnableBox("chEnable1", "Enable e-mail Alert Messaging");
    spDelay1 = Spinner("spDelay1", 0, kMaxDelay, 0);
    QGridLayout* fields = EventFields(layout, chEnable1, "LDelay1", spDelay1);
    edEmails = AddField(fields, 2, 0, "LEmails", "E-mail", Edit("edEmails"), 3);
    edSubject = AddField(fields, 3, 0, "LSubject", "Subject", Edit("edSubject"), 3);
    meEmail = Memo("meEmail");
    layout->addWidget(meEmail);
    btSave1 = Button("btSave1", "Save");
    btCancel1 = Button("btCancel1", "Cancel");
    btGo1 = Button("btGo1", "Test send Message");
    layout->addLayout(ButtonRow({btSave1, btCancel1}, btGo1));

    auto* account = Named(new QGroupBox("SMTP Server"), "gbSMTP");
    QGridLayout* grid = Grid(account);
    edSMTPHost = AddField(grid, 0, 0, "LSMTPHost", "Server", Edit("edSMTPHost"));
    // The port field shows the service name instead of a number until the stored account is shown.
    edSMTPPort = AddField(grid, 0, 2, "LSMTPPort", "Port", Edit("edSMTPPort", "SMTP"));
    edSMTPEmailFrom =
        AddField(grid, 1, 0, "LSMTPEmailFrom", "E-mail From", Edit("edSMTPEmailFrom"));
    cbSMTPAuthlog =
        AddField(grid, 1, 2, "LSMTPAuth", "Authentication", Named(new QComboBox, "cbSMTPAuthlog"));
    // The item order matters: PageAccounts saves the current index, so reordering the items would
    // change what stored accounts mean.
    cbSMTPAuthlog->addItems({"None", "Plain", "Login", "CramMD5", "CarmSHA1", "AutoSelect"});
    edSMTPLogin = AddField(grid, 2, 0, "LSMTPLogin", "Login", Edit("edSMTPLogin"));
    edSMTPPassword =
        AddField(grid, 2, 2, "LSMTPPassword", "Password", PasswordEdit("edSMTPPassword"));
    btSaveSMTP = Button("btSaveSMTP", "Save");
    btCancelSMTP = Button("btCancelSMTP", "Cancel");
    grid->addLayout(ButtonRow({btSaveSMTP, btCancelSMTP}), 3, 0, 1, 4);
    layout->addWidget(account);
    layout->addStretch();
    // Handlers index m_pages by page number, so slot 0 must hold the e-mail page's controls;
    // ConnectEdits reads this array, so it must be filled first.
    m_pages[0] = {chEnable1, spDelay1, btSave1, btCancel1, btGo1};
    return page;
}

QWidget* EventsTab::BuildIcqPage() {
    auto* page = Named(new QWidget, "tsICQ");
    QVBoxLayout* layout = PageLayout(page);
    chEnable2 = EnableBox("chEnable2", "Enable ICQ Alert Messaging");
    spDelay2 = Spinner("spDelay2", 0, kMaxDelay, 0);
    QGridLayout* fields = EventFields(layout, chEnable2, "LDelay2", spDelay2);
    edUIN = AddField(fields, 2, 0, "LUIN", "UIN", Edit("edUIN"), 3);
    meICQ = Memo("meICQ");
    layout->addWidget(meICQ);
    btSave2 = Button("btSave2", "Save");
    btCancel2 = Button("btCancel2", "Cancel");
    btGo2 = Button("btGo2", "Test send Message");
    layout->addLayout(ButtonRow({btSave2, btCancel2}, btGo2));

    auto* account = Named(new QGroupBox("ICQ Server"), "gbICQ");
    QGridLayout* grid = Grid(account);
    // The public login server until the account is loaded.
    edICQServer =
        AddField(grid, 0, 0, "LICQServer", "Server", Edit("edICQServer", "login.icq.com"));
    // Port 5190 is shown until the account is loaded.
    edICQPort = AddField(grid, 0, 2, "LICQPort", "Port", Edit("edICQPort", "5190"));
    edICQUIN = AddField(grid, 1, 0, "LICQUIN", "UIN of UPS Sever", Edit("edICQUIN"));
    edICQPassword = AddField(grid, 1, 2, "LICQPassword", "Password", PasswordEdit("edICQPassword"));
    cbICQProxyType =
        AddField(grid, 2, 0, "LProxyType", "Proxy", Named(new QComboBox, "cbICQProxyType"));
    // As with authentication, the proxy type is saved by index, so the order matters.
    cbICQProxyType->addItems({"None", "SOCKS4", "SOCKS5", "HTTPS", "HTTP"});
    chProxyAuth = EnableBox("chProxyAuth", "Proxy Authentication");
    // The authentication box takes two columns in place of a label and a field.
    grid->addWidget(chProxyAuth, 2, 2, 1, 2);
    edProxyServer = AddField(grid, 3, 0, "LProxyServer", "Proxy Server", Edit("edProxyServer"));
    edProxyPort = AddField(grid, 3, 2, "LProxyPort", "Port", Edit("edProxyPort"));
    edProxyUser = AddField(grid, 4, 0, "LProxyUser", "User", Edit("edProxyUser"));
    edProxyPassword =
        AddField(grid, 4, 2, "LProxyPassword", "Password", PasswordEdit("edProxyPassword"));
    btSaveICQ = Button("btSaveICQ", "Save");
    btCancelICQ = Button("btCancelICQ", "Cancel");
    grid->addLayout(ButtonRow({btSaveICQ, btCancelICQ}), 5, 0, 1, 4);
    layout->addWidget(account);
    layout->addStretch();
    m_pages[1] = {chEnable2, spDelay2, btSave2, btCancel2, btGo2};
    return page;
}

QWidget* EventsTab::BuildBroadcastPage() {
    auto* page = Named(new QWidget, "tsBroadcast");
    QVBoxLayout* layout = PageLayout(page);
    chEnable3 = EnableBox("chEnable3", "Enable Broadcast Alert Messaging");
    spDelay3 = Spinner("spDelay3", 0, kMaxDelay, 0);
    QGridLayout* fields = EventFields(layout, chEnable3, "LDelay3", spDelay3);
    // The terminals of this user get the message, of every user for "*".
    edIPAddress =
        AddField(fields, 2, 0, "LRecipientUser", "User (name, * for all)", Edit("edIPAddress"), 3);
    meBroadcast = Memo("meBroadcast");
    layout->addWidget(meBroadcast);
    btSave3 = Button("btSave3", "Save");
    btCancel3 = Button("btCancel3", "Cancel");
    btGo3 = Button("btGo3", "Test send Message");
    layout->addLayout(ButtonRow({btSave3, btCancel3}, btGo3));
    layout->addStretch();
    // The terminal-message page fills slot 2 of m_pages.
    m_pages[2] = {chEnable3, spDelay3, btSave3, btCancel3, btGo3};
    return page;
}

QWidget* EventsTab::BuildExecutePage() {
    auto* page = Named(new QWidget, "tsExecute");
    QVBoxLayout* layout = PageLayout(page);
    chEnable4 = EnableBox("chEnable4", "Enable Execute Programm");
    spDelay4 = Spinner("spDelay4", 0, kMaxDelay, 0);
    QGridLayout* fields = EventFields(layout, chEnable4, "LDelay4", spDelay4);
    edCommandLine =
        AddField(fields, 2, 0, "LCommandLine", "Command line", Edit("edCommandLine"), 3);
    edParameters = AddField(fields, 3, 0, "LParameters", "Parameters", Edit("edParameters"), 3);
    // The program timeout runs from 1 to kMaxExecTimeout minutes and starts at 1.
    spExecTimeout = AddField(fields, 4, 0, "LExecTimeout", "Timeout to cancel command (minutes)",
                             Spinner("spExecTimeout", 1, kMaxExecTimeout, 1));
    btSave4 = Button("btSave4", "Save");
    btCancel4 = Button("btCancel4", "Cancel");
    btGo4 = Button("btGo4", "Test Execute Programm");
    layout->addLayout(ButtonRow({btSave4, btCancel4}, btGo4));
    layout->addStretch();
    // The program page fills slot 3 of m_pages.
    m_pages[3] = {chEnable4, spDelay4, btSave4, btCancel4, btGo4};
    return page;
}

EventsTab::EventsTab(LanguageTexts& texts, QWidget* parent) : QWidget(parent), m_texts(texts) {
    BuildList();
    pgEvents = Named(new QTabWidget, "pgEvents");
    // Tabs are added in page order, so a tab's index equals its page index, which ShowTestResult
    // relies on for the page's name.
    pgEvents->addTab(BuildMailPage(), "E-mail");
    pgEvents->addTab(BuildIcqPage(), "ICQ");
    pgEvents->addTab(BuildBroadcastPage(), "Broadcast");
    pgEvents->addTab(BuildExecutePage(), "Execute");
    // A page kept for text messages to phones, which this version does not send.
    int sms = pgEvents->addTab(Named(new QWidget, "tsSMS"), "SMS");
    // Added last and hidden, it takes index 4 and leaves the indexes of the four channel tabs
    // unchanged.
    pgEvents->setTabVisible(sms, false);
    LTestResult = Named(new QLabel, "LTestResult");
    LTestResult->setWordWrap(true);
    // The test result can be selected and copied with the mouse.
    LTestResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* right = new QVBoxLayout;
    // The tab control takes the spare height; the result line stays below it.
    right->addWidget(pgEvents, 1);
    right->addWidget(LTestResult);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(GridEvents);
    layout->addLayout(right, 1);
    // Connected last, once every control exists and m_pages is filled.
    ConnectEdits();
}

}  // namespace qv
