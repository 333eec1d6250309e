// qvctl hid: what the machine's HID devices are, and what a HID Power Device UPS says, live or
// from its descriptor and report bytes, so that a person with an unknown UPS can show it.
#include "link/hid_descriptor.h"
#include "link/hid_hex.h"
#include "link/hid_listing.h"
#include "link/hid_port.h"
#include "link/hid_ups_link.h"
#include "link/power_device_fixes.h"
#include "link/power_device_link.h"
#include "platform/file_io.h"
#include "platform/linux/hidapi_backend.h"
#include "tools/qvctl/command.h"

#include <chrono>
#include <cstdio>
#include <ostream>

namespace qv::ctl {

namespace {

// Shown in every usage error of this verb and given to its registration.
constexpr const char* kUsage =
    "hid list | hid dump DEVICE | hid decode DESCRIPTOR-FILE [--ids VVVV:PPPP] [REPORT-HEX...]";
// How long dump listens for the reports the UPS sends by itself.
constexpr std::chrono::milliseconds kListen{2000};
// The listen loop adds one slice per read whether or not bytes came, so 2000 / 100 allows at most
// 20 reads.
constexpr std::chrono::milliseconds kReadSlice{100};

std::string Ids(const HidDeviceInfo& device) {
    // "%04x:%04x" needs 9 characters plus the terminator; vendor 0x1a and product 0x2b print as
    // "001a:002b".
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", unsigned{device.vendorId},
                  unsigned{device.productId});
    return ids;
}

// What the device is to the USB link.
std::string KindOf(const HidDeviceInfo& device) {
    // The order matters: with no descriptor only the product name decides; a refused descriptor
    // gives its reason; a Power Device descriptor wins over the name; otherwise the name decides.
    if (device.reportDescriptor.empty())
        return IsUpsProductName(device.productName) ? "wrapped-text UPS (by its name)"
                                                    : "no report descriptor readable";
    HidDescriptorParse parse = ParseHidDescriptor(device.reportDescriptor);
    if (!parse.descriptor)
        return "report descriptor refused: " + parse.error;
    if (parse.descriptor->IsPowerDevice())
        return "HID Power Device UPS";
    return IsUpsProductName(device.productName) ? "wrapped-text UPS (by its name)" : "not a UPS";
}

int List(Invocation& invocation) {
    HidapiBackend backend;
    auto devices = backend.Enumerate();
    // An empty enumeration is not an error: the message is printed and the status is still 0.
    if (devices.empty())
        invocation.out << "no HID devices\n";
    for (const auto& device : devices) {
        invocation.out << device.path << "  " << Ids(device) << "  \"" << device.manufacturer
                       << "\" \"" << device.productName << "\"  " << KindOf(device) << "\n";
    }
    return 0;
}

// The descriptor with its vendor's fixes, or the reason it cannot be read.
std::optional<HidDescriptor> PowerDescriptor(Invocation& invocation, std::span<const uint8_t> bytes,
                                             uint16_t vendorId, uint16_t productId) {
    // The summary line is printed before any fix is listed; on a refused descriptor the failure is
    // reported here, and the caller only returns 1.
    HidDescriptorParse parse = ParseHidDescriptor(bytes);
    if (!parse.descriptor) {
        Fail(invocation, "report descriptor refused: " + parse.error);
        return std::nullopt;
    }
    invocation.out << (parse.descriptor->IsPowerDevice() ? "HID Power Device UPS"
                                                         : "not a HID Power Device UPS")
                   << ", " << bytes.size() << " descriptor bytes, "
                   << parse.descriptor->fields.size() << " fields\n";
    // Decode passes 0:0 here when no --ids is given. The fixes run before the return, so the
    // returned descriptor is the one they were given.
    for (const auto& fix : ApplyVendorFixes(vendorId, productId, *parse.descriptor))
        invocation.out << "fix: " << fix << "\n";
    return std::move(parse.descriptor);
}

void Show(Invocation& invocation, HidDescriptor descriptor, const HidReports& reports,
          const std::string& info) {
    // The field listing is printed for any descriptor; the Power Device summary is printed only
    // when the descriptor is one.
    invocation.out << "\n" << HidFieldListing(descriptor, reports);
    if (!descriptor.IsPowerDevice())
        return;
    PowerDeviceState state(std::move(descriptor));
    // The reports go to the state in map order, by kind and then by id, each with its kind.
    for (const auto& [key, report] : reports)
        state.TakeReport(key.first, report);
    invocation.out << "\n" << PowerDeviceSummary(state, info);
}

int Dump(Invocation& invocation) {
    // args[0] is "dump" and args[1] the device, so exactly two are needed.
    if (invocation.args.size() != 2)
        return Fail(invocation, std::string("usage: qvctl ") + kUsage, kUsageError);
    auto choice = ParseHidPort(invocation.args[1]);
    if (!choice)
        return Fail(invocation, "DEVICE is /dev/hidrawN or hid:VVVV:PPPP", kUsageError);
    HidapiBackend backend;
    std::optional<HidDeviceInfo> found;
    // The first matching device in enumeration order is kept; later matches are skipped.
    for (auto& device : backend.Enumerate()) {
        if (choice->Accepts(device) && !found)
            found = std::move(device);
    }
    if (!found)
        return Fail(invocation, "no HID device " + invocation.args[1]);
    invocation.out << found->path << "  " << Ids(*found) << "  \"" << found->manufacturer << "\" \""
                   << found->productName << "\"\n";
    // Without the descriptor there is no way to know which feature reports exist or how long they
    // are.
    if (found->reportDescriptor.empty())
        return Fail(invocation, "the report descriptor of " + found->path + " cannot be read");
    auto descriptor =
        PowerDescriptor(invocation, found->reportDescriptor, found->vendorId, found->productId);
    if (!descriptor)
        return 1;
    std::string error;
    auto handle = backend.Open(found->path, error);
    if (!handle)
        return Fail(invocation, found->path + ": " + error);
    HidReports reports;
    for (uint8_t id : descriptor->ReportIds(HidReportKind::Feature)) {
        // Byte 0 carries the report id and the rest the report; a feature report of length 7 gets
        // an 8-byte buffer.
        std::vector<uint8_t> buffer(1 + descriptor->ReportLength(HidReportKind::Feature, id), 0);
        buffer[0] = id;
        HidTransfer got = handle->GetFeatureReport(buffer);
        if (got.Failed()) {
            invocation.out << "feature report " << int{id} << ": " << got.error << "\n";
            continue;
        }
        // Trimmed to the bytes the device returned, and never grown past the buffer.
        buffer.resize(std::min(got.bytes, buffer.size()));
        reports[{HidReportKind::Feature, id}] = std::move(buffer);
    }
    // The buffer is at least 2 bytes long; when inputReportLength is 0 the loop condition is false
    // at once and nothing is read.
    std::vector<uint8_t> input(std::max<size_t>(found->inputReportLength, 2));
    for (auto waited = std::chrono::milliseconds(0); waited < kListen && found->inputReportLength;
         waited += kReadSlice) {
        HidTransfer read = handle->ReadInputReport(input, kReadSlice);
        // A failed read ends the listening; the reports gathered so far are kept.
        if (read.Failed())
            break;
        // Byte 0 is taken as the report id, so a later report with the same id replaces an earlier
        // one, and the last one heard is shown.
        if (read.bytes > 0)
            reports[{HidReportKind::Input, input[0]}] = {
                input.begin(), input.begin() + static_cast<std::ptrdiff_t>(read.bytes)};
    }
    Show(invocation, std::move(*descriptor), reports, PowerDeviceInfoReply(*found));
    return 0;
}

int Decode(Invocation& invocation) {
    auto& args = invocation.args;
    if (args.size() < 2)
        return Fail(invocation, std::string("usage: qvctl ") + kUsage, kUsageError);
    std::string error;
    auto content = ReadWholeFile(args[1], &error);
    if (!content)
        return Fail(invocation, args[1] + ": " + error);
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    size_t next = 2;
    // --ids is recognised only directly after the file and only with a value after it; otherwise
    // args[2] is read as a report.
    if (args.size() > 3 && args[2] == "--ids") {
        // The "hid:" prefix lets the DEVICE parser read the same VVVV:PPPP form.
        auto ids = ParseHidPort("hid:" + args[3]);
        if (!ids)
            return Fail(invocation, "--ids takes VVVV:PPPP in hexadecimal", kUsageError);
        vendorId = ids->vendorId;
        productId = ids->productId;
        next = 4;
    }
    auto descriptor =
        PowerDescriptor(invocation, DescriptorFileBytes(*content), vendorId, productId);
    if (!descriptor)
        return 1;
    HidReports reports;
    for (size_t i = next; i < args.size(); ++i) {
        auto report = ParseHexBytes(args[i]);
        // An empty report is refused as well, because its first byte is needed as the id.
        if (!report || report->empty())
            return Fail(invocation, "not a report in hexadecimal: " + args[i], kUsageError);
        // Given without its kind: it is every report of its id that the descriptor has.
        for (HidReportKind kind : {HidReportKind::Input, HidReportKind::Feature}) {
            // An id with both an input and a feature report, say 3, stores the same bytes under
            // both kinds.
            if (descriptor->ReportLength(kind, (*report)[0]) > 0)
                reports[{kind, (*report)[0]}] = *report;
        }
    }
    // A file has no device to ask, so the summary gets empty device info.
    Show(invocation, std::move(*descriptor), reports, {});
    return 0;
}

int RunHid(Invocation& invocation) {
    const auto& args = invocation.args;
    if (args.empty())
        return Fail(invocation, std::string("usage: qvctl ") + kUsage, kUsageError);
    // "list" takes no further arguments; "list x" falls through to the usage error.
    if (args[0] == "list" && args.size() == 1)
        return List(invocation);
    if (args[0] == "dump")
        return Dump(invocation);
    if (args[0] == "decode")
        return Decode(invocation);
    return Fail(invocation, std::string("usage: qvctl ") + kUsage, kUsageError);
}

const Registration kHidVerb("hid", kUsage, RunHid);

}  // namespace

}  // namespace qv::ctl
