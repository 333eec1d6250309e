/*
 * Binds the settings controls of both faces to the stored settings. WireControls connects each
 * control once: signals only the user raises (clicked, activated, textEdited) save directly, while
 * value signals that also fire on programmatic changes save only when m_showing is false, which
 * Showing raises around loads and twin mirroring. Load refills the port lists, reads the store and
 * shows the values; Save reads every control back into m_values and stores them. The service boxes
 * drive InstallService, which sets RelayMode before the command and settles the boxes, RelayMode,
 * the save and the reload when ServiceControl reports back.
 */
#include "manager/settings_page.h"

#include "manager/autostart_entry.h"
#include "manager/control_texts.h"
#include "manager/main_tab.h"
#include "manager/main_window.h"
#include "manager/nut_server_dialog.h"
#include "manager/service_control.h"
#include "manager/settings_tab.h"
#include "manager/simple_face.h"
#include "manager/timeline_view.h"
#include "platform/serial_port.h"
#include "platform/serial_ports.h"
#include "shared/board_posts.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace qv {

namespace {

// Used as both the text and the item data of the first entry in each port list.
constexpr const char* kUsbPort = "USB";

QString FromText(const std::string& text) {
    return QString::fromStdString(text);
}

// The item data is the stored port name: kUsbPort for the first entry, the device path for a
// machine port, and the stored name for an entry ShowPort added.
std::string PortNameAt(const QComboBox& list, int index) {
    return list.itemData(index).toString().toStdString();
}

}  // namespace

SettingsPage::SettingsPage(MainWindow& window, ManagerSettingsStore& store, ServiceControl& service,
                           LogSink& log, std::string programFile, Hooks hooks)
    : m_window(window),
      m_store(store),
      m_service(service),
      m_log(log),
      m_programFile(std::move(programFile)),
      m_hooks(std::move(hooks)) {
    WireControls();
}

void SettingsPage::Showing(const std::function<void()>& show) {
    // The previous value is restored rather than cleared, so a Showing inside another leaves the
    // outer one still marked until it ends.
    bool wasShowing = std::exchange(m_showing, true);
    show();
    m_showing = wasShowing;
}

void SettingsPage::WireControls() {
    SettingsTab& tab = *m_window.tb2;
    SimpleFace& simple = *m_window.tabSimple;
    TimelineView& timeline = *tab.Timeline;

    // Check boxes: "clicked" comes from the user only; their twins follow without a click.
    for (auto [box, twin] :
         {std::pair{simple.chAutoRun, tab.chAutoRun2}, {tab.chAutoRun2, simple.chAutoRun}})
        connect(box, &QCheckBox::clicked, this, [this, box, twin] { AutoRunClicked(box, twin); });
    // Each pair is wired both ways; setChecked on the twin emits toggled but not clicked, so
    // mirroring never loops back into these handlers.
    for (auto [box, twin] : {std::pair{simple.chRunMinimize, tab.chRunMinimize2},
                             {tab.chRunMinimize2, simple.chRunMinimize}})
        connect(box, &QCheckBox::clicked, this, [this, box, twin] {
            // Save then reads the advanced face's box, which now matches whichever box was
            // clicked.
            Showing([&] { twin->setChecked(box->isChecked()); });
            Save();
        });
    for (auto [box, twin] : {std::pair{simple.chAsService, tab.chAsService2},
                             {tab.chAsService2, simple.chAsService}}) {
        connect(box, &QCheckBox::clicked, this, [this, box, twin] { AsServiceClicked(box, twin); });
        // toggled also fires on setChecked, so loaded or mirrored values reapply the port and
        // search state as well.
        connect(box, &QCheckBox::toggled, this, [this] { ApplyServiceState(); });
    }
    connect(tab.chRunAsServer, &QCheckBox::toggled, this, [this] { ApplyServerState(); });
    // In RelayMode the service gets both the settings reload from Save and then the AsServer post.
    connect(tab.chRunAsServer, &QCheckBox::clicked, this, [this] {
        Save();
        PostAsServer();
    });
    connect(tab.btNutServer, &QPushButton::clicked, this, [this] { EditNutServer(); });

    // Editors: a change outside a load is the user's.
    auto saveWhenUsers = [this] {
        if (!m_showing)
            Save();
    };
    connect(tab.edCommPort, &QSpinBox::valueChanged, this, saveWhenUsers);
    connect(m_window.tb1->spTimeOut, &QSpinBox::valueChanged, this, saveWhenUsers);
    // textEdited fires only for typing, so no m_showing check is needed.
    connect(tab.edServerPassword, &QLineEdit::textEdited, this, [this] { Save(); });
    // Saves once editing ends, not at each keystroke.
    connect(tab.edListenAddresses, &QLineEdit::editingFinished, this, saveWhenUsers);
    // The period hook runs before the value is stored; during a load, Load calls the hook itself.
    connect(tab.spPeriod, &QSpinBox::valueChanged, this, [this](int seconds) {
        if (m_showing)
            return;
        if (m_hooks.periodChanged)
            m_hooks.periodChanged(seconds);
        Save();
    });
    // The power-on delay is watched too, so changing it runs TimelineChanged, though the rules
    // touch only the other four delays.
    for (QSpinBox* editor :
         {timeline.spClientsShutdown, timeline.spServerShutdown, timeline.spUPSShutdown,
          timeline.spNotificationDelay, timeline.spPowerOnDelay})
        connect(editor, &QSpinBox::valueChanged, this, [this] {
            if (!m_showing)
                TimelineChanged();
        });

    // The port lists: "activated" comes from the user only.
    connect(simple.cbPort, &QComboBox::activated, this,
            [this, &simple, &tab] { PortChosen(simple.cbPort, tab.cbPortAdv); });
    // setCurrentIndex does not emit activated, so ports selected in code (ShowPort, SelectPort)
    // never reach PortChosen.
    connect(tab.cbPortAdv, &QComboBox::activated, this,
            [this, &simple, &tab] { PortChosen(tab.cbPortAdv, simple.cbPort); });
    for (QToolButton* search : {simple.btFindPort, tab.btFindPort1})
        connect(search, &QToolButton::clicked, this, [this] {
            // A button passes true for byPerson; Load passes false when no port is stored.
            if (m_hooks.searchRequested)
                m_hooks.searchRequested(true);
        });
}

