/*
 * Builds the manager's main window: a stacked widget holds the simple face at index 0 and the
 * advanced face's tab widget at index 1, and an exclusive pair of checkable actions tracks which
 * face shows. Render copies a StatusDisplay into the bars, lamps, tray icon and animation of both
 * faces. The countdown callbacks drive the countdown labels, the title and the enabled state of
 * the shutdown buttons. Closing normally only hides the window to the tray; it really closes once
 * m_terminating is set, by Exit, EndSession or a confirmed close without a tray, and only then
 * does m_closed run.
 */
#include "manager/main_window.h"

#include "manager/animation_view.h"
#include "manager/battery_icons.h"
#include "manager/control_texts.h"
#include "manager/events_tab.h"
#include "manager/history_tab.h"
#include "manager/level_bar.h"
#include "manager/main_tab.h"
#include "manager/plain_text.h"
#include "manager/scheduler_tab.h"
#include "manager/settings_tab.h"
#include "manager/simple_face.h"
#include "manager/status_display.h"
#include "manager/status_lamp.h"
#include "shared/language_constants.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>

namespace qv {

namespace {

// Size of one face page; the window adds the menu bar's height to it.
constexpr QSize kClientArea{729, 512};

QString FromText(const std::string& text) {
    return QString::fromStdString(text);
}

// The range is set before the position, so the new position is judged against the new range.
void ShowBar(LevelBar* bar, const BarState& state) {
    bar->SetRange(state.minimum, state.maximum, state.overload);
    bar->SetPosition(state.position);
}

}  // namespace

MainWindow::MainWindow(LanguageTexts& texts, QWidget* parent)
    : QMainWindow(parent), m_texts(texts) {
    setObjectName("fmMainQVM");
    pcMain = new QStackedWidget(this);
    pcMain->setObjectName("pcMain");
    pcMain->setFixedSize(kClientArea);
    tabSimple = new SimpleFace(pcMain);
    tabSimple->setObjectName("tabSimple");
    pcMain->addWidget(tabSimple);

    tabAdvanceed = new QWidget(pcMain);
    tabAdvanceed->setObjectName("tabAdvanceed");
    pgAdv = new QTabWidget(tabAdvanceed);
    pgAdv->setObjectName("pgAdv");
    pgAdv->setGeometry(QRect(QPoint(0, 0), kClientArea));
    // The tabs are made without a parent; adding them to pgAdv reparents them.
    tb1 = new MainTab;
    tb1->setObjectName("tb1");
    pgAdv->addTab(tb1, "Main");
    tb2 = new SettingsTab;
    tb2->setObjectName("tb2");
    pgAdv->addTab(tb2, "Settings");
    tb3 = new SchedulerTab(m_texts);
    tb3->setObjectName("tb3");
    // Inserting at the Tab enum's value keeps tab indices equal to the enum: Main 0, Settings 1,
    // Scheduler 2, Events 3, with History appended at 4. ShowTab relies on this.
    pgAdv->insertTab(static_cast<int>(Tab::Scheduler), tb3, "Scheduler");
    tb4 = new EventsTab(m_texts);
    tb4->setObjectName("tb4");
    pgAdv->insertTab(static_cast<int>(Tab::Events), tb4, "Events");
    // The Events tab is refreshed each time it becomes current, not only when it is built.
    connect(pgAdv, &QTabWidget::currentChanged, this, [this](int index) {
        if (pgAdv->widget(index) == tb4)
            tb4->tb4Show();
    });
    tb5 = new HistoryTab;
    tb5->setObjectName("tb5");
    pgAdv->addTab(tb5, "History");
    pcMain->addWidget(tabAdvanceed);
    setCentralWidget(pcMain);

    BuildMenus();
    // Read once here; SetTrayAvailable can override it. closeEvent and changeEvent choose between
    // hiding and staying shown by this flag.
    m_trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    m_tray = new QSystemTrayIcon(BatteryIcon(kFirstBatteryImage), this);
    m_tray->setObjectName("TrayIcon");
    m_tray->setToolTip("Quorvane Manager");
    m_tray->setContextMenu(TrayMenu);
    // Only a single click or a double click toggles the window; a context click shows TrayMenu
    // instead.
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                    ToggleFromTray();
            });
    // Default exit question; SetExitQuestion replaces it.
    m_askExit = [this] {
        return AskPlain(this, windowTitle(), FromText(m_texts.Constant(constant::kCloseProgram)));
    };
    m_balloon = [this](const QString& title, const QString& text,
                       QSystemTrayIcon::MessageIcon icon) {
        // 10000 ms, so each balloon shows for ten seconds.
        m_tray->showMessage(title, text, icon, 10000);
    };
    // A fixed border with the system menu, the minimise and the close button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The fixed height is the face page plus the menu bar, so the whole page stays visible.
    setFixedSize(kClientArea.width(), kClientArea.height() + menuBar()->sizeHint().height());
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    SetCaptionAndTitle();
    // Labels show the UPS's texts, the board's and files' alike: never as markup.
    MakeLabelsPlain(this);
}

