#include "manager/manager_app.h"

#include "e2e/upssim_harness.h"
#include "manager/qt_loop.h"
#include "manager/settings_tab.h"
#include "manager/simple_face.h"
#include "manager/status_lamp.h"
#include "shared/board_fixture.h"
#include "shared/board_posts.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"
#include "support/process.h"
#include "support/pseudo_terminal.h"
#include "support/scoped_environment.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <chrono>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;

// The whole manager in the fixture's home, with the settings the test stores first.
class SettingsWiringTest : public test::BoardTest {
  protected:
    void Store(bool asService, const std::optional<std::string>& port) {
        ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([&](SettingsDocument& settings) {
            settings.SetDword(setting::kAsService, asService ? 1 : 0);
            if (port)
                settings.SetString(setting::kPort, *port);
            else
                settings.Delete(setting::kPort);
        }),
                  "");
    }
    std::optional<std::string> StoredPort() {
        std::vector<std::string> problems;
        return SettingsStore(PathsForHome(home.Path())).Read(problems).String(setting::kPort);
    }
    ManagerArguments Arguments() {
        ManagerArguments arguments;
        arguments.home = home.Path();
        return arguments;
    }
};

// Unticking "Run as System Service" gives the control the port back once the service is
// removed; ticking it takes the port away before the service is installed.
TEST_F(SettingsWiringTest, TheServiceBoxSwitchesTheControlsRelayMode) {
    test::ScopedEnvironment elevate("QV_ELEVATE", "");
    test::ScopedEnvironment program("QV_SERVICE_PROGRAM", "/bin/true");
    Store(true, "USB");
    ManagerApp manager(Arguments());
    QCheckBox* box = manager.Window().tb2->chAsService2;
    ASSERT_TRUE(manager.Control().RelayMode());
    ASSERT_TRUE(box->isEnabled());

    box->click();
    EXPECT_TRUE(manager.Control().RelayMode());  // until the service is gone
    ASSERT_TRUE(test::RunUntil([&] { return box->isEnabled(); }));
    EXPECT_FALSE(manager.Control().RelayMode());

    box->click();
    EXPECT_TRUE(manager.Control().RelayMode());  // at once, before the installation
    ASSERT_TRUE(test::RunUntil([&] { return box->isEnabled(); }));
    EXPECT_TRUE(manager.Control().RelayMode());
}

// Relaying, the board tick takes the service's readings (DxS) and a command goes to the service
// (RxS: the battery test); the tab's lamps show it and go out again.
TEST_F(SettingsWiringTest, APollLightsTheTabsLinkLamps) {
    Store(true, "USB");
    ASSERT_TRUE(PublishData(board, "DataUPS", "231.0 190.0 228.0 037 50.0 13.0 25.0 00000001"));
    ManagerApp manager(Arguments());
    const SettingsTab& tab = *manager.Window().tb2;
    for (const StatusLamp* lamp : {tab.TxD, tab.RxD, tab.DxS, tab.RxS})
        EXPECT_FALSE(lamp->Lit());
    manager.Start();
    manager.Control().BatteryTest();  // what the test button asks for
    bool requestShown = false, dataShown = false, sendShown = false;
    EXPECT_TRUE(test::RunUntil([&] {
        requestShown |= tab.RxS->Lit();
        dataShown |= tab.DxS->Lit();
        sendShown |= tab.TxD->Lit() || tab.RxD->Lit();
        return requestShown && dataShown;
    }));
    EXPECT_FALSE(sendShown);  // no port of its own while relaying
    EXPECT_TRUE(test::RunUntil([&] { return !tab.RxS->Lit() && !tab.DxS->Lit(); }));
}

// A read interval changed by the user and a port picked by hand reach the manager's own control
// at once, and are saved.
TEST_F(SettingsWiringTest, TheIntervalAndAPortPickedByHandReachTheControl) {
    test::PseudoTerminal first, second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    test::ScopedEnvironment ports("QV_SERIAL_PORTS",
                                  first.DevicePath() + ":" + second.DevicePath());
    Store(false, first.DevicePath());
    ManagerApp manager(Arguments());
    SettingsTab& tab = *manager.Window().tb2;
    ASSERT_EQ(manager.Control().Port(), first.DevicePath());

    tab.spPeriod->setValue(5);
    EXPECT_EQ(manager.Control().PollTimer().Period(), 5000ms);

    const int index = tab.cbPortAdv->findText(QString::fromStdString(second.DevicePath()));
    ASSERT_GE(index, 0);
    tab.cbPortAdv->setCurrentIndex(index);
    emit tab.cbPortAdv->activated(index);
    EXPECT_EQ(manager.Control().Port(), second.DevicePath());
    EXPECT_EQ(StoredPort(), second.DevicePath());
    std::vector<std::string> problems;
    EXPECT_EQ(SettingsStore(PathsForHome(home.Path())).Read(problems).Integer(setting::kInterval),
              5);
}

// Two silent pseudo-terminals and the simulated UPS as the machine's ports. A link lost on the
// first port, or no stored port at start, starts the search through the manager's own control:
// it finds and saves the simulator's port, the control polls there, and the UPS's answer lets
// the service be installed.
TEST_F(SettingsWiringTest, ASearchThroughTheControlFindsTheSimulatedUps) {
    test::PseudoTerminal first, second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    test::UpsSimulatorProcess simulator;
    ASSERT_TRUE(simulator.Ready());
    const std::string& link = simulator.Link();
    test::ScopedEnvironment ports("QV_SERIAL_PORTS",
                                  first.DevicePath() + ":" + second.DevicePath() + ":" + link);

    const struct {
        const char* what;
        std::optional<std::string> stored;
    } cases[] = {{"a lost link", first.DevicePath()}, {"no stored port", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store(false, c.stored);
        ManagerApp manager(Arguments());
        QCheckBox* box = manager.Window().tb2->chAsService2;
        EXPECT_FALSE(box->isEnabled());  // nothing has answered yet
        manager.Start();
        ASSERT_TRUE(test::RunUntil([&] { return StoredPort() == link; }, 30000));
        EXPECT_EQ(manager.Control().Port(), link);
        QComboBox* list = manager.Window().tb2->cbPortAdv;
        EXPECT_EQ(list->currentData().toString().toStdString(), link);
        EXPECT_EQ(manager.Window().tabSimple->cbPort->currentIndex(), list->currentIndex());
        EXPECT_TRUE(test::RunUntil([&] { return box->isEnabled(); }));
    }
}

}  // namespace
}  // namespace qv
