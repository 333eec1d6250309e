#pragma once

#include "shared/schedule_model.h"

#include <QDialog>
#include <cstdint>
#include <functional>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace qv {

// Only the USB UPS with vendor 05B8 and product 0 switches its output on again at a given time:
// the dialog offers the power-on time for it alone.
bool OffersPowerOnTime(uint16_t vendorId, uint16_t productId);

// The "Power-Off Task" dialog (TfmCrdSched): who is powered off, on which days and at what time,
// and, when offered, when the UPS powers on again. OK stays disabled until a field changes; the
// end date is shown for recurring tasks only and is never before the first date.
class TaskDialog final : public QDialog {
  public:
    static constexpr int kHeightWithPowerOn = 297;
    static constexpr int kHeightWithoutPowerOn = 227;

    explicit TaskDialog(bool powerOnOffered, QWidget* parent = nullptr);

    // Fills every field; the calendar is told the range of the new dates.
    void SetValues(const TaskValues& values);
    TaskValues Values() const;

    // Runs with the days from dtDateOff to dtDateOffEnd whenever either changes, so that the
    // calendar's selection follows the dialog.
    void SetRangeChosen(std::function<void(int firstDay, int endDay)> chosen) {
        m_rangeChosen = std::move(chosen);
    }

    QGroupBox* GroupBox1;
    QRadioButton* chServerOnly;
    QRadioButton* chServerAndClients;
    QGroupBox* GroupBox2;
    QComboBox* cbTypeOff;
    QDateEdit* dtDateOff;
    QTimeEdit* tmTimeOff;
    QLabel* Lend;
    QDateEdit* dtDateOffEnd;
    QGroupBox* Group2;
    QComboBox* cbTypeOn;
    QLabel* Lat;
    QTimeEdit* tmTimeOn;
    QPushButton* btOK;
    QPushButton* btCancel;

  protected:
    // FormShow: OK disabled, the power-on group and the height by the offer.
    void showEvent(QShowEvent* event) override;

  private:
    void BuildPowerOff();
    void BuildPowerOffTime();
    void BuildPowerOnTime();
    void WatchChanges();
    void TypeOffChanged();
    void TypeOnChanged();
    void DateOffChanged();
    void DateOffEndChanged();
    void ChooseRange();
    void FitHeight(int height);

    bool m_powerOnOffered;
    std::function<void(int, int)> m_rangeChosen;
};

}  // namespace qv
