#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The report buffer of an exchange: the identifier byte and 64 data bytes.
constexpr size_t kReportBufferLength = 65;
// The feature path: report 5, sent with 48 bytes, fetched with 64.
constexpr uint8_t kFeatureReportId = 5;
constexpr size_t kFeatureSendLength = 48;
constexpr size_t kFeatureFetchLength = 64;

// A command whose first letter is "F", "I" or "Q" is answered; others are only written.
bool HasReply(std::string_view command);
// Input reports read at most for the reply: 6 for "F" and "Q", 5 for "I", else 0.
int ReplyAttempts(std::string_view command);

// The output report of `length` bytes: identifier 0, the command's characters (cut to what
// the report holds), zeros.
std::vector<uint8_t> OutputReport(std::string_view command, size_t length);

// The feature report buffer: identifier 5; 0 for a command with a reply, else 2; the number of
// characters; the characters (cut to what the 48 bytes sent hold); zeros.
std::array<uint8_t, kReportBufferLength> FeatureReport(std::string_view command);

// The reply in a fetched feature report: its text from byte 0 up to the first zero byte,
// trimmed.
std::string FeatureReplyText(std::span<const uint8_t> fetched);

}  // namespace qv
