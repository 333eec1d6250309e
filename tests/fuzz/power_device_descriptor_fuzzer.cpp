// The HID report descriptor parser of the Power Device link, on descriptors as a device may give
// them, and what the link builds on a descriptor it accepts.
//
// Input: the descriptor's bytes.

#include "fuzz/fuzz_check.h"
#include "link/hid_descriptor.h"
#include "link/hid_listing.h"
#include "link/power_device_fixes.h"
#include "link/power_device_state.h"
#include "link/ups_protocol.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    std::span<const uint8_t> bytes(data, size);
    HidDescriptorParse parse = ParseHidDescriptor(bytes);
    // Either a descriptor or a reason, never both, never neither.
    QV_FUZZ_CHECK(parse.descriptor.has_value() == parse.error.empty());
    if (!parse.descriptor)
        return 0;
    HidDescriptor& descriptor = *parse.descriptor;
    QV_FUZZ_CHECK(descriptor.fields.size() <= kMaxFields);
    for (const HidField& field : descriptor.fields) {
        // Every field lies inside its report, which is no longer than the limit.
        size_t length = descriptor.ReportLength(field.kind, field.reportId);
        QV_FUZZ_CHECK(length <= kMaxReportBytes);
        QV_FUZZ_CHECK(uint64_t{field.bitOffset} + field.bitSize <= uint64_t{length} * 8);
        QV_FUZZ_CHECK(!field.path.empty() && field.path.size() <= kMaxCollectionDepth + 1);
        QV_FUZZ_CHECK(field.index < field.count);
    }
    // Vendor fixes of every kind, then the state of a UPS that has sent nothing yet.
    ApplyVendorFixes(0x09AE, 0x0001, descriptor);
    ApplyVendorFixes(0x3746, 0xFFFF, descriptor);
    HidFieldListing(descriptor, {});
    PowerDeviceState state(std::move(descriptor));
    std::string reply = state.StatusReply();
    QV_FUZZ_CHECK(reply.size() > 1 && reply.front() == '(');
    QV_FUZZ_CHECK(ParseStatus(StatusTextOf(reply)).has_value());
    return 0;
}
