/*
 * Builds and reads the SNAC payloads that bring an OSCAR messaging connection to the ready state
 * and carry one text message, using the framing helpers U8, U16, U32, EncodeTlv and ByteReader.
 * Each parser reads a SNAC's data with a ByteReader and returns nothing when the bytes run short.
 * Each builder returns the payload as a byte string, which the caller wraps in a SNAC. The only
 * logic shared between functions is text encoding: EncodeMessageText walks its input with
 * NextCodePoint and emits UTF-16BE as soon as any byte is above 0x7F.
 */
#include "notify/oscar_bos.h"

#include "notify/oscar_frames.h"

namespace qv::oscar {

namespace {

// Each rate class record is 35 bytes including its 2-byte id, so ParseRateClassIds skips the other
// 33 after reading the id.
constexpr size_t kRateClassSize = 35;
// Written as the tool id and tool version after each family in ClientReady.
constexpr uint16_t kToolId = 0x0110;
constexpr uint16_t kToolVersion = 0x161B;
constexpr uint16_t kCharsetAscii = 0x0000;
constexpr uint16_t kCharsetUtf16 = 0x0002;
constexpr char32_t kReplacement = 0xFFFD;

// The next code point of `text` at `at` (advanced past it); a malformed sequence gives
// U+FFFD and moves on by one byte.
char32_t NextCodePoint(std::string_view text, size_t& at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    // The lead byte fixes the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4; a continuation byte or a byte from 0xF8 up gives 0, which counts as
    // malformed.
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    // A sequence that would run past the end is malformed too. Only one byte is skipped, so the
    // bytes after it are decoded on their own.
    if (length == 0 || at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    // Keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F for a 2-byte lead, 0x0F for 3 and 0x07
    // for 4. For example, C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, which is below 0x800), values past U+10FFFF
    // and UTF-16 surrogate values.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return point;
}

}  // namespace

std::optional<std::vector<uint16_t>> ParseFamilies(std::string_view snacData) {
    // An odd length cannot hold whole 2-byte family numbers. An empty payload gives an empty list.
    if (snacData.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint16_t> families;
    ByteReader reader(snacData);
    // Because the length is even, ReadU16 fails only once every byte has been read.
    for (uint16_t family = 0; reader.ReadU16(family);)
        families.push_back(family);
    return families;
}

std::string VersionsRequest() {
    return U16(kFamilyService) + U16(4) + U16(kFamilyMessaging) + U16(1);
}

std::optional<std::vector<uint16_t>> ParseRateClassIds(std::string_view snacData) {
    ByteReader reader(snacData);
    uint16_t count = 0;
    if (!reader.ReadU16(count))
        return std::nullopt;
    std::vector<uint16_t> ids;
    // Only the id of each record is kept; the class-to-SNAC groups after the records are never
    // read.
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t id = 0;
        if (!reader.ReadU16(id) || !reader.Skip(kRateClassSize - 2))
            return std::nullopt;
        ids.push_back(id);
    }
    return ids;
}

std::string RateAck(const std::vector<uint16_t>& classIds) {
    std::string data;
    for (uint16_t id : classIds)
        data += U16(id);
    return data;
}

std::string SetStatusOnline() {
    return EncodeTlv(0x06, U32(0));
}

std::string ClientReady() {
    return U16(kFamilyService) + U16(4) + U16(kToolId) + U16(kToolVersion) + U16(kFamilyMessaging) +
           U16(1) + U16(kToolId) + U16(kToolVersion);
}

MessageText EncodeMessageText(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) > 0x7F)
            ascii = false;
    }
    // Pure ASCII goes out unchanged as charset 0. A single byte above 0x7F switches the whole text
    // to UTF-16.
    if (ascii)
        return {kCharsetAscii, std::string(utf8)};
    MessageText text{kCharsetUtf16, {}};
    for (size_t at = 0; at < utf8.size();) {
        char32_t point = NextCodePoint(utf8, at);
        // Code points above U+FFFF become a surrogate pair. For example, U+1F600 - 0x10000 =
        // 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 =
        // 0xDE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            text.bytes += U16(static_cast<uint16_t>(0xD800 + (point >> 10)));
            text.bytes += U16(static_cast<uint16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            text.bytes += U16(static_cast<uint16_t>(point));
        }
    }
    return text;
}

std::string SendMessage(std::string_view cookie, std::string_view recipient,
                        const MessageText& text) {
    // The features fragment: id 05, version 01, length 1 and one feature byte 01.
    std::string block = U8(0x05) + U8(0x01) + U16(1) + U8(0x01);
    // The text fragment's length counts the 2-byte charset and the 2-byte subset before the text,
    // so "hello" as ASCII gives 4 + 5 = 9.
    block += U8(0x01) + U8(0x01) + U16(static_cast<uint16_t>(4 + text.bytes.size()));
    block += U16(text.charset) + U16(0) + text.bytes;
    // The cookie is copied as given, and the screen name gets a one-byte length prefix.
    // ParseHostAckCookie reads an 8-byte cookie back from SNAC(04,0C).
    return std::string(cookie) + U16(1) + U8(static_cast<uint8_t>(recipient.size())) +
           std::string(recipient) + EncodeTlv(0x02, block) + EncodeTlv(0x03, "") +
           EncodeTlv(0x06, "");
}

std::optional<uint16_t> ParseErrorCode(std::string_view snacData) {
    ByteReader reader(snacData);
    uint16_t code = 0;
    if (!reader.ReadU16(code))
        return std::nullopt;
    return code;
}

std::optional<std::string> ParseHostAckCookie(std::string_view snacData) {
    ByteReader reader(snacData);
    std::string cookie;
    // Any bytes after the first 8 are ignored.
    if (!reader.ReadBytes(8, cookie))
        return std::nullopt;
    return cookie;
}

}  // namespace qv::oscar
