/*
 * Builds the power-off task dialog from three fixed-geometry group boxes: power-off kind,
 * power-off time, and power-on time. The power-on group is shown, and the height fitted, only at
 * show time and only when the constructor's flag allows it. SetValues fills the fields and Values
 * reads them back, with each list's index equal to its kind's value. Every field change enables
 * OK, and date changes keep the end date on or after the first date. Each date change reports the
 * chosen range through the range callback. OK is disabled again on every show.
 */
#include "manager/task_dialog.h"

#include "manager/face_controls.h"
#include "shared/date_time.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

namespace qv {

namespace {

constexpr int kWidth = 340;
constexpr uint16_t kPowerOnVendor = 0x05B8;
constexpr uint16_t kPowerOnProduct = 0;

QDate DateOf(int dayNumber) {
    LocalDateTime date = DateOfDayNumber(dayNumber);
    return QDate(date.year, date.month, date.day);
}

int DayOf(const QDate& date) {
    return DayNumber(date.year(), date.month(), date.day());
}

QGroupBox* AddGroup(QWidget* parent, const char* name, const char* title, const QRect& place) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    group->setGeometry(place);
    return group;
}

QComboBox* AddList(QWidget* parent, const char* name, const QStringList& items, int y) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems(items);
    list->setGeometry(14, y, 94, 24);
    return list;
}

QDateEdit* AddDateEditor(QWidget* parent, const char* name, int y) {
    auto* editor = new QDateEdit(parent);
    editor->setObjectName(name);
    editor->setDisplayFormat("dd.MM.yyyy");
    editor->setCalendarPopup(true);
    // Dates outside this range cannot be entered.
    editor->setDateRange(QDate(1900, 1, 1), QDate(9999, 12, 31));
    editor->setGeometry(136, y, 100, 24);
    return editor;
}

QTimeEdit* AddTimeEditor(QWidget* parent, const char* name, int y) {
    auto* editor = new QTimeEdit(parent);
    editor->setObjectName(name);
    editor->setDisplayFormat("HH:mm");
    editor->setGeometry(258, y, 60, 24);
    return editor;
}

QPushButton* AddButton(QWidget* parent, const char* name, const char* caption, int x) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(x, 0, 80, 28);
    return button;
}

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The lists' entries in the order of the kinds' values, so that an entry's index is its kind.
QStringList PowerOffTexts() {
    QStringList texts;
    // Stops at the first value PowerOffKindOf rejects, so the list holds the kinds numbered from 0
    // upward until the first gap.
    for (int value = 0; auto kind = PowerOffKindOf(value); ++value)
        texts << Text(PowerOffKindText(*kind));
    return texts;
}

QStringList PowerOnTexts() {
    QStringList texts;
    for (int value = 0; auto kind = PowerOnKindOf(value); ++value)
        texts << Text(PowerOnKindText(*kind));
    return texts;
}

}  // namespace

bool OffersPowerOnTime(uint16_t vendorId, uint16_t productId) {
    // Only this exact vendor and product pair offers a power-on time.
    return vendorId == kPowerOnVendor && productId == kPowerOnProduct;
}

TaskDialog::TaskDialog(bool powerOnOffered, QWidget* parent)
    : QDialog(parent), m_powerOnOffered(powerOnOffered) {
    setObjectName("TfmCrdSched");
    setWindowTitle("Power-Off Task");
    // The fixed-size hint removes resizing; FitHeight fixes the size itself.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    BuildPowerOff();
    BuildPowerOffTime();
    BuildPowerOnTime();
    btOK = AddButton(this, "btTaskOK", "OK", kWidth - 176);
    btOK->setDefault(true);
    // OK stays disabled until a field changes.
    btOK->setEnabled(false);
    btCancel = AddButton(this, "btTaskCancel", "Cancel", kWidth - 88);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A first height without the power-on group; showEvent fits it again once the flag decides.
    FitHeight(kHeightWithoutPowerOn);
    // Connected last, so building the fields enables nothing. Later SetValues calls do enable OK,
    // until showEvent disables it again.
    WatchChanges();
}

