#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The framing of the OSCAR protocol (the instant-message network's client protocol): FLAP
// frames on the TCP stream, SNAC packets inside them and TLV fields inside those. Every number
// is big-endian.
namespace qv::oscar {

// FLAP channels.
inline constexpr uint8_t kChannelSignOn = 1;     // connection set-up: version and cookie
inline constexpr uint8_t kChannelSnac = 2;       // one SNAC
inline constexpr uint8_t kChannelError = 3;      // frame-level error
inline constexpr uint8_t kChannelSignOff = 4;    // connection closing, optional TLVs
inline constexpr uint8_t kChannelKeepAlive = 5;  // keep-alive, no meaning

// FLAP header: '*' (0x2A), channel (1 byte), sequence number (2), data length (2).
inline constexpr size_t kFlapHeaderSize = 6;
inline constexpr size_t kMaxFlapData = 0xFFFF;
// SNAC header: family (2), subtype (2), flags (2), request id (4).
inline constexpr size_t kSnacHeaderSize = 10;

enum class ParseStatus { Complete, Incomplete, Malformed };

struct Flap {
    uint8_t channel = 0;
    uint16_t sequence = 0;
    std::string data;
};

// What a parser found and how many bytes of its input it used (0 unless Complete).
struct FlapParse {
    ParseStatus status = ParseStatus::Incomplete;
    Flap frame;
    size_t consumed = 0;
};

// The first FLAP frame at the start of `bytes`. Malformed when the first byte is not '*' or
// the channel is not 1 to 5; Incomplete while the header or the data are not all there.
FlapParse ParseFlap(std::string_view bytes);
// A FLAP frame; `data` must hold at most kMaxFlapData bytes.
std::string EncodeFlap(uint8_t channel, uint16_t sequence, std::string_view data);

struct Snac {
    uint16_t family = 0;
    uint16_t subtype = 0;
    uint16_t flags = 0;
    uint32_t requestId = 0;
    std::string data;  // after the optional extra block of flag 0x8000
};

// The SNAC that fills a channel-2 FLAP's data. A SNAC with flag 0x8000 starts its data with a
// 2-byte length and that many bytes of extra information, which are skipped. Nothing when the
// header or the extra block is cut short.
std::optional<Snac> ParseSnac(std::string_view flapData);
std::string EncodeSnac(uint16_t family, uint16_t subtype, uint32_t requestId,
                       std::string_view data);

// TLV: type (2), length (2), value.
struct Tlv {
    uint16_t type = 0;
    std::string value;
};

struct TlvParse {
    ParseStatus status = ParseStatus::Incomplete;
    Tlv tlv;
    size_t consumed = 0;
};

// The first TLV at the start of `bytes`: Incomplete while its header or value are cut short.
TlvParse ParseTlv(std::string_view bytes);
// A run of TLVs that fills `bytes` exactly; nothing when the last one is cut short.
std::optional<std::vector<Tlv>> ParseTlvChain(std::string_view bytes);
// The first TLV of that type, or nullptr.
const Tlv* FindTlv(const std::vector<Tlv>& tlvs, uint16_t type);
// A TLV; `value` must hold at most 65535 bytes.
std::string EncodeTlv(uint16_t type, std::string_view value);

// Big-endian numbers.
std::string U8(uint8_t value);
std::string U16(uint16_t value);
std::string U32(uint32_t value);

// Reads big-endian numbers and byte runs from a buffer; each read fails (returns false and
// leaves its output alone) when too few bytes are left.
class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) {}
    bool ReadU8(uint8_t& value);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadBytes(size_t count, std::string& value);
    bool Skip(size_t count);
    size_t Remaining() const { return m_bytes.size() - m_at; }
    std::string_view Rest() const { return m_bytes.substr(m_at); }

  private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

}  // namespace qv::oscar
