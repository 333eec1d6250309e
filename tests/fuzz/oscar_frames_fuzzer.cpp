// What an instant-message server (or anyone who answers in its place) sends the client: FLAP
// frames read off the stream one after another, the SNAC in each channel-2 frame and every SNAC
// reply parser on its data, the TLVs of a sign-off frame, and the message text encoder.
// Whatever the parsers accept encodes back to the bytes it came from.
//
// Input: the server's byte stream; also a message text.

#include "fuzz/fuzz_check.h"
#include "notify/oscar_bos.h"
#include "notify/oscar_frames.h"
#include "notify/oscar_login.h"

#include <string>
#include <string_view>

namespace qv::fuzz {
namespace {

using namespace qv::oscar;

void CheckTlvChain(std::string_view bytes) {
    auto tlvs = ParseTlvChain(bytes);
    if (!tlvs)
        return;
    std::string encoded;
    for (const Tlv& tlv : *tlvs)
        encoded += EncodeTlv(tlv.type, tlv.value);
    QV_FUZZ_CHECK(encoded == bytes);
    for (const Tlv& tlv : *tlvs)
        QV_FUZZ_CHECK(FindTlv(*tlvs, tlv.type) && FindTlv(*tlvs, tlv.type)->type == tlv.type);
}

void CheckSnacData(std::string_view data) {
    CheckTlvChain(data);
    if (auto key = ParseAuthKey(data))
        QV_FUZZ_CHECK(key->size() + 2 <= data.size());
    if (auto reply = ParseLoginReply(data)) {
        QV_FUZZ_CHECK(reply->errorCode != 0 || !reply->cookie.empty());
        if (auto endpoint = ParseBosAddress(reply->bosAddress, 5190))
            QV_FUZZ_CHECK(!endpoint->host.empty() && endpoint->port >= 1 &&
                          endpoint->port <= 65535);
    }
    if (auto families = ParseFamilies(data))
        QV_FUZZ_CHECK(families->size() * 2 == data.size());
    else
        QV_FUZZ_CHECK(data.size() % 2 == 1);
    if (auto classes = ParseRateClassIds(data))
        QV_FUZZ_CHECK(2 + classes->size() * 35 <= data.size());
    QV_FUZZ_CHECK(ParseErrorCode(data).has_value() == (data.size() >= 2));
    auto cookie = ParseHostAckCookie(data);
    QV_FUZZ_CHECK(cookie.has_value() == (data.size() >= 8));
    QV_FUZZ_CHECK(!cookie || cookie->size() == 8);
}

void CheckFrame(const Flap& frame) {
    if (frame.channel == kChannelSignOff)
        CheckTlvChain(frame.data);
    if (frame.channel != kChannelSnac)
        return;
    auto snac = ParseSnac(frame.data);
    std::string_view data = frame.data;
    bool header = data.size() >= kSnacHeaderSize;
    bool extraBlock = header && (static_cast<unsigned char>(data[4]) & 0x80) != 0;
    // Only a header or an extra block cut short is refused.
    QV_FUZZ_CHECK(snac.has_value() || !header || extraBlock);
    if (!snac)
        return;
    QV_FUZZ_CHECK(header);
    if (snac->flags == 0) {
        QV_FUZZ_CHECK(EncodeSnac(snac->family, snac->subtype, snac->requestId, snac->data) == data);
    }
    CheckSnacData(snac->data);
}

void CheckMessageText(std::string_view text) {
    MessageText message = EncodeMessageText(text);
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    QV_FUZZ_CHECK((message.charset == 0) == ascii);
    if (ascii)
        QV_FUZZ_CHECK(message.bytes == text);
    else
        QV_FUZZ_CHECK(message.charset == 2 && message.bytes.size() % 2 == 0);
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv::oscar;
    std::string_view stream = qv::fuzz::AsText(data, size);
    qv::fuzz::CheckMessageText(stream);
    qv::fuzz::CheckSnacData(stream);
    for (;;) {
        FlapParse parse = ParseFlap(stream);
        if (parse.status != ParseStatus::Complete) {
            QV_FUZZ_CHECK(parse.consumed == 0);
            if (parse.status == ParseStatus::Incomplete)
                QV_FUZZ_CHECK(stream.empty() || stream[0] == '*');
            return 0;
        }
        QV_FUZZ_CHECK(parse.frame.channel >= kChannelSignOn &&
                      parse.frame.channel <= kChannelKeepAlive);
        QV_FUZZ_CHECK(parse.consumed == kFlapHeaderSize + parse.frame.data.size());
        QV_FUZZ_CHECK(EncodeFlap(parse.frame.channel, parse.frame.sequence, parse.frame.data) ==
                      stream.substr(0, parse.consumed));
        qv::fuzz::CheckFrame(parse.frame);
        stream.remove_prefix(parse.consumed);
    }
}
