/*
 * Implements the byte-level codecs of OSCAR: the big-endian number writers, the ByteReader cursor,
 * and the FLAP, SNAC and TLV parsers and encoders built on them. Every parser read goes through
 * ByteReader, so no parser reads past its input. A short read becomes Incomplete or nothing. A
 * Complete result reports how many bytes it used, so a caller can drop those bytes from a stream
 * buffer and parse again. Encoders concatenate U8, U16 and U32 pieces and cast each length to 16
 * bits, so the caller must keep lengths within that range.
 */
#include "notify/oscar_frames.h"

namespace qv::oscar {

namespace {

constexpr uint8_t kFlapStart = 0x2A;
// Flag bit marking a SNAC whose data starts with a length-prefixed extra block.
constexpr uint16_t kSnacHasExtra = 0x8000;

}  // namespace

std::string U8(uint8_t value) {
    return std::string(1, static_cast<char>(value));
}

std::string U16(uint16_t value) {
    // High byte first: 0x1234 gives the bytes 12 34.
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string U32(uint32_t value) {
    return U16(static_cast<uint16_t>(value >> 16)) + U16(static_cast<uint16_t>(value & 0xFFFF));
}

bool ByteReader::ReadU8(uint8_t& value) {
    if (Remaining() < 1)
        return false;
    value = static_cast<uint8_t>(m_bytes[m_at++]);
    return true;
}

bool ByteReader::ReadU16(uint16_t& value) {
    if (Remaining() < 2)
        return false;
    value = static_cast<uint16_t>(static_cast<uint8_t>(m_bytes[m_at]) << 8 |
                                  static_cast<uint8_t>(m_bytes[m_at + 1]));
    m_at += 2;
    return true;
}

bool ByteReader::ReadU32(uint32_t& value) {
    uint16_t high = 0;
    uint16_t low = 0;
    // All four bytes are checked first, so both ReadU16 calls succeed, and a short buffer leaves
    // both the cursor and the output untouched.
    if (Remaining() < 4)
        return false;
    ReadU16(high);
    ReadU16(low);
    value = static_cast<uint32_t>(high) << 16 | low;
    return true;
}

bool ByteReader::ReadBytes(size_t count, std::string& value) {
    if (Remaining() < count)
        return false;
    value.assign(m_bytes.substr(m_at, count));
    m_at += count;
    return true;
}

bool ByteReader::Skip(size_t count) {
    if (Remaining() < count)
        return false;
    m_at += count;
    return true;
}

FlapParse ParseFlap(std::string_view bytes) {
    FlapParse result;
    ByteReader reader(bytes);
    uint8_t start = 0;
    uint16_t length = 0;
    // An empty buffer stays Incomplete rather than Malformed, since more bytes may still arrive.
    if (!reader.ReadU8(start))
        return result;
    if (start != kFlapStart) {
        result.status = ParseStatus::Malformed;
        return result;
    }
    if (!reader.ReadU8(result.frame.channel))
        return result;
    // Only the start byte and the channel can make a frame Malformed. A short header or short data
    // stays Incomplete, waiting for more bytes.
    if (result.frame.channel < kChannelSignOn || result.frame.channel > kChannelKeepAlive) {
        result.status = ParseStatus::Malformed;
        return result;
    }
    if (!reader.ReadU16(result.frame.sequence) || !reader.ReadU16(length) ||
        !reader.ReadBytes(length, result.frame.data)) {
        return result;
    }
    result.status = ParseStatus::Complete;
    // For example, 2A 02 00 07 00 03 followed by 3 data bytes consumes 6 + 3 = 9 bytes, which
    // leaves any following frame in place.
    result.consumed = kFlapHeaderSize + length;
    return result;
}

std::string EncodeFlap(uint8_t channel, uint16_t sequence, std::string_view data) {
    // The data length is cast to 16 bits, which is why the data may hold at most kMaxFlapData
    // bytes.
    return U8(kFlapStart) + U8(channel) + U16(sequence) + U16(static_cast<uint16_t>(data.size())) +
           std::string(data);
}

std::optional<Snac> ParseSnac(std::string_view flapData) {
    Snac snac;
    ByteReader reader(flapData);
    if (!reader.ReadU16(snac.family) || !reader.ReadU16(snac.subtype) ||
        !reader.ReadU16(snac.flags) || !reader.ReadU32(snac.requestId)) {
        return std::nullopt;
    }
    // With flag 0x8000, the data opens with a 2-byte length and that many bytes to skip; the SNAC
    // data is whatever follows them.
    if (snac.flags & kSnacHasExtra) {
        uint16_t extra = 0;
        if (!reader.ReadU16(extra) || !reader.Skip(extra))
            return std::nullopt;
    }
    snac.data = std::string(reader.Rest());
    return snac;
}

std::string EncodeSnac(uint16_t family, uint16_t subtype, uint32_t requestId,
                       std::string_view data) {
    // Outgoing SNACs always carry flags 0, so no extra block is ever written.
    return U16(family) + U16(subtype) + U16(0) + U32(requestId) + std::string(data);
}

TlvParse ParseTlv(std::string_view bytes) {
    TlvParse result;
    ByteReader reader(bytes);
    uint16_t length = 0;
    if (!reader.ReadU16(result.tlv.type) || !reader.ReadU16(length) ||
        !reader.ReadBytes(length, result.tlv.value)) {
        return result;
    }
    result.status = ParseStatus::Complete;
    // 4 bytes of type and length, plus the value.
    result.consumed = 4 + static_cast<size_t>(length);
    return result;
}

std::optional<std::vector<Tlv>> ParseTlvChain(std::string_view bytes) {
    std::vector<Tlv> tlvs;
    // An empty input gives an empty list. A trailing partial TLV makes the whole chain fail.
    while (!bytes.empty()) {
        TlvParse parsed = ParseTlv(bytes);
        if (parsed.status != ParseStatus::Complete)
            return std::nullopt;
        tlvs.push_back(std::move(parsed.tlv));
        bytes.remove_prefix(parsed.consumed);
    }
    return tlvs;
}

const Tlv* FindTlv(const std::vector<Tlv>& tlvs, uint16_t type) {
    for (const auto& tlv : tlvs) {
        // When a type appears more than once, only the first TLV of that type is found.
        if (tlv.type == type)
            return &tlv;
    }
    return nullptr;
}

std::string EncodeTlv(uint16_t type, std::string_view value) {
    return U16(type) + U16(static_cast<uint16_t>(value.size())) + std::string(value);
}

}  // namespace qv::oscar
