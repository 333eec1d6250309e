// What the Power Device link reads from reports: the descriptor and then reports as a device (or
// whatever sits on its USB cable) may send them.
//
// Input: two bytes, the descriptor's length L (little-endian); L bytes of descriptor; then
// reports, each one byte whose low bit is the kind (0 input, 1 feature), one byte of length and
// that many bytes, the report id first.

#include "fuzz/fuzz_check.h"
#include "link/hid_descriptor.h"
#include "link/hid_listing.h"
#include "link/power_device_commands.h"
#include "link/power_device_state.h"
#include "link/ups_protocol.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    if (size < 2)
        return 0;
    size_t length = data[0] | (size_t{data[1]} << 8);
    std::span<const uint8_t> rest(data + 2, size - 2);
    if (length > rest.size())
        return 0;
    HidDescriptorParse parse = ParseHidDescriptor(rest.first(length));
    if (!parse.descriptor)
        return 0;
    PowerDeviceState state(std::move(*parse.descriptor));
    rest = rest.subspan(length);
    HidReports seen;
    while (rest.size() >= 2) {
        auto kind = (rest[0] & 1) ? HidReportKind::Feature : HidReportKind::Input;
        size_t bytes = std::min<size_t>(rest[1], rest.size() - 2);
        auto report = rest.subspan(2, bytes);
        state.TakeReport(kind, report);
        if (!report.empty())
            seen[{kind, report[0]}] = {report.begin(), report.end()};
        rest = rest.subspan(2 + bytes);

        // Whatever came, the reply is one the rest of the system reads.
        std::string reply = state.StatusReply();
        QV_FUZZ_CHECK(reply.size() <= kReplyLimit && reply.front() == '(');
        QV_FUZZ_CHECK(!HoldsControlByte(reply));
        auto reading = ParseStatus(StatusTextOf(reply));
        QV_FUZZ_CHECK(reading.has_value());
        auto charge = state.ChargePercent();
        QV_FUZZ_CHECK(!charge || (*charge >= 0 && *charge <= 100));
        auto runtime = state.RuntimeSeconds();
        QV_FUZZ_CHECK(!runtime || *runtime >= 0);
    }
    HidFieldListing(state.Descriptor(), seen);
    PowerDeviceSummary(state, "#maker  model  1");
    for (const char* command : {"T\r", "C\r", "Q\r", "S05R0060\r", "S.3\r"})
        PlanPowerCommand(command, state);
    return 0;
}
