/*
 * Builds the shared setup for the settings page tests: a main window whose settings tab, simple
 * face and timeline are reached through references, a settings store over a temporary home, and a
 * service control whose elevation command is a script. MakePage builds the page with hooks that
 * append each request the page makes of its owner to the recording fields, so a test acts on
 * widgets and then reads posts, periods, relay changes, reloads, chosen ports, searches and
 * messages. The constructor builds the page once, and a test may rebuild it with another
 * elevation.
 */
#pragma once

#include "manager/main_window.h"
#include "manager/qt_scheduler.h"
#include "manager/service_control.h"
#include "manager/settings_page.h"
#include "manager/settings_tab.h"
#include "manager/simple_face.h"
#include "manager/timeline_view.h"
#include "shared/setting_names.h"
#include "support/recording_sinks.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// The commands posted to the service, in order.
using Posts = std::vector<std::pair<std::string, std::string>>;

// The Settings tab's page over a main window, a settings file in a fresh home and a service
// control whose commands are recorded; the hooks record what the page asks of its owner.
class SettingsPageTest : public ::testing::Test {
  protected:
    // The page is built in the constructor body, after every field below has been initialised,
    // because it refers to the window, store, service and log.
    SettingsPageTest() { MakePage(); }

    // A page over a service control whose elevation command records its arguments.
    void MakePage(std::string elevation = {}) {
        // The old page goes first, before the service it refers to is replaced a few lines down.
        page.reset();
        ServiceControlOptions options;
        // An empty elevation selects a script that writes each of its arguments on its own line to
        // the record file, so a test can read which service command was run; a non-empty one is
        // used as given.
        options.elevation = elevation.empty()
                                ? scripts.Script("elevate", "printf '%s\\n' \"$@\" > '" +
                                                                scripts.File("record") + "'\n")
                                : elevation;
        options.serviceProgram = "/usr/sbin/QVManager";
        service = std::make_unique<ServiceControl>(scheduler, log, options);
        SettingsPage::Hooks hooks;
        // Each post is kept as a (name, text) pair in the order the page sent it.
        hooks.postToService = [this](std::string_view name, std::string_view text) {
            posts.emplace_back(name, text);
        };
        hooks.periodChanged = [this](int seconds) { periods.push_back(seconds); };
        hooks.relayModeChanged = [this](bool relay) { relayChanges.push_back(relay); };
        hooks.reload = [this] { ++reloads; };
        hooks.portChosen = [this](const std::string& port) { chosenPorts.push_back(port); };
        // Every search is counted, and only those flagged as a person's are counted again, so the
        // gap between the two counts gives the program's own searches.
        hooks.searchRequested = [this](bool byPerson) {
            ++searches;
            searchesByPerson += byPerson ? 1 : 0;
        };
        // Fixed answers that the page saves with the other settings; the tests read them back as
        // the stored language and advanced-interface values.
        hooks.language = [] { return 1031; };
        hooks.advancedFace = [] { return true; };
        hooks.showMessage = [this](const std::string& message) { messages.push_back(message); };
        page = std::make_unique<SettingsPage>(window, store, *service, log, "/usr/bin/QV_Manager",
                                              hooks);
    }

    // Writes through a fresh store, bypassing the page; the test requires Update to return an
    // empty string.
    void Store(const std::function<void(SettingsDocument&)>& change) {
        ASSERT_EQ(SettingsStore(paths).Update(change), "");
    }
    // Reads the file anew on each call, so a test sees what the page has saved by then; reading
    // problems are dropped.
    SettingsReader Stored() {
        std::vector<std::string> problems;
        return SettingsStore(paths).Read(problems);
    }
    // Raw file text, for byte-for-byte comparisons before and after an action.
    std::string File() { return test::ReadFile(paths.SettingsFile()); }
    // Sends only a key press, with no release, straight to the widget; the password test types and
    // erases characters this way.
    void Type(QWidget* widget, Qt::Key key, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
    }
    // Relaying an installed service that serves the network.
    void LoadRelaying() {
        Store([](SettingsDocument& d) {
            d.SetDword(setting::kAsService, 1);
            d.SetDword(setting::kAsServer, 1);
        });
        page->Load();
        // Each test then starts from an empty record of posts.
        posts.clear();
    }

    test::TempDir home;
    Paths paths = PathsForHome(home.Path());
    test::TempDir config;
    // Autostart entries are written under this directory, where the auto-run test looks for them.
    test::ScopedEnvironment xdg{"XDG_CONFIG_HOME", config.Path()};
    // The page's port lists show these two after USB, in this order.
    test::ScopedEnvironment serialPorts{"QV_SERIAL_PORTS", "/dev/ttyFAKE0:/dev/ttyFAKE1"};
    test::TempDir scripts;
    LanguageTexts texts;
    MainWindow window{texts};
    SettingsTab& tab = *window.tb2;
    SimpleFace& simple = *window.tabSimple;
    TimelineView& timeline = *window.tb2->Timeline;
    test::RecordingLog log;
    bool writable = true;
    // The store asks this callback whether the file may be written; a test clears writable before
    // Load to make the settings read-only.
    ManagerSettingsStore store{paths, log, [this](const std::string&) { return writable; }};
    QtScheduler scheduler{TimeScale(1)};
    std::unique_ptr<ServiceControl> service;
    std::unique_ptr<SettingsPage> page;
    Posts posts;
    std::vector<int> periods;
    std::vector<bool> relayChanges;
    int reloads = 0;
    std::vector<std::string> chosenPorts;
    int searches = 0;
    int searchesByPerson = 0;
    std::vector<std::string> messages;
};

}  // namespace qv