QAction* MainWindow::NewAction(const char* name, const char* caption) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    return action;
}

void MainWindow::BuildMenus() {
    AExit = NewAction("AExit", "Exit");
    AABout = NewAction("AABout", "&About...");
    AInterfaceAdvance = NewAction("AInterfaceAdvance", "Advanced Interface");
    ASimpleInterface = NewAction("ASimpleInterface", "Simple Interface");
    AShowLog = NewAction("AShowLog", "Show Log File");
    AHome = NewAction("AHome", "Home Page");
    AEmailSupprot = NewAction("AEmailSupprot", "Email to Support Service");
    ACheckUpdate = NewAction("ACheckUpdate", "Check for Update");
    ASettings = NewAction("ASettings", "Show Form");

    // The group is exclusive, so checking one face unchecks the other; AdvancedFace reads the
    // advanced action's check.
    m_faces = new QActionGroup(this);
    for (QAction* face : {ASimpleInterface, AInterfaceAdvance}) {
        face->setCheckable(true);
        m_faces->addAction(face);
    }
    ASimpleInterface->setChecked(true);
    // Only triggered, emitted by the user's pick, saves the face through m_faceChosen;
    // ShowSimpleFace and ShowAdvancedFace called from code only set the check and save nothing.
    connect(ASimpleInterface, &QAction::triggered, this, [this] {
        ShowSimpleFace();
        if (m_faceChosen)
            m_faceChosen(false);
    });
    connect(AInterfaceAdvance, &QAction::triggered, this, [this] {
        ShowAdvancedFace();
        if (m_faceChosen)
            m_faceChosen(true);
    });

    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("mnFile");
    file->addActions({AShowLog, AExit});
    QMenu* face = menuBar()->addMenu("&Interface");
    face->setObjectName("mnInterface");
    face->addActions({ASimpleInterface, AInterfaceAdvance});
    LanguageMenu = menuBar()->addMenu("&Language");
    LanguageMenu->setObjectName("mnLanguage");
    BuildLanguageMenu();
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("mnHelp");
    help->addActions({AHome, ACheckUpdate, AEmailSupprot, AABout});

    TrayMenu = new QMenu(this);
    TrayMenu->addAction(ASettings);
    TrayMenu->addSeparator();
    TrayMenu->addAction(AExit);
    // While the program is terminating, both tray items are greyed each time the menu opens.
    connect(TrayMenu, &QMenu::aboutToShow, this, [this] {
        ASettings->setEnabled(!m_terminating);
        AExit->setEnabled(!m_terminating);
    });
    connect(ASettings, &QAction::triggered, this, [this] { ShowForm(); });
    connect(AExit, &QAction::triggered, this, [this] { Exit(); });
}

// One radio item per language, the built-in English first, named "M" and the identifier.
void MainWindow::BuildLanguageMenu() {
    m_languages = new QActionGroup(this);
    for (const LanguageTexts::Language& language : m_texts.MenuLanguages()) {
        QAction* item = LanguageMenu->addAction(FromText(language.name));
        // For example, language id 3 gives object name "M3"; the id kept as data lets
        // ApplyLanguage find the item to check again.
        item->setObjectName("M" + QString::number(language.id));
        item->setData(language.id);
        item->setCheckable(true);
        item->setChecked(language.id == m_texts.SelectedId());
        m_languages->addAction(item);
        connect(item, &QAction::triggered, this, [this, id = language.id] { ChooseLanguage(id); });
    }
}

