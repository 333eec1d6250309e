/*
 * Frames and builds the command protocol's bytes without touching a socket. FrameLine and
 * FrameFile report whether the front of the buffer holds a whole item and how many bytes to drop.
 * LengthField writes the big-endian prefix that FrameFile reads. The rest build reply text and
 * compare passwords.
 */
#include "service/command_server/command_protocol.h"

#include "shared/text.h"

#include <algorithm>
#include <vector>

namespace qv {

LineFrame FrameLine(std::string_view buffer, size_t maxLine) {
    // A valid line takes at most maxLine bytes, a CR and the LF.
    size_t end = buffer.find('\n');
    if (end == std::string_view::npos) {
        // With no LF yet, the line can still end validly while it has at most maxLine bytes, or
        // exactly one more if that byte is a CR the LF may follow: with maxLine 4, "abcd\r" is
        // Incomplete but "abcde" is Invalid.
        bool mayStillEnd =
            buffer.size() <= maxLine || (buffer.size() == maxLine + 1 && buffer.back() == '\r');
        return {mayStillEnd ? FrameStatus::Incomplete : FrameStatus::Invalid, {}, 0};
    }
    std::string_view line = buffer.substr(0, end);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The limit is checked after the CR is removed, so a line of exactly maxLine bytes with its CR
    // LF is Complete.
    if (line.size() > maxLine)
        return {FrameStatus::Invalid, {}, 0};
    return {FrameStatus::Complete, line, end + 1};
}

FileFrame FrameFile(std::string_view buffer) {
    constexpr size_t kFieldSize = 4;
    if (buffer.size() < kFieldSize)
        return {};
    uint32_t raw = 0;
    for (size_t i = 0; i < kFieldSize; ++i)
        raw = (raw << 8) | static_cast<unsigned char>(buffer[i]);
    // The four bytes are read most significant first and taken as signed, so a first byte of 0x80
    // or more gives a negative length, which is Invalid; 00 00 01 00 gives 256, and the frame
    // consumes 260 bytes.
    auto length = static_cast<int32_t>(raw);
    if (length < 0 || length > kMaxTransferLength)
        return {FrameStatus::Invalid, length, {}, 0};
    size_t total = kFieldSize + static_cast<size_t>(length);
    if (buffer.size() < total)
        return {FrameStatus::Incomplete, length, {}, 0};
    return {FrameStatus::Complete, length, buffer.substr(kFieldSize, total - kFieldSize), total};
}

std::string LengthField(int32_t length) {
    // Shifting the unsigned copy and keeping each char's low byte reverses the decoding in
    // FrameFile: 256 becomes 00 00 01 00.
    auto raw = static_cast<uint32_t>(length);
    return {static_cast<char>(raw >> 24), static_cast<char>(raw >> 16), static_cast<char>(raw >> 8),
            static_cast<char>(raw)};
}

std::string ReplyLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    return line;
}

std::optional<std::string_view> MatchCommandWord(std::string_view line, std::string_view word) {
    if (!IStartsWith(line, word))
        return std::nullopt;
    std::string_view rest = line.substr(word.size());
    // A line equal to the word gives an empty parameter text, which is not the same as no match:
    // with the word "Help", "HELP" gives "", "Help x" gives "x" and "Helpx" gives nothing.
    if (rest.empty())
        return rest;
    if (rest.front() != ' ')
        return std::nullopt;
    return rest.substr(1);
}

namespace {

void AppendListed(std::string& reply, std::string_view line) {
    // The extra dot keeps a listed line from being taken as the closing "." line.
    if (!line.empty() && line.front() == '.')
        reply.push_back('.');
    reply.append(line).append("\r\n");
}

}  // namespace

std::string HelpText(std::span<const HelpEntry> entries) {
    std::vector<HelpEntry> sorted(entries.begin(), entries.end());
    // The sort is stable on lower-cased words, so words that differ only in case keep their given
    // order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const HelpEntry& a, const HelpEntry& b) {
        return ToLowerAscii(a.word) < ToLowerAscii(b.word);
    });
    std::string reply = ReplyLine("100 Help follows");
    for (const HelpEntry& entry : sorted) {
        AppendListed(reply, entry.word);
        if (!entry.description.empty())
            AppendListed(reply, "  " + std::string(entry.description));
        AppendListed(reply, "");
    }
    reply.append(ReplyLine("."));
    return reply;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    // Every byte of the longer text is visited and no comparison ends early: the common length
    // byte against byte, then the longer text's rest against nothing. Two plain loops, since
    // every logged-in command checks the password.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    std::string_view longer = a.size() > b.size() ? a : b;
    // Zero bytes in the longer text's rest add nothing here, but the length flag set above already
    // makes the result unequal.
    for (size_t i = common; i < longer.size(); ++i)
        difference |= static_cast<unsigned char>(longer[i]);
    return difference == 0;
}

}  // namespace qv