void TaskDialog::BuildPowerOff() {
    GroupBox1 = AddGroup(this, "GroupBox1", "Power-Off", QRect(8, 6, kWidth - 16, 62));
    chServerOnly = new QRadioButton("Power off Server Only", GroupBox1);
    chServerOnly->setObjectName("chServerOnly");
    chServerOnly->setGeometry(14, 18, 300, 20);
    // Server-only is the default choice.
    chServerOnly->setChecked(true);
    chServerAndClients = new QRadioButton("Power off With Clients", GroupBox1);
    chServerAndClients->setObjectName("chServerAndClients");
    chServerAndClients->setGeometry(14, 38, 300, 20);
}

void TaskDialog::BuildPowerOffTime() {
    GroupBox2 = AddGroup(this, "GroupBox2", "Power-Off Time", QRect(8, 72, kWidth - 16, 106));
    AddCaption(GroupBox2, "LSelectOff", "Select when the power-off will occur:", 14, 22);
    cbTypeOff = AddList(GroupBox2, "cbTypeOff", PowerOffTexts(), 44);
    AddCaption(GroupBox2, "Lon", "on", 116, 48);
    dtDateOff = AddDateEditor(GroupBox2, "dtDateOff", 44);
    AddCaption(GroupBox2, "LatOff", "at", 242, 48);
    tmTimeOff = AddTimeEditor(GroupBox2, "tmTimeOff", 44);
    Lend = AddCaption(GroupBox2, "Lend", "end", 110, 78);
    dtDateOffEnd = AddDateEditor(GroupBox2, "dtDateOffEnd", 74);
    // The end date and its caption stay hidden until TypeOffChanged picks a recurring kind.
    Lend->hide();
    dtDateOffEnd->hide();
}

void TaskDialog::BuildPowerOnTime() {
    Group2 = AddGroup(this, "Group2", "Power-On Time", QRect(8, 184, kWidth - 16, 70));
    AddCaption(Group2, "LSelectOn", "Select when the power-on will occur:", 14, 20);
    cbTypeOn = AddList(Group2, "cbTypeOn", PowerOnTexts(), 40);
    Lat = AddCaption(Group2, "Lat", "at", 242, 44);
    tmTimeOn = AddTimeEditor(Group2, "tmTimeOn", 40);
    // The power-on group is hidden here; showEvent decides whether it appears.
    Group2->hide();
    Lat->hide();
    tmTimeOn->hide();
}

// Every change of a field enables OK, besides what its own rule does.
void TaskDialog::WatchChanges() {
    auto enableOk = [this] { btOK->setEnabled(true); };
    for (QRadioButton* button : {chServerOnly, chServerAndClients})
        connect(button, &QRadioButton::toggled, this, enableOk);
    connect(cbTypeOff, &QComboBox::currentIndexChanged, this, [this, enableOk] {
        TypeOffChanged();
        enableOk();
    });
    connect(cbTypeOn, &QComboBox::currentIndexChanged, this, [this, enableOk] {
        TypeOnChanged();
        enableOk();
    });
    connect(dtDateOff, &QDateEdit::dateChanged, this, [this, enableOk] {
        DateOffChanged();
        enableOk();
    });
    connect(dtDateOffEnd, &QDateEdit::dateChanged, this, [this, enableOk] {
        DateOffEndChanged();
        enableOk();
    });
    for (QTimeEdit* editor : {tmTimeOff, tmTimeOn})
        connect(editor, &QTimeEdit::timeChanged, this, enableOk);
}

void TaskDialog::TypeOffChanged() {
    // Every kind except Once is recurring and needs an end date.
    bool recurring = cbTypeOff->currentIndex() != static_cast<int>(PowerOffKind::Once);
    dtDateOffEnd->setVisible(recurring);
    Lend->setVisible(recurring);
}

