#include "manager/status_display.h"

#include "link/ups_protocol.h"
#include "manager/display_number.h"
#include "shared/text.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace qv {

namespace {

// A bar's position stays inside its range, as a progress bar keeps it.
void SetPosition(BarState& bar, double value) {
    bar.position = std::clamp(value, bar.minimum, bar.maximum);
}

void SetRange(BarState& bar, double minimum, double maximum, double overload) {
    bar.minimum = minimum;
    bar.maximum = maximum;
    bar.overload = overload;
    SetPosition(bar, bar.position);
}

// Status positions of the display rules.
constexpr size_t kUtilityFail = 0;
constexpr size_t kTestInProgress = 5;

}  // namespace

int TrayImageFor(double volts, double minimum, double maximum) {
    if (volts < minimum)
        return 2;
    double voltsPerImage = maximum - minimum > 4 ? 2 : 1;
    return 2 + static_cast<int>(std::floor((volts + 0.5 - minimum) / voltsPerImage));
}

StatusDisplay::StatusDisplay(ShutdownSequence& shutdown, LogSink& log)
    : m_shutdown(shutdown), m_log(log) {}

bool StatusDisplay::LampLit(int position) const {
    return m_shutdown.Flags().set.at(static_cast<size_t>(position));
}

void StatusDisplay::ShowStatusReply(std::string_view reply) {
    std::string text = Trim(reply);
    if (text.empty())
        return;
    if (m_log.Debug()) {
        m_view.debugText = text;
        if (m_changed)
            m_changed();
    }
    std::optional<UpsReading> reading = ParseStatus(text);
    if (text == m_lastReply || !reading)
        return;
    m_replySeen = true;
    m_lastReply = text;
    try {
        Show(*reading);
    } catch (const std::exception& error) {
        m_log.Error(std::string("(1662): ") + error.what());
    }
    if (m_changed)
        m_changed();
}

void StatusDisplay::Show(const UpsReading& reading) {
    const std::string& flags = reading.StatusBits();
    // During a test a UPS may give its output as its input: that input is not shown.
    bool inputRepeatsOutput = flags[kTestInProgress] != '0' &&
                              reading.InputVoltage() == reading.OutputVoltage() &&
                              flags[kUtilityFail] != '1';
    if (!inputRepeatsOutput) {
        if (auto volts = DisplayNumber(reading.InputVoltage()))
            SetPosition(m_view.input, *volts);
    }
    if (auto volts = DisplayNumber(reading.OutputVoltage()))
        SetPosition(m_view.output, *volts);
    // A UPS that reports no load gives "000".
    m_view.load.visible = reading.LoadPercent() != "000";
    if (auto percent = DisplayNumber(reading.LoadPercent()))
        SetPosition(m_view.load, *percent);
    if (auto volts = DisplayNumber(reading.BatteryVoltage()))
        ShowBattery(*volts);

    bool testWasLit = LampLit(kTestInProgress);
    m_shutdown.StatusChanged(flags);
    if (flags[kTestInProgress] == '1') {
        m_view.shutdownUpsEnabled = false;
    } else if (testWasLit) {
        m_view.shutdownUpsEnabled = true;
    }
    SetAnimation(flags);
}

void StatusDisplay::ShowBattery(double volts) {
    BarState& battery = m_view.battery;
    SetPosition(battery, volts);
    // A 24-volt battery: the bars take its range, and give it back when 12 volts come again.
    if (volts > 20 && battery.maximum < 25) {
        SetRange(battery, 20, 25, 24);
    } else if (volts < 14 && battery.maximum >= 25) {
        SetRange(battery, 10, 12.5, 12);
    }
    m_view.trayImage = TrayImageFor(volts, battery.minimum, battery.maximum);
}

void StatusDisplay::SetAnimation(std::string_view flags) {
    if (flags[kUtilityFail] == '1' || flags[kTestInProgress] == '1') {
        m_view.animation = Animation::Alarm;
    } else if (flags[kUtilityFail] == '0' && flags[kTestInProgress] == '0') {
        m_view.animation = Animation::Normal;
    }
}

void StatusDisplay::ResetDisplay() {
    for (BarState* bar : {&m_view.input, &m_view.output, &m_view.load, &m_view.battery})
        SetPosition(*bar, 0);
    m_shutdown.ForgetFlags();
    // A test under way ends with the link: "Shutdown UPS" is offered again.
    m_view.shutdownUpsEnabled = true;
    m_view.animation = Animation::Start;
    if (m_changed)
        m_changed();
}

}  // namespace qv
