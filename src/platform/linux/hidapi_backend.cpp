/*
 * Lists HID devices through hidapi and opens them, reading each device's report descriptor from
 * sysfs to learn its report lengths and whether its reports are numbered. Calls into hidapi's
 * shared state run under m_hidapi. The udev watcher is given Enumerate to run and is stopped
 * before hid_exit. An opened device is wrapped in a handle that closes it on destruction and puts
 * a zero identifier byte in front of unnumbered input reports.
 */
#include "platform/linux/hidapi_backend.h"

#include "platform/file_io.h"
#include "platform/linux/hid_report_descriptor.h"

#include <hidapi.h>

namespace qv {

namespace {

// hidraw hands out the descriptor to everyone through sysfs, also when the device node
// itself may not be opened (hidapi 0.13 has no call for it).
std::vector<uint8_t> DescriptorOf(const std::string& devicePath) {
    auto slash = devicePath.rfind('/');
    // The node is the last path component, so "/dev/hidraw3" gives "hidraw3".
    std::string node = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    auto descriptor = ReadWholeFile("/sys/class/hidraw/" + node + "/device/report_descriptor");
    // A missing or unreadable descriptor gives no bytes, which parse to zero lengths and an
    // unnumbered device.
    if (!descriptor)
        return {};
    return {descriptor->begin(), descriptor->end()};
}

HidReportLengths LengthsOf(const std::string& devicePath) {
    return ParseReportDescriptor(DescriptorOf(devicePath));
}

std::string Text(const wchar_t* text) {
    return text ? Utf8FromWide(text) : "";
}

std::string ErrorOf(hid_device* device) {
    std::string message = Utf8FromWide(hid_error(device));
    // Open passes nullptr here when hid_open_path fails.
    return message.empty() ? "unknown error" : message;
}

class HidapiHandle final : public HidDeviceHandle {
  public:
    HidapiHandle(hid_device* device, bool numbered) : m_device(device), m_numbered(numbered) {}
    ~HidapiHandle() override { hid_close(m_device); }
    HidapiHandle(const HidapiHandle&) = delete;
    HidapiHandle& operator=(const HidapiHandle&) = delete;

    HidTransfer WriteOutputReport(std::span<const uint8_t> report) override {
        return Result(hid_write(m_device, report.data(), report.size()));
    }

    HidTransfer ReadInputReport(std::span<uint8_t> buffer,
                                std::chrono::milliseconds timeout) override {
        // The buffer needs room for the identifier byte and at least one data byte; a smaller one
        // reads nothing.
        if (buffer.size() < 2)
            return {};
        // hidraw gives the identifier byte only for numbered reports; put the 0 in front of
        // the others so that every report reads alike.
        size_t offset = m_numbered ? 0 : 1;
        buffer[0] = 0;
        int read = hid_read_timeout(m_device, buffer.data() + offset, buffer.size() - offset,
                                    static_cast<int>(timeout.count()));
        // A timeout (0) returns zero bytes with no error; a negative value returns the device's
        // error.
        if (read <= 0)
            return Result(read);
        return {static_cast<size_t>(read) + offset, {}};
    }

    HidTransfer SendFeatureReport(std::span<const uint8_t> report) override {
        return Result(hid_send_feature_report(m_device, report.data(), report.size()));
    }

    HidTransfer GetFeatureReport(std::span<uint8_t> buffer) override {
        return Result(hid_get_feature_report(m_device, buffer.data(), buffer.size()));
    }

  private:
    // hidapi signals failure with a negative count; the message comes from this device.
    HidTransfer Result(int bytes) {
        if (bytes < 0)
            return {0, ErrorOf(m_device)};
        return {static_cast<size_t>(bytes), {}};
    }

    hid_device* m_device;
    bool m_numbered;
};

}  // namespace

std::string Utf8FromWide(std::wstring_view text) {
    std::string utf8;
    for (wchar_t wide : text) {
        auto code = static_cast<uint32_t>(wide);
        // Surrogate halves and values beyond U+10FFFF are not characters.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            // Example: U+1F600 becomes F0 9F 98 80.
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

// The watcher only stores Enumerate here; hidapi is initialised under the lock before any call can
// reach it.
HidapiBackend::HidapiBackend() : m_watcher([this] { return Enumerate(); }) {
    std::lock_guard lock(m_hidapi);
    hid_init();
}

HidapiBackend::~HidapiBackend() {
    // The watcher is stopped first, so no Enumerate can run after hid_exit.
    m_watcher.Stop();
    std::lock_guard lock(m_hidapi);
    hid_exit();
}

std::vector<HidDeviceInfo> HidapiBackend::Enumerate() {
    std::vector<HidDeviceInfo> devices;
    std::lock_guard lock(m_hidapi);
    // Vendor and product 0 match every device.
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* entry = list; entry; entry = entry->next) {
        if (!entry->path)
            continue;
        std::string path = entry->path;
        // A device with several top-level collections is listed once per collection.
        bool listed = false;
        // The linear scan keeps the first entry of each path.
        for (const auto& device : devices)
            listed = listed || device.path == path;
        if (listed)
            continue;
        HidDeviceInfo device;
        device.path = path;
        device.vendorId = entry->vendor_id;
        device.productId = entry->product_id;
        device.productName = Text(entry->product_string);
        device.manufacturer = Text(entry->manufacturer_string);
        device.serialNumber = Text(entry->serial_number);
        device.reportDescriptor = DescriptorOf(path);
        auto lengths = ParseReportDescriptor(device.reportDescriptor);
        device.inputReportLength = lengths.input;
        device.outputReportLength = lengths.output;
        device.featureReportLength = lengths.feature;
        devices.push_back(std::move(device));
    }
    hid_free_enumeration(list);
    return devices;
}

std::unique_ptr<HidDeviceHandle> HidapiBackend::Open(const std::string& path, std::string& error) {
    hid_device* device = nullptr;
    {
        std::lock_guard lock(m_hidapi);
        // The lock covers only the open; the descriptor is read afterwards without it.
        device = hid_open_path(path.c_str());
        if (!device) {
            error = ErrorOf(nullptr);
            return nullptr;
        }
    }
    // The descriptor is read again at open time to learn whether reports carry an identifier.
    return std::make_unique<HidapiHandle>(device, LengthsOf(path).numbered);
}

std::string HidapiBackend::Watch(std::function<void(HidDeviceChanges)> changed) {
    // An empty callback stops watching and reports no error.
    if (!changed) {
        m_watcher.Stop();
        return {};
    }
    return m_watcher.Start(std::move(changed));
}

}  // namespace qv
