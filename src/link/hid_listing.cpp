/*
 * Renders a parsed descriptor as text. HidFieldListing writes one line per field through FieldLine
 * and decodes the field's value from a matching captured report. PowerDeviceSummary turns a power
 * device state into the status report text shared with the service, cut off before its link lines.
 */
#include "link/hid_listing.h"

#include "link/hid_field_value.h"
#include "link/hid_usage_names.h"
#include "link/status_report.h"
#include "link/ups_protocol.h"

#include <cstdio>

namespace qv {

namespace {

const char* KindName(HidReportKind kind) {
    switch (kind) {
        case HidReportKind::Input:
            return "input";
        case HidReportKind::Output:
            return "output";
        case HidReportKind::Feature:
            return "feature";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string FieldLine(const HidField& field, const HidReports& reports) {
    char head[48];
    // The kind is padded to seven columns, so a line starts like "input   0x01 @8:16".
    std::snprintf(head, sizeof head, "%-7s 0x%02x @%u:%u", KindName(field.kind), field.reportId,
                  field.bitOffset, field.bitSize);
    std::string line = head;
    if (field.count > 1)
        line += " (" + std::to_string(field.index + 1) + " of " + std::to_string(field.count) + ")";
    line += " " + UsagePathName(field.path);
    line += " [" + std::to_string(field.logicalMin) + ".." + std::to_string(field.logicalMax) + "]";
    if (field.physicalMin != field.physicalMax) {
        line += " physical [" + std::to_string(field.physicalMin) + ".." +
                std::to_string(field.physicalMax) + "]";
    }
    std::string symbol = UnitSymbol(field.unit);
    if (!symbol.empty() || field.unitExponent != 0)
        line += " unit " + (symbol.empty() ? "none" : symbol) + " exp " +
                std::to_string(field.unitExponent);
    if (!field.Variable())
        line += " array";
    auto report = reports.find({field.kind, field.reportId});
    // The empty check keeps size() - 1 from wrapping; the stored report begins with its id byte,
    // which field offsets do not count.
    if (report != reports.end() && !report->second.empty()) {
        std::span<const uint8_t> data(report->second.data() + 1, report->second.size() - 1);
        if (auto logical = ReadLogical(field, data)) {
            line += " = " + std::to_string(*logical);
            double value = FieldValue(field, *logical);
            // The SI value is added only when there is a unit symbol or the scaling changed the
            // number, so a plain count appears once.
            if (!symbol.empty() || value != static_cast<double>(*logical))
                line += " (" + Number(value) + (symbol.empty() ? "" : " " + symbol) + ")";
        } else {
            line += " = (report too short)";
        }
    }
    return line;
}

}  // namespace

std::string HidFieldListing(const HidDescriptor& descriptor, const HidReports& reports) {
    std::string text;
    for (const HidField& field : descriptor.fields)
        text += FieldLine(field, reports) + "\n";
    return text;
}

std::string PowerDeviceSummary(const PowerDeviceState& state, std::string_view info) {
    StatusSnapshot snapshot;
    snapshot.reply = StatusTextOf(state.StatusReply());
    if (auto parsed = ParseInfo(info))
        snapshot.info = ServiceInfoText(*parsed);
    snapshot.chargePercent = state.ChargePercent();
    snapshot.runtimeSeconds = state.RuntimeSeconds();
    std::string text = "Status reply:    " + state.StatusReply() + "\n";
    // The link and countdown lines belong to the service, not to the device.
    std::string report = StatusReportText(snapshot);
    // When "Link:" is absent, find returns npos and the whole report is kept.
    return text + report.substr(0, report.find("Link:"));
}

}  // namespace qv
