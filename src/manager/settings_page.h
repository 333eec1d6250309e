#pragma once

#include "manager/manager_settings.h"
#include "platform/log_sink.h"

#include <QObject>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;

namespace qv {

class MainWindow;
class ServiceControl;

// What the "Settings" tab and the simple face's twin boxes do: shows the main settings at each
// load, saves every change the user makes at once (a change made by loading or by mirroring
// the twin box never saves), keeps the timeline consistent, installs and removes the service,
// keeps "Auto Run" in the desktop's autostart and opens the Network UPS Tools dialog. Holds
// RelayMode: the manager relays the service ("As Service").
class SettingsPage final : public QObject {
  public:
    struct Hooks {
        // Posts a command to the service on the board; called only in RelayMode.
        std::function<void(std::string_view name, std::string_view text)> postToService;
        // The poll period in seconds, at every change of its editor.
        std::function<void(int seconds)> periodChanged;
        // RelayMode changed: set before the service is installed, cleared after its removal.
        std::function<void(bool relay)> relayModeChanged;
        // The manager's whole settings load, run after an installation or a removal.
        std::function<void()> reload;
        // A port chosen by hand in either list (not in RelayMode): its stored name.
        std::function<void(const std::string& port)> portChosen;
        // A search button, or a load that found no stored port.
        std::function<void(bool byPerson)> searchRequested;
        // The power-failure delays after the user changed one (the rules applied).
        std::function<void(const TimelineDelays&)> delaysChanged;
        // The language and the face in force, saved with the rest.
        std::function<int()> language;
        std::function<bool()> advancedFace;
        // Tells the user once why the settings cannot be changed.
        std::function<void(const std::string& message)> showMessage;
    };

    SettingsPage(MainWindow& window, ManagerSettingsStore& store, ServiceControl& service,
                 LogSink& log, std::string programFile, Hooks hooks);

    // The page's part of the settings load: refills both port lists ("USB", then the machine's
    // serial ports), takes the settings as `read` holds them and shows every value in its
    // controls on both faces.
    void Load(const SettingsFileRead& read);
    void Load() { Load(m_store.ReadFile()); }
    // Saves the main settings and, in RelayMode, tells the service to reload them.
    void Save();
    // The "Network UPS Tools" dialog with the values the file holds now; OK saves them and, in
    // RelayMode, tells the service to reload the settings. Cancel saves nothing.
    void EditNutServer();

    const ManagerSettings& Values() const { return m_values; }
    bool RelayMode() const { return m_relayMode; }
    bool ReadOnly() const { return m_readOnly; }

    // The UPS has answered on the chosen port: "Run as System Service" may be ticked. Choosing
    // another port takes that back until the UPS answers there.
    void SetServiceBoxesEnabled(bool enabled);

    // The port lists as the search walks them: the stored name of each entry, "USB" first.
    std::vector<std::string> PortNames() const;
    // Whether an entry of the lists is one of the serial ports the machine has (not one shown
    // because it was stored).
    bool MachinePort(const std::string& port) const { return m_machinePorts.contains(port); }
    // Selects that entry in both lists; `save` stores it as "Port".
    void SelectPort(int index, bool save);

  private:
    void WireControls();
    void ShowValues();
    void ShowPort();
    void FillPortLists();
    void ApplyServiceState();
    void ApplyServerState();
    void ShowReadOnly();
    void TimelineChanged();
    void AutoRunClicked(QCheckBox* box, QCheckBox* twin);
    void AsServiceClicked(QCheckBox* box, QCheckBox* twin);
    void PostAsServer();
    void PortChosen(QComboBox* list, QComboBox* twin);
    void InstallService(bool install);
    void SetRelayMode(bool relay);
    // Runs `show` as a load or a mirror: the changes it makes are not the user's.
    void Showing(const std::function<void()>& show);

    MainWindow& m_window;
    ManagerSettingsStore& m_store;
    ServiceControl& m_service;
    LogSink& m_log;
    std::string m_programFile;
    Hooks m_hooks;
    ManagerSettings m_values;
    bool m_showing = false;
    bool m_relayMode = false;
    bool m_installing = false;
    std::set<std::string> m_machinePorts;
    bool m_readOnly = false;
    bool m_readOnlyShown = false;
};

}  // namespace qv