void SettingsPage::Load(const SettingsFileRead& read) {
    // Filled before the values are shown, so ShowPort looks up the stored port among the current
    // entries.
    FillPortLists();
    m_store.Load(read, m_values);
    // Set before anything can save: Save returns at once while it holds.
    m_readOnly = m_store.ReadOnlyMessage().has_value();
    Showing([this] { ShowValues(); });
    // Called directly because the period editor's signal is ignored while Showing runs.
    if (m_hooks.periodChanged)
        m_hooks.periodChanged(m_values.interval);
    ShowReadOnly();
    // With no stored port, a search starts on its own (byPerson false).
    if (m_values.port.empty() && m_hooks.searchRequested)
        m_hooks.searchRequested(false);
}

void SettingsPage::FillPortLists() {
    const std::vector<SerialPortEntry> ports = ListSerialPorts();
    // Rebuilt at each fill, so MachinePort reflects the ports present now, not those shown only
    // because they were stored.
    m_machinePorts.clear();
    for (const SerialPortEntry& port : ports)
        m_machinePorts.insert(port.device);
    for (QComboBox* list : {m_window.tabSimple->cbPort, m_window.tb2->cbPortAdv}) {
        Showing([&] {
            list->clear();
            list->addItem(kUsbPort, kUsbPort);
            for (const SerialPortEntry& port : ports)
                list->addItem(FromText(port.name), FromText(port.device));
        });
        // The open list shows every name whole, however narrow the closed one is.
        QAbstractItemView* view = list->view();
        // The widest entry plus both frame edges plus 8 pixels: a 120-pixel column with a 1-pixel
        // frame gives a 130-pixel minimum.
        view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth() + 8);
    }
}

