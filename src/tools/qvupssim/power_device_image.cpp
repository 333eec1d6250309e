/*
 * Keeps one zero-filled byte buffer for each input and feature report that the descriptor
 * declares, with the report id at index 0, and writes power quantities into it at the field
 * positions that the power map finds. Update reads the model and passes every quantity through
 * Set, which converts to kelvin where a field's unit is K and writes into whichever report kinds
 * carry that quantity. ChangedInputs compares each input report with a copy of what it last
 * returned, so the caller sends only differences. TakeFeatureWrite stores a feature report the
 * computer wrote and reads the beeper, startup delay, test and shutdown delay back out of it as a
 * text protocol command; a startup delay takes part only if it arrived before, or in the same
 * report as, the shutdown delay.
 */
#include "tools/qvupssim/power_device_image.h"

#include "link/hid_field_value.h"
#include "link/power_device_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv::sim {

namespace {

// Added to Celsius values for fields whose unit is kelvin, so 35.0 is written as 308.15.
constexpr double kZeroCelsius = 273.15;
// Runtime on a full battery at the simulated load.
constexpr double kFullRuntimeSeconds = 1800;
// The charge below which the battery reads low, in percent.
constexpr double kCapacityLimit = kLowCharge * 100;

}  // namespace

PowerDeviceImage::PowerDeviceImage(HidDescriptor descriptor)
    : m_descriptor(std::move(descriptor)), m_map(m_descriptor) {
    for (HidReportKind kind : {HidReportKind::Input, HidReportKind::Feature}) {
        for (uint8_t id : m_descriptor.ReportIds(kind)) {
            // The extra leading byte holds the id, so field offsets count from index 1 and every
            // write below passes a span that skips it.
            std::vector<uint8_t> report(1 + m_descriptor.ReportLength(kind, id), 0);
            report[0] = id;
            m_reports[{kind, id}] = std::move(report);
        }
    }
    // No shutdown pending: -1.
    for (auto delay : {PowerQuantity::DelayBeforeShutdown, PowerQuantity::DelayBeforeStartup}) {
        // Only feature fields are primed with -1, so a computer that reads the delays before
        // writing any sees nothing pending; Update never overwrites them afterwards.
        if (const HidField* field = m_map.Find(delay, HidReportKind::Feature)) {
            auto& report = m_reports[{HidReportKind::Feature, field->reportId}];
            WriteLogical(*field, -1, {report.data() + 1, report.size() - 1});
        }
    }
}

void PowerDeviceImage::Set(PowerQuantity quantity, double value) {
    for (HidReportKind kind : {HidReportKind::Input, HidReportKind::Feature}) {
        const HidField* field = m_map.Find(quantity, kind);
        if (!field)
            continue;
        // The kelvin test uses the field's unit, not the quantity, so the same Celsius value can
        // land in kelvin in one report kind and unchanged in another.
        double written = UnitSymbol(field->unit) == "K" ? value + kZeroCelsius : value;
        bool clamped = false;
        int64_t logical = LogicalFor(*field, written, clamped);
        auto& report = m_reports[{kind, field->reportId}];
        WriteLogical(*field, logical, {report.data() + 1, report.size() - 1});
    }
}

void PowerDeviceImage::Update(UpsModel& model, ModelTime now) {
    UpsReadings readings = model.Read(now);
    const std::string& flags = readings.flags;
    // The model's status text is read by position: character 0 is '0' while on mains, and
    // characters 1, 2, 3 and 5 give low battery, boost, failure and test.
    bool mains = flags[0] == '0';
    double charge = model.Charge() * 100;
    Set(PowerQuantity::ACPresent, mains);
    Set(PowerQuantity::Discharging, !mains);
    Set(PowerQuantity::BelowRemainingCapacityLimit, flags[1] == '1');
    Set(PowerQuantity::ShutdownImminent, 0);
    Set(PowerQuantity::Boost, flags[2] == '1');
    Set(PowerQuantity::Buck, 0);
    Set(PowerQuantity::Overload, 0);
    Set(PowerQuantity::NeedReplacement, 0);
    Set(PowerQuantity::InternalFailure, flags[3] == '1');
    // Reports kTestInProgress while the model's test flag is set, else 6.
    Set(PowerQuantity::Test, flags[5] == '1' ? kTestInProgress : 6);
    // Echoes the last beeper value the computer wrote (2 until it writes one), so reading the
    // field back returns what was set.
    Set(PowerQuantity::AudibleAlarmControl, m_beeper);
    Set(PowerQuantity::InputVoltage, readings.inputVoltage);
    Set(PowerQuantity::OutputVoltage, readings.outputVoltage);
    Set(PowerQuantity::InputFrequency, readings.frequency);
    Set(PowerQuantity::OutputFrequency, readings.frequency);
    Set(PowerQuantity::PercentLoad, readings.loadPercent);
    Set(PowerQuantity::BatteryVoltage, readings.batteryVoltage);
    Set(PowerQuantity::Temperature, readings.temperature);
    Set(PowerQuantity::RemainingCapacity, std::round(charge));
    // Runtime scales linearly with charge: a charge of 0.5 gives 900 seconds.
    Set(PowerQuantity::RunTimeToEmpty, std::round(model.Charge() * kFullRuntimeSeconds));
    Set(PowerQuantity::RemainingCapacityLimit, kCapacityLimit);
    Set(PowerQuantity::FullChargeCapacity, 100);
    Set(PowerQuantity::CapacityMode, 2);
}

