#pragma once

#include "manager/nut_server_settings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qv {

// The "Network UPS Tools" dialog of the Settings tab: whether the service serves the UPS to
// Network UPS Tools clients, where it listens, the UPS's name and description, the one user
// and how long the end of a countdown waits for the clients to log out. Each control carries
// its name as its object name; OK accepts, Cancel rejects.
class NutServerDialog final : public QDialog {
  public:
    explicit NutServerDialog(QWidget* parent = nullptr);

    void SetValues(const NutServerSettings& values);
    NutServerSettings Values() const;

    QCheckBox* chNutServer;
    QSpinBox* edNutPort;
    QLineEdit* edNutListenAddresses;
    QLineEdit* edNutUpsName;
    QLineEdit* edNutUpsDescription;
    QLineEdit* edNutUser;
    QLineEdit* edNutPassword;
    QSpinBox* spNutLogoutWait;
    QPushButton* btNutOK;
    QPushButton* btNutCancel;
};

}  // namespace qv