void SettingsPage::ShowValues() {
    SettingsTab& tab = *m_window.tb2;
    SimpleFace& simple = *m_window.tabSimple;
    TimelineView& timeline = *tab.Timeline;
    const ManagerSettings& v = m_values;
    // Both twins are set directly; no clicked signal fires, so nothing installs, posts or saves
    // here.
    simple.chAutoRun->setChecked(v.autoRun);
    tab.chAutoRun2->setChecked(v.autoRun);
    simple.chRunMinimize->setChecked(v.runMinimize);
    tab.chRunMinimize2->setChecked(v.runMinimize);
    // Set first, so the state applied while the rest is shown matches the stored flag.
    SetRelayMode(v.asService);
    for (QCheckBox* box : {simple.chAsService, tab.chAsService2}) {
        box->setChecked(v.asService);
        // Relaying the service, the boxes may be cleared; otherwise they wait for the UPS.
        if (v.asService)
            box->setEnabled(true);
    }
    tab.chRunAsServer->setChecked(v.asServer);
    tab.edCommPort->setValue(v.communicationPort);
    tab.edServerPassword->setText(FromText(v.serverPassword));
    tab.edListenAddresses->setText(FromText(v.listenAddresses));
    // ShowPort may append an entry to both lists, so it runs after FillPortLists and before
    // anything reads the lists.
    ShowPort();
    tab.spPeriod->setValue(v.interval);
    m_window.tb1->spTimeOut->setValue(v.timeOutShutdown);
    timeline.spClientsShutdown->setValue(v.timeline.clients);
    timeline.spServerShutdown->setValue(v.timeline.server);
    timeline.spUPSShutdown->setValue(v.timeline.ups);
    timeline.spNotificationDelay->setValue(v.timeline.notification);
    timeline.spPowerOnDelay->setValue(v.timeOutPowerOn);
    for (QComboBox* modes : {m_window.tb1->cbShutdownMode, simple.cbShutdownMode1})
        modes->setCurrentIndex(v.shutdownMode);
    // Applied explicitly because toggled does not fire when a box already held the loaded value.
    ApplyServiceState();
    ApplyServerState();
}

// The stored port in both lists; a port that is no longer listed is shown all the same. Without
// one, the first serial port.
void SettingsPage::ShowPort() {
    QComboBox* list = m_window.tabSimple->cbPort;
    int index = -1;
    if (!m_values.port.empty()) {
        QString port = FromText(m_values.port);
        QString device = FromText(SerialDevicePath(m_values.port));
        // Matches item data against the stored name ignoring case, or exactly against the device
        // path derived from it; the first match wins.
        for (int i = 0; i < list->count() && index < 0; ++i) {
            QString name = list->itemData(i).toString();
            if (name.compare(port, Qt::CaseInsensitive) == 0 ||
                (!device.isEmpty() && name == device))
                index = i;
        }
        // The unknown port goes into both lists with the same text and data, keeping their indices
        // equal.
        if (index < 0) {
            for (QComboBox* each : {list, m_window.tb2->cbPortAdv})
                each->addItem(port, port);
            index = list->count() - 1;
        }
    } else {
        // Index 1 is the first serial port after USB; with only USB listed, USB is chosen.
        index = list->count() > 1 ? 1 : 0;
    }
    list->setCurrentIndex(index);
    // Both lists hold the same entries in the same order, so one index serves both.
    m_window.tb2->cbPortAdv->setCurrentIndex(index);
}

// Relaying the service, the manager has no port of its own: the lists are closed and the
// search is offered only without the service.
void SettingsPage::ApplyServiceState() {
    SettingsTab& tab = *m_window.tb2;
    SimpleFace& simple = *m_window.tabSimple;
    // Read from the advanced box; a click on the simple box reapplies this once the mirror toggles
    // the advanced one.
    bool asService = tab.chAsService2->isChecked();
    // Serving the network can only be set while the service box is ticked.
    tab.chRunAsServer->setEnabled(asService);
    for (QComboBox* list : {simple.cbPort, tab.cbPortAdv})
        list->setEnabled(!asService);
    // Search follows RelayMode, not the box, so it is off from the moment an installation begins.
    for (QToolButton* search : {simple.btFindPort, tab.btFindPort1})
        search->setEnabled(!m_relayMode);
}

void SettingsPage::ApplyServerState() {
    SettingsTab& tab = *m_window.tb2;
    bool on = tab.chRunAsServer->isChecked();
    // The server's own controls are usable only while serving is ticked.
    for (QWidget* control : tab.ServerControls())
        control->setEnabled(on);
}

// A user who may not write the settings sees them but cannot change them; told so once.
void SettingsPage::ShowReadOnly() {
    SettingsTab& tab = *m_window.tb2;
    SimpleFace& simple = *m_window.tabSimple;
    for (QWidget* control :
         {static_cast<QWidget*>(tab.findChild<QGroupBox*>("PStart")),
          static_cast<QWidget*>(tab.PTimeline), static_cast<QWidget*>(tab.spPeriod),
          static_cast<QWidget*>(m_window.tb1->spTimeOut), static_cast<QWidget*>(simple.chAutoRun),
          static_cast<QWidget*>(simple.chRunMinimize)})
        control->setEnabled(!m_readOnly);
    // Only disabled here; when not read-only, the simple box's state is left to the service and
    // port logic.
    if (m_readOnly)
        simple.chAsService->setEnabled(false);
    // m_readOnlyShown limits the message to the first read-only load, however many reloads follow.
    if (!m_readOnly || m_readOnlyShown)
        return;
    m_readOnlyShown = true;
    // m_readOnly came from has_value, so the message is present here.
    std::string message = *m_store.ReadOnlyMessage();
    m_log.Error(message);
    if (m_hooks.showMessage)
        m_hooks.showMessage(message);
}

