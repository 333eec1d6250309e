// The server for Network UPS Tools' clients, without a socket: the bytes go through the line
// framing in pieces as a connection reads them, each request line through the parser, and
// GET, LIST and SET through their answers against a UPS of fixed readings.
//
// Input: byte 0 gives the size of the pieces (1 to 256) the rest arrives in; the rest is
// everything the client sends on one connection.

#include "fuzz/fuzz_check.h"
#include "service/nut_server/nut_queries.h"
#include "service/nut_server/nut_request.h"
#include "shared/text.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::fuzz {
namespace {

class FixedUps final : public NutUpsSource {
  public:
    std::string_view UpsName() const override { return "ups"; }
    std::string_view UpsDescription() const override { return "Rack \"A\"\\1"; }
    std::optional<NutUpsView> Ups() const override {
        return NutUpsView{"229.0 140.0 230.0 025 50.0 13.5 35.0 11111111",
                          " MAKER \"CO\"\rSMART\\1000\rV1.0",
                          80,
                          1200,
                          481,
                          true};
    }
    int NumLogins() const override { return 1; }
    std::vector<std::string> Clients() const override { return {"192.0.2.7"}; }
};

// A reply is whole lines; a list begins and ends with its query, or is one refusal.
void CheckReply(std::string_view reply) {
    QV_FUZZ_CHECK(!reply.empty() && reply.back() == '\n');
    for (char c : reply.substr(0, reply.size() - 1)) {
        auto byte = static_cast<unsigned char>(c);
        QV_FUZZ_CHECK(c == '\n' || (byte >= 0x20 && byte != 0x7f));
    }
    if (reply.starts_with("ERR ")) {
        QV_FUZZ_CHECK(reply.find('\n') == reply.size() - 1);
        QV_FUZZ_CHECK(reply.find(' ', 4) == std::string_view::npos);
    }
    if (reply.starts_with("BEGIN LIST ")) {
        std::string_view query = reply.substr(11, reply.find('\n') - 11);
        QV_FUZZ_CHECK(reply.ends_with("END LIST " + std::string(query) + "\n"));
    }
}

void CheckRequest(std::string_view line) {
    QV_FUZZ_CHECK(line.size() <= kMaxNutRequest);
    QV_FUZZ_CHECK(line.find('\n') == std::string_view::npos);
    NutRequest request = ParseNutRequest(line);
    if (request.malformed || request.words.empty())
        return;
    // Every word read back from its quoted form, as a reply carries it.
    for (const std::string& word : request.words) {
        std::string quoted = QuotedNutValue(word);
        NutRequest again = ParseNutRequest("X " + quoted);
        QV_FUZZ_CHECK(!again.malformed && again.words.size() == 2);
        QV_FUZZ_CHECK(again.words[1].size() == word.size());
    }
    static const FixedUps ups;
    std::span<const std::string> arguments(request.words.begin() + 1, request.words.end());
    const std::string& command = request.words.front();
    if (IEquals(command, "GET"))
        CheckReply(AnswerGet(arguments, ups));
    else if (IEquals(command, "LIST"))
        CheckReply(AnswerList(arguments, ups));
    else if (IEquals(command, "SET"))
        CheckReply(AnswerSet(arguments, ups));
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    if (size == 0)
        return 0;
    const size_t piece = static_cast<size_t>(data[0]) + 1;
    std::string_view input = fuzz::AsText(data + 1, size - 1);
    std::string buffer;
    bool skipping = false;
    for (size_t at = 0; at < input.size(); at += piece) {
        buffer.append(input.substr(at, piece));
        while (auto line = TakeNutLine(buffer, skipping)) {
            if (line->kind == NutLine::Kind::Request)
                fuzz::CheckRequest(line->text);
        }
        // Nothing waits in the buffer but an unfinished line within the limit.
        QV_FUZZ_CHECK(buffer.find('\n') == std::string::npos);
        QV_FUZZ_CHECK(skipping ? buffer.empty() : buffer.size() <= kMaxNutRequest + 1);
    }
    return 0;
}
