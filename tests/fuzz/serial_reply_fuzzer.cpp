// The serial path of UPS replies: the bytes of the line through the PARMRK decoder and the block
// assembler to RouteReply, and the reply parsers on the raw input.
//
// Input: the bytes as the line delivers them, except that an LF stands for a pause of the line
// (a UPS never sends one), so that the assembler's quiet time ends the block. Between pauses
// the bytes arrive in reads of 1 to 16 bytes, the length taken from the read's first byte.

#include "fuzz/fuzz_check.h"
#include "fuzz/monitor_harness.h"
#include "link/block_assembler.h"
#include "link/ups_protocol.h"
#include "platform/parmrk_decoder.h"
#include "shared/text.h"
#include "support/fake_scheduler.h"
#include "support/fake_serial_port.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fuzz {
namespace {

void CheckParsers(std::string_view raw) {
    std::string text = Trim(raw);
    auto reading = ParseStatus(raw);
    QV_FUZZ_CHECK(reading.has_value() == (StatusFieldOf(text).size() == 8));
    if (reading) {
        QV_FUZZ_CHECK(reading->StatusBits().size() == 8);
        for (size_t i = 0; i < 7; ++i)
            QV_FUZZ_CHECK(reading->fields[i].find(' ') == std::string::npos);
    }
    auto info = ParseInfo(raw);
    QV_FUZZ_CHECK(info.has_value() ==
                  (!text.empty() && text.front() == '#' && !HoldsControlByte(text)));
    if (info) {
        for (const std::string* field : {&info->first, &info->second, &info->third}) {
            QV_FUZZ_CHECK(field->find('\t') == std::string::npos);
            QV_FUZZ_CHECK(field->find("  ") == std::string::npos);
        }
        QV_FUZZ_CHECK(info->first.size() + info->second.size() + info->third.size() <= kReplyLimit);
    }
    QV_FUZZ_CHECK(ApplyTwoQuestionRule(raw).size() == raw.size());
    QV_FUZZ_CHECK(StatusTextOf(raw).size() <= kReplyLimit);
}

// Routes one block twice: a status reply that was just processed is not published again.
void Route(MonitorHarness& harness, const std::string& block) {
    QV_FUZZ_CHECK(!block.empty() && block.size() <= BlockAssembler::kMaxBlock);
    QV_FUZZ_CHECK(block.find('\0') == std::string::npos);
    std::string reply = Trim(block);
    bool ignored = reply.size() < 10 || HoldsControlByte(reply);

    harness.monitor.RouteReply(block);
    if (ignored)
        QV_FUZZ_CHECK(harness.board.posts.empty() && harness.events.raised.empty());
    else if (reply.front() == '#')
        QV_FUZZ_CHECK(harness.Published("InfoUPS"));
    else if (reply.front() != '(')
        QV_FUZZ_CHECK(harness.board.posts.empty());
    harness.CheckOutputs();

    harness.monitor.RouteReply(block);
    QV_FUZZ_CHECK(!harness.Published("DataUPS"));
    harness.CheckOutputs();
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    std::string_view input = fuzz::AsText(data, size);
    fuzz::CheckParsers(input);

    fuzz::MonitorHarness harness;
    test::FakeScheduler scheduler;
    // A line that holds nothing more: each quiet time ends the block.
    test::FakeSerialPort port;
    ParmrkDecoder decoder;
    std::vector<std::string> blocks;
    BlockAssembler assembler(port, scheduler,
                             [&](std::string block) { blocks.push_back(std::move(block)); });
    auto routeBlocks = [&] {
        for (const std::string& block : blocks)
            fuzz::Route(harness, block);
        blocks.clear();
    };
    while (!input.empty()) {
        size_t pause = input.find('\n');
        std::string_view burst = input.substr(0, pause);
        input.remove_prefix(pause == std::string_view::npos ? input.size() : pause + 1);
        while (!burst.empty()) {
            size_t length =
                std::min<size_t>(burst.size(), 1 + (static_cast<unsigned char>(burst[0]) & 0x0F));
            ParmrkDecoder::Result read = decoder.Decode(burst.substr(0, length));
            burst.remove_prefix(length);
            QV_FUZZ_CHECK(read.data.size() <= length + 1);  // an FF held from the read before
            assembler.Received(read.data, read.error != LineError::None);
            routeBlocks();  // a block that reached the assembler's limit
        }
        scheduler.Advance(BlockAssembler::kQuietTime);
        routeBlocks();
    }
    return 0;
}