void SettingsPage::Save() {
    // Read-only: nothing is stored and no reload is posted.
    if (m_readOnly)
        return;
    SettingsTab& tab = *m_window.tb2;
    TimelineView& timeline = *tab.Timeline;
    // The advanced face's twins stand for both faces, which are kept equal by mirroring.
    ManagerSettings& v = m_values;
    v.autoRun = tab.chAutoRun2->isChecked();
    v.runMinimize = tab.chRunMinimize2->isChecked();
    v.asService = tab.chAsService2->isChecked();
    v.asServer = tab.chRunAsServer->isChecked();
    v.communicationPort = tab.edCommPort->value();
    v.serverPassword = tab.edServerPassword->text().toStdString();
    v.listenAddresses = tab.edListenAddresses->text().toStdString();
    if (m_hooks.advancedFace)
        v.advancedInterface = m_hooks.advancedFace();
    // The port is the item data of the current entry (the stored name), not its shown text.
    v.port = PortNameAt(*m_window.tabSimple->cbPort, m_window.tabSimple->cbPort->currentIndex());
    if (m_hooks.language)
        v.language = m_hooks.language();
    v.interval = tab.spPeriod->value();
    v.timeOutShutdown = m_window.tb1->spTimeOut->value();
    v.timeline = {timeline.spClientsShutdown->value(), timeline.spServerShutdown->value(),
                  timeline.spUPSShutdown->value(), timeline.spNotificationDelay->value()};
    v.timeOutPowerOn = timeline.spPowerOnDelay->value();
    v.shutdownMode = m_window.tb1->cbShutdownMode->currentIndex();
    // The service is told to reload only when the store accepted the save and the manager relays
    // it.
    if (m_store.Save(v) && m_relayMode && m_hooks.postToService)
        m_hooks.postToService(board_post::kLoadSettings, "True");
}

void SettingsPage::EditNutServer() {
    NutServerDialog dialog(&m_window);
    TranslateControls(dialog, m_window.Texts());
    dialog.SetValues(m_store.LoadNutServer());
    // A read-only user may open and edit the dialog, but OK then stores nothing.
    if (dialog.exec() != QDialog::Accepted || m_readOnly)
        return;
    if (m_store.SaveNutServer(dialog.Values()) && m_relayMode && m_hooks.postToService)
        m_hooks.postToService(board_post::kLoadSettings, "True");
}

void SettingsPage::TimelineChanged() {
    TimelineView& timeline = *m_window.tb2->Timeline;
    // The corrected delays are written back under Showing, so the editors' signals do not re-enter
    // this method.
    TimelineDelays delays = ApplyTimelineRules(
        {timeline.spClientsShutdown->value(), timeline.spServerShutdown->value(),
         timeline.spUPSShutdown->value(), timeline.spNotificationDelay->value()});
    Showing([&] {
        timeline.spClientsShutdown->setValue(delays.clients);
        timeline.spServerShutdown->setValue(delays.server);
        timeline.spUPSShutdown->setValue(delays.ups);
        timeline.spNotificationDelay->setValue(delays.notification);
    });
    // Saved after the write-back, so the store and the hook both get the corrected delays.
    Save();
    if (m_hooks.delaysChanged)
        m_hooks.delaysChanged(delays);
}

void SettingsPage::AutoRunClicked(QCheckBox* box, QCheckBox* twin) {
    bool on = box->isChecked();
    // A failed autostart change is only logged; the box stays as clicked and is saved anyway.
    if (std::string error = SetAutostart(on, m_programFile); !error.empty())
        m_log.Error("(1350): " + error);
    Showing([&] { twin->setChecked(on); });
    Save();
}

void SettingsPage::AsServiceClicked(QCheckBox* box, QCheckBox* twin) {
    // Ignored while an installation or removal command runs.
    if (m_installing)
        return;
    bool on = box->isChecked();
    Showing([&] { twin->setChecked(on); });
    // Removing the service also turns serving off, and the service is told while RelayMode still
    // holds.
    if (!on && m_window.tb2->chRunAsServer->isChecked()) {
        m_window.tb2->chRunAsServer->setChecked(false);
        PostAsServer();
    }
    InstallService(on);
}

