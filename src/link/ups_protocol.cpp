/*
 * Text helpers for the UPS protocol: recognizing control bytes, cutting status and information
 * replies into fields, and building the description texts and the shutdown command. Every function
 * is free and keeps no state.
 */
#include "link/ups_protocol.h"

#include "shared/text.h"

namespace qv {

bool HoldsControlByte(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // A C2 as the last byte is not flagged, since no second byte follows to test.
        if (byte == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

std::string ApplyTwoQuestionRule(std::string_view reply) {
    std::string result(reply);
    auto pos = result.find("2?");
    // A "2?" at the very start is left alone: "(2?0.0" becomes "(190.0", but "2?" stays "2?".
    if (pos != std::string::npos && pos >= 1)
        result.replace(pos, 2, "19");
    return result;
}

std::string StatusTextOf(std::string_view reply) {
    if (reply.empty())
        return {};
    // Up to 100 characters after the first; a one-character reply gives an empty text.
    return std::string(reply.substr(1, kReplyLimit));
}

std::string StatusFieldOf(std::string_view statusText) {
    return Trim(FieldOf(statusText, 7, ' '));
}

std::optional<UpsReading> ParseStatus(std::string_view statusText) {
    std::string text = Trim(statusText);
    if (StatusFieldOf(text).size() != 8)
        return std::nullopt;
    UpsReading reading;
    for (int i = 0; i < 8; ++i)
        reading.fields[static_cast<size_t>(i)] = FieldOf(text, i, ' ');
    // Field 7 is stored trimmed, the others as FieldOf gives them.
    reading.fields[7] = StatusFieldOf(text);
    return reading;
}

std::optional<UpsInfo> ParseInfo(std::string_view reply) {
    std::string text = Trim(reply);
    if (text.empty() || text.front() != '#' || HoldsControlByte(text))
        return std::nullopt;
    text = text.substr(1, kReplyLimit);
    // A run of blanks: every pair becomes a tab, so an even run gives tabs only and an odd run
    // of three or more keeps one trailing blank; then runs of tabs collapse to one.
    for (auto pos = text.find("  "); pos != std::string::npos; pos = text.find("  ", pos)) {
        // The search resumes at the tab, so a run of four blanks ends as two tabs, which the next
        // loop merges; single blanks stay inside a field.
        text[pos] = '\t';
        text.erase(pos + 1, 1);
    }
    for (auto pos = text.find("\t\t"); pos != std::string::npos; pos = text.find("\t\t", pos)) {
        text.erase(pos, 1);
    }
    return UpsInfo{FieldOf(text, 0, '\t'), FieldOf(text, 1, '\t'), FieldOf(text, 2, '\t')};
}

std::string ServiceInfoText(const UpsInfo& info) {
    return " " + info.first + "\r" + info.second + "\r" + info.third;
}

std::string ManagerInfoText(const UpsInfo& info) {
    // The fields "-", "-", "X" give " \rX".
    std::string text = info.first == "-" ? " " : info.first;
    if (info.second != "-")
        text += "\r" + info.second;
    return text + "\r" + info.third;
}

std::string ShutdownCommand(std::string_view delayText, std::string_view powerOnSuffix) {
    return "S" + std::string(delayText) + std::string(powerOnSuffix) + "\r";
}

}  // namespace qv
