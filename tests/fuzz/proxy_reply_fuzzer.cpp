// What a SOCKS4, SOCKS5 or HTTP proxy answers when the instant-message client asks it for a
// tunnel, read the way the client reads it: each reply is taken from the front of the input.
//
// Input: the proxy's bytes.

#include "fuzz/fuzz_check.h"
#include "notify/proxy_handshake.h"
#include "shared/text.h"

#include <string>
#include <string_view>

namespace qv::fuzz {
namespace {

void CheckSocks4(std::string_view bytes) {
    std::string_view reply = bytes.substr(0, kSocks4ReplySize);
    std::string error = Socks4ReplyError(reply);
    bool granted = reply.size() == kSocks4ReplySize && reply[0] == 0 && reply[1] == 90;
    QV_FUZZ_CHECK(error.empty() == granted);
}

void CheckSocks5(std::string_view bytes) {
    std::string_view choice = bytes.substr(0, kSocks5ChoiceSize);
    auto method = Socks5Choice(choice);
    QV_FUZZ_CHECK(!method || (choice.size() == 2 && choice[0] == 5 && *method != 0xFF));
    bytes.remove_prefix(choice.size());
    if (method == kSocks5Password) {
        std::string_view verdict = bytes.substr(0, kSocks5PasswordReplySize);
        QV_FUZZ_CHECK(!Socks5PasswordAccepted(verdict) || verdict.size() == 2);
        bytes.remove_prefix(verdict.size());
    }
    Socks5ReplyHead head = ParseSocks5ReplyHead(bytes.substr(0, kSocks5ReplyHeadSize));
    // The rest of the bound address and the port: at most a 255-byte name and its port.
    QV_FUZZ_CHECK(head.error.empty() || head.remaining == 0);
    QV_FUZZ_CHECK(head.remaining <= 255 + 2);
}

void CheckHttp(std::string_view bytes) {
    size_t end = bytes.find("\r\n\r\n");
    std::string_view head =
        bytes.substr(0, end == std::string_view::npos ? kHttpHeadLimit : end + 4);
    std::string error = HttpConnectError(head);
    QV_FUZZ_CHECK(error.empty() || error.starts_with("HTTP proxy refused: ") ||
                  error == "the proxy did not answer as an HTTP proxy");
    // Blanks and control characters before the status line are tolerated.
    if (error.empty())
        QV_FUZZ_CHECK(Trim(head).starts_with("HTTP/"));
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes = qv::fuzz::AsText(data, size);
    qv::fuzz::CheckSocks4(bytes);
    qv::fuzz::CheckSocks5(bytes);
    qv::fuzz::CheckHttp(bytes);
    return 0;
}
