// The HID report descriptor parser, on descriptors as a device may give them.
//
// Input: the descriptor's bytes.

#include "fuzz/fuzz_check.h"
#include "platform/linux/hid_report_descriptor.h"

#include <span>

namespace qv::fuzz {
namespace {

// The longest report the parser admits, in bytes, with its identifier byte.
constexpr size_t kLongestReport = 65536 + 1;

void CheckLength(size_t length) {
    // A kind the descriptor has takes at least one data byte and the identifier byte.
    QV_FUZZ_CHECK(length == 0 || (length >= 2 && length <= kLongestReport));
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    std::span<const uint8_t> descriptor(data, size);
    HidReportLengths whole = ParseReportDescriptor(descriptor);
    fuzz::CheckLength(whole.input);
    fuzz::CheckLength(whole.output);
    fuzz::CheckLength(whole.feature);

    // Items only add to the reports, so a descriptor cut short describes no longer reports.
    HidReportLengths cut = ParseReportDescriptor(descriptor.first(size / 2));
    QV_FUZZ_CHECK(cut.input <= whole.input && cut.output <= whole.output &&
                  cut.feature <= whole.feature);
    QV_FUZZ_CHECK(!cut.numbered || whole.numbered);
    return 0;
}