std::vector<uint8_t> PowerDeviceImage::Report(HidReportKind kind, uint8_t reportId) const {
    auto report = m_reports.find({kind, reportId});
    // An unknown kind or id gives an empty vector rather than a zeroed report.
    return report == m_reports.end() ? std::vector<uint8_t>{} : report->second;
}

std::vector<std::vector<uint8_t>> PowerDeviceImage::ChangedInputs() {
    std::vector<std::vector<uint8_t>> changed;
    for (const auto& [key, report] : m_reports) {
        if (key.first != HidReportKind::Input)
            continue;
        // operator[] starts a report with an empty copy, so every input report counts as changed
        // on the first call.
        auto& sent = m_sentInputs[key];
        if (sent != report) {
            sent = report;
            changed.push_back(report);
        }
    }
    return changed;
}

std::optional<double> PowerDeviceImage::Written(PowerQuantity quantity,
                                                std::span<const uint8_t> report) const {
    const HidField* field = m_map.Find(quantity, HidReportKind::Feature);
    // A quantity is read only when the written report's id is the one carrying its feature field;
    // any other report leaves it unset.
    if (!field || report.empty() || field->reportId != report[0])
        return std::nullopt;
    auto logical = ReadLogical(*field, report.subspan(1));
    if (!logical)
        return std::nullopt;
    // -1 (all ones for an unsigned field) cancels.
    if (*logical == -1 || *logical == (int64_t{1} << field->bitSize) - 1)
        return -1.0;
    return FieldValue(*field, *logical);
}

std::optional<std::string> PowerDeviceImage::TakeFeatureWrite(std::span<const uint8_t> report) {
    // Writes to ids the descriptor does not declare as feature reports are not stored at all.
    if (report.empty() || m_descriptor.ReportLength(HidReportKind::Feature, report[0]) == 0)
        return std::nullopt;
    auto& kept = m_reports[{HidReportKind::Feature, report[0]}];
    // Copies no more than the stored length, so a longer write is cut and a shorter one leaves the
    // tail bytes as they were.
    std::copy_n(report.begin(), std::min(report.size(), kept.size()), kept.begin());
    if (auto beeper = Written(PowerQuantity::AudibleAlarmControl, report))
        m_beeper = *beeper;
    if (auto startup = Written(PowerQuantity::DelayBeforeStartup, report))
        m_startup = *startup >= 0 ? startup : std::nullopt;
    std::optional<std::string> command;
    if (auto test = Written(PowerQuantity::Test, report)) {
        // Both test kinds become the same command; any other test value gives none.
        if (*test == kTestQuick || *test == kTestDeep)
            command = "T\r";
    }
    // The shutdown delay is looked at last, so its command replaces a test command carried in the
    // same report.
    if (auto shutdown = Written(PowerQuantity::DelayBeforeShutdown, report)) {
        if (*shutdown < 0) {
            command = "C\r";
        } else {
            char text[32];
            // Seconds become rounded minutes measured from switch-off: shutdown 120 and startup
            // 300 give "S02R0003\r"; a startup not later than the shutdown gives just "S02\r".
            int off = static_cast<int>(std::lround(*shutdown / 60));
            if (m_startup && *m_startup > *shutdown) {
                std::snprintf(text, sizeof text, "S%02dR%04ld\r", off,
                              std::lround((*m_startup - *shutdown) / 60));
            } else {
                std::snprintf(text, sizeof text, "S%02d\r", off);
            }
            command = text;
            // A remembered startup delay serves only one shutdown.
            m_startup.reset();
        }
    }
    return command;
}

}  // namespace qv::sim
