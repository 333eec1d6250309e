/*
 * Checks a freshly built settings tab, with no page and no stored settings behind it: the caption,
 * enabled state and hint of each named control, and the range, starting value and hint of each
 * spin box. Controls are looked up by object name through Child, which records a missing name as a
 * failure and returns null, so each case asserts non-null before using the control. The timeline's
 * spin boxes are also checked for whether they fit inside the timeline panel.
 */
#include "manager/settings_tab.h"

#include "manager/control_texts.h"
#include "manager/qstring_printer.h"
#include "manager/status_lamp.h"
#include "manager/timeline_view.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>

namespace qv {
namespace {

class SettingsTabTest : public ::testing::Test {
  protected:
    // Searches every descendant by object name; the EXPECT records a missing name but lets the
    // test go on, so callers assert on the result.
    template <typename T>
    T* Child(const char* name) {
        T* child = tab.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    SettingsTab tab;
};

TEST_F(SettingsTabTest, ControlsHaveTheirCaptionsStatesAndHints) {
    struct Case {
        const char* name;
        const char* text;
        bool enabled;
        const char* hint;
    };
    // The service and server boxes and the communication labels start disabled, and the search
    // button carries the only hint.
    const Case cases[] = {
        {"LPeriod", "UPS Read Interval (sec)", true, ""},
        {"LPortAdv", "UPS Port", true, ""},
        {"btFindPort1", "...", true, "Auto Search UPS Port"},
        {"chAutoRun2", "Auto Run", true, ""},
        {"chRunMinimize2", "Run Minimize", true, ""},
        {"chAsService2", "Run as System Service", false, ""},
        {"chRunAsServer", "Run As UPS Server", false, ""},
        {"LCommPort", "Communication Port", false, ""},
        {"LServerPassword", "Password for Server", false, ""},
        {"LClients", "Clients", true, ""},
        {"LServer", "Server", true, ""},
        {"LUPS", "UPS", true, ""},
        {"LNotification", "Notification", true, ""},
        {"LLegendInputOff", "Input Power Off", true, ""},
        {"LLegendOutputOff", "Output Power Off", true, ""},
        {"LLegendTimeDelay", "Time Delay", true, ""},
        {"LLegendCountdown", "Countdown", true, ""},
        {"LLegendSystemShutdown", "System Shutdown", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* control = Child<QWidget>(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(ControlCaption(*control), c.text);
        EXPECT_EQ(control->isEnabled(), c.enabled);
        EXPECT_EQ(control->toolTip(), c.hint);
    }
    // The two editors start disabled too, and the password is echoed hidden.
    EXPECT_FALSE(tab.edCommPort->isEnabled());
    EXPECT_FALSE(tab.edServerPassword->isEnabled());
    EXPECT_EQ(tab.edServerPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(tab.PTimeline->title(), "Power Failure Shutdown Timeline");
    QStringList lamps;
    // Each entry pairs object name and caption: RxD and TxD show their own names, while DxS and
    // RxS show longer captions.
    for (StatusLamp* lamp : {tab.RxD, tab.TxD, tab.DxS, tab.RxS})
        lamps << lamp->objectName() + "=" + lamp->Caption();
    EXPECT_EQ(lamps, (QStringList{"RxD=RxD", "TxD=TxD", "DxS=Data From Service",
                                  "RxS=Request To Service"}));
}

// Each editor with its range, initial value and hint; of the timeline's, all but the power-on
// delay lie within the panel.
TEST_F(SettingsTabTest, EditorsHaveTheirRangesValuesAndHints) {
    struct Case {
        const char* name;
        int minimum, maximum, initial;
        const char* hint;
        bool visible;
    };
    // The maxima for clients, server and UPS step 178, 179, 180, and every hint carries its line
    // breaks exactly as written.
    const Case cases[] = {
        {"spPeriod", 1, 30, 1, "", true},
        {"edCommPort", 0, 65535, 9706, "", true},
        {"spClientsShutdown", 1, 178, 8,
         "Delay Shutdown \nfor Clients of UPS Server\n(1-178 minutes)", true},
        {"spServerShutdown", 1, 179, 9, "Delay Shutdown \nfor UPS Server\n(1-179 minutes)", true},
        {"spUPSShutdown", 1, 180, 10, "Delay Shutdown for UPS \n(1-180 minutes)", true},
        {"spNotificationDelay", 0, 5, 1, "Notification Delay\n(1-5 minutes)", true},
        {"spPowerOnDelay", 0, 9999, 0,
         "Delay Power-on for UPS\n(1-9999 minutes,\n 0 - will be no restore)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSpinBox* editor = Child<QSpinBox>(c.name);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->minimum(), c.minimum);
        EXPECT_EQ(editor->maximum(), c.maximum);
        EXPECT_EQ(editor->value(), c.initial);
        EXPECT_EQ(editor->toolTip(), c.hint);
        // Only editors inside the timeline panel are checked for position; mapTo gives the
        // editor's top-left corner in panel coordinates, and the whole rectangle must fit inside
        // the panel for the editor to count as visible.
        if (tab.PTimeline->isAncestorOf(editor)) {
            QRect inPanel(editor->mapTo(tab.PTimeline, QPoint(0, 0)), editor->size());
            // Of these editors, only spPowerOnDelay is expected to fall outside the panel.
            EXPECT_EQ(tab.PTimeline->rect().contains(inPanel), c.visible);
        }
    }
}

}  // namespace
}  // namespace qv