void TaskDialog::TypeOnChanged() {
    int kind = cbTypeOn->currentIndex();
    // The time is shown for every kind except Never, but its "at" caption only for SameDay and
    // NextDay.
    tmTimeOn->setVisible(kind != static_cast<int>(PowerOnKind::Never));
    Lat->setVisible(kind == static_cast<int>(PowerOnKind::SameDay) ||
                    kind == static_cast<int>(PowerOnKind::NextDay));
}

// A first date after the end date, or any first date of a one-time task, moves the end date
// with it.
void TaskDialog::DateOffChanged() {
    // setDate emits dateChanged, which runs DateOffEndChanged. The range callback can therefore
    // fire twice for one change.
    if (dtDateOff->date() > dtDateOffEnd->date() || dtDateOffEnd->isHidden())
        dtDateOffEnd->setDate(dtDateOff->date());
    ChooseRange();
}

void TaskDialog::DateOffEndChanged() {
    // The end date cannot fall before the first date; setting it equal stops the chain, since the
    // condition then fails.
    if (dtDateOff->date() > dtDateOffEnd->date())
        dtDateOffEnd->setDate(dtDateOff->date());
    ChooseRange();
}

void TaskDialog::ChooseRange() {
    // Without a callback, nothing is reported.
    if (m_rangeChosen)
        m_rangeChosen(DayOf(dtDateOff->date()), DayOf(dtDateOffEnd->date()));
}

void TaskDialog::SetValues(const TaskValues& values) {
    (values.serverOnly ? chServerOnly : chServerAndClients)->setChecked(true);
    // Valid because the lists hold the kinds in value order.
    cbTypeOff->setCurrentIndex(static_cast<int>(values.powerOff));
    cbTypeOn->setCurrentIndex(static_cast<int>(values.powerOn));
    // The first date is set before the end date. For example, with first day 100 and end day 90,
    // the end first follows the first date, is then set to 90, and is raised back to 100.
    dtDateOff->setDate(DateOf(values.firstDay));
    dtDateOffEnd->setDate(DateOf(values.endDay));
    tmTimeOff->setTime(QTime(values.offHour, values.offMinute));
    tmTimeOn->setTime(QTime(values.onHour, values.onMinute));
    // The editors report no change when they held these dates already.
    ChooseRange();
}

TaskValues TaskDialog::Values() const {
    TaskValues values;
    values.serverOnly = chServerOnly->isChecked();
    // The index is cast back to the kind, relying on the same value order.
    values.powerOff = static_cast<PowerOffKind>(cbTypeOff->currentIndex());
    values.firstDay = DayOf(dtDateOff->date());
    values.endDay = DayOf(dtDateOffEnd->date());
    values.offHour = tmTimeOff->time().hour();
    values.offMinute = tmTimeOff->time().minute();
    values.powerOn = static_cast<PowerOnKind>(cbTypeOn->currentIndex());
    values.onHour = tmTimeOn->time().hour();
    values.onMinute = tmTimeOn->time().minute();
    return values;
}

void TaskDialog::showEvent(QShowEvent* event) {
    // Disabled at every show, which also undoes any enabling done by SetValues before the show.
    btOK->setEnabled(false);
    // Only here does the power-on group appear, so the flag from the constructor takes effect at
    // each show.
    Group2->setVisible(m_powerOnOffered);
    FitHeight(m_powerOnOffered ? kHeightWithPowerOn : kHeightWithoutPowerOn);
    QDialog::showEvent(event);
}

// The buttons stay at the bottom.
void TaskDialog::FitHeight(int height) {
    // The 28-pixel buttons sit 36 pixels above the bottom, leaving an 8-pixel margin.
    setFixedSize(kWidth, height);
    for (QPushButton* button : {btOK, btCancel})
        button->move(button->x(), height - 36);
}

}  // namespace qv