// Relaying the service, the service is told at once whether to serve the network.
void SettingsPage::PostAsServer() {
    if (m_relayMode && m_hooks.postToService)
        m_hooks.postToService(board_post::kAsServer,
                              m_window.tb2->chRunAsServer->isChecked() ? "True" : "False");
}

// The manager becomes a relay before the service starts, and polls by itself again only once
// the service is gone. The boxes wait for the command; the save and the reload follow it, also
// when it failed (logged): the boxes keep what the user chose.
void SettingsPage::InstallService(bool install) {
    // m_installing holds off AsServiceClicked and SetServiceBoxesEnabled until the report arrives.
    m_installing = true;
    QCheckBox* boxes[] = {m_window.tabSimple->chAsService, m_window.tb2->chAsService2};
    for (QCheckBox* box : boxes)
        box->setEnabled(false);
    // Only an installation sets RelayMode here; a removal keeps it until the command ends.
    if (install)
        SetRelayMode(true);
    // The array is captured by value, so the callback does not refer to this call's frame.
    m_service.Run(install, [this, install, boxes](bool succeeded) {
        // A failed installation leaves no service to relay: the boxes are cleared and the
        // manager goes on watching the UPS itself (the reason is in the log). A failed removal
        // leaves the service as it was.
        if (install && !succeeded) {
            Showing([&] {
                for (QCheckBox* box : boxes)
                    box->setChecked(false);
            });
        }
        if (!install && !succeeded) {
            Showing([&] {
                for (QCheckBox* box : boxes)
                    box->setChecked(true);
            });
        }
        // RelayMode follows the box's final state: a successful removal leaves it unticked and
        // ends relaying here.
        SetRelayMode(boxes[0]->isChecked());
        m_installing = false;
        // Re-enabled unless read-only, without waiting for SetServiceBoxesEnabled.
        for (QCheckBox* box : boxes)
            box->setEnabled(!m_readOnly);
        ApplyServiceState();
        // Save comes before the reload, so the reload reads what was just stored.
        Save();
        if (m_hooks.reload)
            m_hooks.reload();
    });
}

void SettingsPage::SetRelayMode(bool relay) {
    // A repeated value does nothing, so the hook fires only on a real change.
    if (relay == m_relayMode)
        return;
    m_relayMode = relay;
    ApplyServiceState();
    if (m_hooks.relayModeChanged)
        m_hooks.relayModeChanged(relay);
}

void SettingsPage::PortChosen(QComboBox* list, QComboBox* twin) {
    // In RelayMode a port choice is ignored.
    if (m_relayMode)
        return;
    // The twin takes the same index. Below, a ticked service box stays usable so the service can
    // still be removed, while an unticked one waits for SetServiceBoxesEnabled.
    Showing([&] { twin->setCurrentIndex(list->currentIndex()); });
    // The UPS has to answer on the new port before the service may be installed for it.
    for (QCheckBox* box : {m_window.tabSimple->chAsService, m_window.tb2->chAsService2})
        box->setEnabled(box->isChecked() && !m_readOnly);
    // Search is offered again for the new port.
    for (QToolButton* search : {m_window.tabSimple->btFindPort, m_window.tb2->btFindPort1})
        search->setEnabled(true);
    if (m_hooks.portChosen)
        m_hooks.portChosen(PortNameAt(*list, list->currentIndex()));
    Save();
}

void SettingsPage::SetServiceBoxesEnabled(bool enabled) {
    // Any of the three conditions keeps the boxes off: a refusal here, read-only settings, or a
    // command still running.
    for (QCheckBox* box : {m_window.tabSimple->chAsService, m_window.tb2->chAsService2})
        box->setEnabled(enabled && !m_readOnly && !m_installing);
}

std::vector<std::string> SettingsPage::PortNames() const {
    const QComboBox& list = *m_window.tabSimple->cbPort;
    std::vector<std::string> names;
    // Follows the lists' order, so index i here is index i for SelectPort.
    for (int i = 0; i < list.count(); ++i)
        names.push_back(PortNameAt(list, i));
    return names;
}

void SettingsPage::SelectPort(int index, bool save) {
    // No activated signal fires here, so PortChosen does not run; only `save` stores the choice.
    Showing([&] {
        m_window.tabSimple->cbPort->setCurrentIndex(index);
        m_window.tb2->cbPortAdv->setCurrentIndex(index);
    });
    if (save)
        Save();
}

}  // namespace qv
