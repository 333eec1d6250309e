/*
 * Builds the byte buffers for the two report paths a wrapped-text UPS is spoken to through, and
 * reads the reply text back out of a fetched feature report.
 */
#include "link/hid_reports.h"

#include "shared/text.h"

#include <algorithm>

namespace qv {

bool HasReply(std::string_view command) {
    return ReplyAttempts(command) > 0;
}

// Only the first letter counts: "QPI" gives 6, "I" gives 5, an empty command 0.
int ReplyAttempts(std::string_view command) {
    if (command.empty())
        return 0;
    switch (command.front()) {
        case 'F':
        case 'Q':
            return 6;
        case 'I':
            return 5;
        default:
            return 0;
    }
}

std::vector<uint8_t> OutputReport(std::string_view command, size_t length) {
    std::vector<uint8_t> report(length, 0);
    if (length == 0)
        return report;
    // Byte 0 stays the identifier 0, so at most length - 1 characters fit; a length of 0 returns
    // the empty buffer above.
    size_t characters = std::min(command.size(), length - 1);
    std::copy_n(command.begin(), characters, report.begin() + 1);
    return report;
}

std::array<uint8_t, kReportBufferLength> FeatureReport(std::string_view command) {
    std::array<uint8_t, kReportBufferLength> report{};
    size_t characters = std::min(command.size(), kFeatureSendLength - 3);
    report[0] = kFeatureReportId;
    report[1] = HasReply(command) ? 0 : 2;
    report[2] = static_cast<uint8_t>(characters);
    std::copy_n(command.begin(), characters, report.begin() + 3);
    return report;
}

std::string FeatureReplyText(std::span<const uint8_t> fetched) {
    auto end = std::find(fetched.begin(), fetched.end(), uint8_t{0});
    return Trim(std::string(fetched.begin(), end));
}

}  // namespace qv
