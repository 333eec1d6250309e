#pragma once

#include <QWidget>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace qv {

class LinkLamps;
class StatusLamp;
class TimelineView;

// The advanced face's "Settings" tab: the link panel (poll interval, port list and its search
// button, the four link lamps), the start and server panel with the button of the Network UPS
// Tools dialog, and the power-failure timeline with its delay editors. Each control carries its
// name as its object name; what the controls do is wired by SettingsPage.
class SettingsTab final : public QWidget {
  public:
    explicit SettingsTab(QWidget* parent = nullptr);

    // The four link lamps as the manager's control has them lit.
    void ShowLinkLamps(const LinkLamps& lamps);
    // The server's port, addresses and password with their captions.
    std::vector<QWidget*> ServerControls() const;

    QSpinBox* spPeriod;
    QComboBox* cbPortAdv;
    QToolButton* btFindPort1;
    StatusLamp* RxD;
    StatusLamp* TxD;
    StatusLamp* DxS;
    StatusLamp* RxS;

    QCheckBox* chAutoRun2;
    QCheckBox* chRunMinimize2;
    QCheckBox* chAsService2;
    QCheckBox* chRunAsServer;
    QPushButton* btNutServer;
    QLabel* LCommPort;
    QSpinBox* edCommPort;
    QLabel* LListenAddresses;
    QLineEdit* edListenAddresses;
    QLabel* LServerPassword;
    QLineEdit* edServerPassword;

    QGroupBox* PTimeline;
    TimelineView* Timeline;
};

}  // namespace qv
