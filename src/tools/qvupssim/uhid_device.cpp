/*
 * Wraps a /dev/uhid descriptor. Create opens it and writes a UHID_CREATE2 event carrying the
 * descriptor; Start runs ReadEvents, which answers the kernel's GET_REPORT and SET_REPORT requests
 * through the hooks; SendInput writes UHID_INPUT2 events; the destructor writes UHID_DESTROY when
 * the descriptor is open. Every event is a whole uhid_event structure, zeroed first and sent with
 * a single write. Start and SendInput use the descriptor that Create opened.
 */
#include "tools/qvupssim/uhid_device.h"

#include "tools/qvupssim/sim_log.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>
#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>
#include <memory>

namespace qv::sim {

namespace {

// The Linux bus number for USB, so the device appears as a USB device.
constexpr uint16_t kBusUsb = 0x03;

// The structure is large, so it lives on the heap; zeroing leaves unused fields, including err, at
// 0.
std::unique_ptr<uhid_event> Event(uint32_t type) {
    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof *event);
    event->type = type;
    return event;
}

}  // namespace

UhidDevice::UhidDevice(asio::io_context& io, Hooks hooks) : m_uhid(io), m_hooks(std::move(hooks)) {}

UhidDevice::~UhidDevice() {
    // Nothing is destroyed when Create never opened the descriptor.
    if (!m_uhid.is_open())
        return;
    auto event = Event(UHID_DESTROY);
    Write(event.get(), sizeof *event);
}

std::string UhidDevice::Create(const std::string& name, uint16_t vendorId, uint16_t productId,
                               std::span<const uint8_t> descriptor) {
    // A longer descriptor would not fit into the event's rd_data array.
    if (descriptor.size() > HID_MAX_DESCRIPTOR_SIZE)
        return "the descriptor is longer than " + std::to_string(HID_MAX_DESCRIPTOR_SIZE) +
               " bytes";
    int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::string("/dev/uhid: ") + std::strerror(errno);
    m_uhid.assign(fd);
    auto event = Event(UHID_CREATE2);
    auto& create = event->u.create2;
    // snprintf cuts a long name to the field and always terminates it.
    std::snprintf(reinterpret_cast<char*>(create.name), sizeof create.name, "%s", name.c_str());
    create.rd_size = static_cast<uint16_t>(descriptor.size());
    create.bus = kBusUsb;
    create.vendor = vendorId;
    create.product = productId;
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);
    if (!Write(event.get(), sizeof *event))
        return std::string("/dev/uhid: the device cannot be created: ") + std::strerror(errno);
    return {};
}

void UhidDevice::Start() {
    asio::co_spawn(m_uhid.get_executor(), ReadEvents(), LogFailure);
}

bool UhidDevice::Write(const void* event, size_t size) {
    // The kernel takes an event whole or not at all, at once.
    return ::write(m_uhid.native_handle(), event, size) == static_cast<ssize_t>(size);
}

void UhidDevice::SendInput(std::span<const uint8_t> report) {
    auto event = Event(UHID_INPUT2);
    // Reports longer than UHID_DATA_MAX are cut rather than refused.
    size_t size = std::min<size_t>(report.size(), UHID_DATA_MAX);
    event->u.input2.size = static_cast<uint16_t>(size);
    std::copy_n(report.begin(), size, event->u.input2.data);
    if (!Write(event.get(), sizeof *event))
        LogLine(std::string("sending an input report failed: ") + std::strerror(errno));
}

asio::awaitable<void> UhidDevice::ReadEvents() {
    // One buffer is reused for every event read.
    auto event = Event(0);
    for (;;) {
        std::error_code error;
        co_await m_uhid.async_read_some(asio::buffer(event.get(), sizeof *event),
                                        asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            if (error != asio::error::operation_aborted)
                m_hooks.failed("reading /dev/uhid failed: " + error.message());
            co_return;
        }
        if (event->type == UHID_GET_REPORT) {
            auto reply = Event(UHID_GET_REPORT_REPLY);
            // The reply carries the request's id, which pairs it with the kernel's request.
            reply->u.get_report_reply.id = event->u.get_report.id;
            std::optional<std::vector<uint8_t>> report;
            // Only feature requests reach the hook; other kinds, and a hook that returns nothing,
            // are answered with EIO.
            if (event->u.get_report.rtype == UHID_FEATURE_REPORT)
                report = m_hooks.getFeature(event->u.get_report.rnum);
            if (report) {
                size_t size = std::min<size_t>(report->size(), UHID_DATA_MAX);
                reply->u.get_report_reply.size = static_cast<uint16_t>(size);
                std::copy_n(report->begin(), size, reply->u.get_report_reply.data);
            } else {
                reply->u.get_report_reply.err = EIO;
            }
            Write(reply.get(), sizeof *reply);
        } else if (event->type == UHID_SET_REPORT) {
            const auto& set = event->u.set_report;
            // Short-circuiting keeps non-feature writes away from the hook, and the size is
            // clamped to the data array.
            bool taken = set.rtype == UHID_FEATURE_REPORT &&
                         m_hooks.setFeature({set.data, std::min<size_t>(set.size, UHID_DATA_MAX)});
            auto reply = Event(UHID_SET_REPORT_REPLY);
            reply->u.set_report_reply.id = set.id;
            reply->u.set_report_reply.err = taken ? 0 : EIO;
            // Other event types fall through and are read and ignored.
            Write(reply.get(), sizeof *reply);
        }
    }
}

}  // namespace qv::sim