void MainWindow::ApplyLanguage(int languageId) {
    // The shutdown-mode index is read before the texts change and set back on both mode lists
    // afterwards, so the user's choice survives retranslation.
    int mode = tb1->cbShutdownMode->currentIndex();
    m_texts.Select(languageId);
    for (QAction* item : m_languages->actions())
        item->setChecked(item->data().toInt() == m_texts.SelectedId());
    TranslateControls(*this, m_texts);
    tb4->ShowEventNames();
    tb1->cbShutdownMode->setCurrentIndex(mode);
    tabSimple->cbShutdownMode1->setCurrentIndex(mode);
    SetCaptionAndTitle();
}

void MainWindow::ChooseLanguage(int languageId) {
    ApplyLanguage(languageId);
    // The owner saves the language in force, which may differ from the one asked for.
    if (m_languageChosen)
        m_languageChosen(m_texts.SelectedId());
    // The animation plays on the simple face only.
    if (AdvancedFace()) {
        tabSimple->GIF->Stop();
    } else {
        tabSimple->GIF->Play();
    }
}

void MainWindow::ShowSimpleFace() {
    ASimpleInterface->setChecked(true);
    // Index 0 is the simple face, in the order the constructor added the pages.
    pcMain->setCurrentIndex(0);
    SetCaptionAndTitle();
}

void MainWindow::ShowAdvancedFace() {
    AInterfaceAdvance->setChecked(true);
    pcMain->setCurrentIndex(1);
    // Turning to the advanced face always opens its "Main" tab.
    ShowTab(Tab::Main);
    SetCaptionAndTitle();
}

bool MainWindow::AdvancedFace() const {
    return AInterfaceAdvance->isChecked();
}

void MainWindow::ShowTab(Tab tab) {
    // Valid only because the tab order matches the Tab enum.
    pgAdv->setCurrentIndex(static_cast<int>(tab));
}

QString MainWindow::Caption() const {
    return FromText(m_texts.Constant(AdvancedFace() ? constant::kAdvancedInterface
                                                    : constant::kNoviceInterface));
}

void MainWindow::SetCaptionAndTitle() {
    setWindowTitle(Caption());
}

void MainWindow::Render(const StatusDisplay& display) {
    const StatusView& view = display.View();
    for (LevelBar* bar : {tabSimple->pbIU, tb1->pgUInput})
        ShowBar(bar, view.input);
    for (LevelBar* bar : {tabSimple->pbOU, tb1->pgUOutput})
        ShowBar(bar, view.output);
    for (LevelBar* bar : {tabSimple->pgBattary, tb1->pbBU})
        ShowBar(bar, view.battery);
    // The load bar exists only on the "Main" tab; it and its caption show only while the view
    // marks the load visible.
    ShowBar(tb1->pbLoad, view.load);
    tb1->pbLoad->setVisible(view.load.visible);
    tb1->LLoad->setVisible(view.load.visible);
    for (int position = 0; position < StatusDisplay::kLampCount; ++position)
        tb1->Lamp(position)->SetLit(display.LampLit(position));
    // The tray icon is rebuilt only when the image number changes.
    if (m_trayImage != view.trayImage) {
        m_trayImage = view.trayImage;
        m_tray->setIcon(BatteryIcon(m_trayImage));
    }
    // The animation is swapped only when it differs, so the one playing is not restarted on every
    // render; it is played again on each render while the window is visible.
    if (tabSimple->GIF->Shown() != view.animation)
        tabSimple->GIF->SetAnimation(view.animation);
    if (isVisible())
        tabSimple->GIF->Play();
    // An empty debug text leaves the "Last Error" edit field as it was.
    if (!view.debugText.empty())
        tb1->cbLastError1->setEditText(FromText(view.debugText));
    // Kept so that a later countdown start or stop still honours it when the buttons are
    // re-enabled.
    m_shutdownUpsAllowed = view.shutdownUpsEnabled;
    EnableShutdownButtons();
}

void MainWindow::ShowForm() {
    tabSimple->GIF->Play();
    show();
    // Only the minimised bit is cleared, so a maximised window stays maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    // Asked for again (a second start, the tray): in front of what covers it, with the focus.
    raise();
    activateWindow();
    SetCaptionAndTitle();
}

void MainWindow::ToggleFromTray() {
    if (isVisible()) {
        tabSimple->GIF->Stop();
        hide();
        return;
    }
    // Showing from the tray cancels a pending termination, so a later close hides the window
    // again.
    m_terminating = false;
    ShowForm();
}

void MainWindow::Exit() {
    // The short circuit asks the question only when the program is not already terminating and the
    // window is visible; a "No" leaves everything unchanged.
    if (m_terminating || !isVisible() || m_askExit()) {
        m_terminating = true;
        close();
    }
}

void MainWindow::EndSession() {
    m_terminating = true;
    close();
}

void MainWindow::HideToTray() {
    tabSimple->GIF->Stop();
    hide();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Without a tray to hide in, closing is the way out: it asks as "Exit" does.
    if (!m_terminating && !m_trayAvailable && m_askExit())
        m_terminating = true;
    if (m_terminating) {
        event->accept();
        if (m_closed)
            m_closed();
        return;
    }
    // Without a tray the ignored close leaves the window shown; with one it goes to the tray.
    event->ignore();
    if (!m_trayAvailable)
        return;
    HideToTray();
    // Only the first hide tells that the program still runs.
    if (m_firstHide)
        m_balloon("Information", FromText(m_texts.Constant(constant::kMinimize)),
                  QSystemTrayIcon::Information);
    m_firstHide = false;
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising hides to the tray only when a tray exists; otherwise the window stays minimised
    // in the taskbar.
    if (m_trayAvailable && event->type() == QEvent::WindowStateChange &&
        (windowState() & Qt::WindowMinimized))
        HideToTray();
}

void MainWindow::AddLastError(const QString& line) {
    for (QComboBox* list : {tabSimple->cbLastError, tb1->cbLastError1}) {
        // The newest line goes on top at index 0 of both lists and is selected.
        list->insertItem(0, line);
        list->setCurrentIndex(0);
    }
}

void MainWindow::EnableShutdownButtons() {
    // Shutdown needs the view's permission and no countdown; both tests are blocked during a
    // countdown; Cancel works only during one.
    tb1->btShutdown->setEnabled(m_shutdownUpsAllowed && !m_counting);
    tabSimple->btTest1->setEnabled(!m_counting);
    tb1->btTest2->setEnabled(!m_counting);
    tb1->btCancel->setEnabled(m_counting);
}

void MainWindow::CountdownStarted() {
    m_counting = true;
    // -1 matches no tick, so the first tick is always shown, even at zero seconds.
    m_shownSeconds = -1;
    EnableShutdownButtons();
    for (QLabel* label :
         {tabSimple->LLCountdown, tabSimple->LCountdown, tb1->LLCountdown1, tb1->LCountdown1})
        label->show();
    tabSimple->LCountdown->clear();
    tb1->LCountdown1->clear();
}

void MainWindow::CountdownTicked(int ticksLeft) {
    // Four ticks make a second: 40 ticks show 10, and 39 down to 36 all show 9, so the labels
    // change only once per second.
    int seconds = ticksLeft / 4;
    if (seconds == m_shownSeconds)
        return;
    m_shownSeconds = seconds;
    QString number = QString::number(seconds);
    tabSimple->LCountdown->setText(number);
    tb1->LCountdown1->setText(number);
    // During a countdown the title is the simple face's countdown caption plus the number, in
    // place of Caption; CountdownStopped restores Caption.
    setWindowTitle(tabSimple->LLCountdown->text() + " " + number);
    // While the window is hidden, a warning balloon repeats with each new second.
    if (!isVisible())
        m_balloon("Shutdown", FromText(m_texts.Constant(constant::kShutdown)) + " " + number,
                  QSystemTrayIcon::Warning);
}

void MainWindow::CountdownStopped() {
    m_counting = false;
    EnableShutdownButtons();
    for (QLabel* label :
         {tabSimple->LLCountdown, tabSimple->LCountdown, tb1->LLCountdown1, tb1->LCountdown1})
        label->hide();
    SetCaptionAndTitle();
}

}  // namespace qv
