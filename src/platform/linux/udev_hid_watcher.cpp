/*
 * Watches udev for hidraw devices and reports which ones arrived or left. Start opens a netlink
 * monitor filtered to hidraw and an eventfd, takes the first device list and runs Run on its own
 * thread. Run waits on both descriptors, drains each burst of events, lists the devices again and
 * passes any difference to the callback. Stop signals the eventfd and joins the thread before
 * releasing the descriptors.
 */
#include "platform/linux/udev_hid_watcher.h"

#include "platform/file_io.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

namespace qv {

namespace {

bool Lists(const std::vector<HidDeviceInfo>& devices, const std::string& path) {
    for (const auto& device : devices) {
        if (device.path == path)
            return true;
    }
    return false;
}

}  // namespace

// Devices are matched only by path. Before {a,b} and after {b,c} gives removed {a} and arrived
// {c}; a device whose path stays the same is never reported, even if its other fields change.
HidDeviceChanges DiffDevices(const std::vector<HidDeviceInfo>& before,
                             const std::vector<HidDeviceInfo>& after) {
    HidDeviceChanges changes;
    for (const auto& device : before) {
        if (!Lists(after, device.path))
            changes.removed.push_back(device);
    }
    for (const auto& device : after) {
        if (!Lists(before, device.path))
            changes.arrived.push_back(device);
    }
    return changes;
}

UdevHidWatcher::UdevHidWatcher(Lister list) : m_list(std::move(list)) {}

UdevHidWatcher::~UdevHidWatcher() {
    Stop();
}

std::string UdevHidWatcher::Start(std::function<void(HidDeviceChanges)> changed) {
    // Stopping first lets Start be called again without leaving the earlier monitor or thread
    // behind.
    Stop();
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor) {
        // errno is captured before Stop runs, because its calls may change errno.
        std::string error = SystemMessage(errno);
        Stop();
        return "no udev monitor: " + error;
    }
    int status = udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr);
    if (status >= 0)
        status = udev_monitor_enable_receiving(m_monitor);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (status < 0 || m_wake < 0) {
        // libudev returns negative error codes, so the status is negated; otherwise the eventfd's
        // errno is used.
        std::string error = SystemMessage(status < 0 ? -status : errno);
        Stop();
        return "no udev monitor: " + error;
    }
    m_changed = std::move(changed);
    // The first list is the baseline, so devices present at start are never reported as arrived.
    m_known = m_list();
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
        std::string message = error.what();
        // No thread exists when construction throws, so Stop only releases the descriptors and
        // udev objects.
        Stop();
        return message;
    }
    return {};
}

void UdevHidWatcher::Stop() {
    if (m_thread.joinable()) {
        uint64_t one = 1;
        // Fails only when the counter is full, and a full counter wakes the thread as well.
        [[maybe_unused]] ssize_t written = write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_wake >= 0)
        close(m_wake);
    // Resetting the members makes a second Stop, such as the destructor's after an explicit Stop,
    // do nothing.
    m_wake = -1;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
    m_changed = nullptr;
}

void UdevHidWatcher::Run() {
    pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_wake, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A wake-up written by Stop or a broken monitor socket ends the thread.
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        // One burst of events (a device with several interfaces) gives one change.
        while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
            // The events themselves are discarded; they only trigger a fresh listing.
            udev_device_unref(device);
        }
        auto now = m_list();
        auto changes = DiffDevices(m_known, now);
        m_known = std::move(now);
        if (!changes.arrived.empty() || !changes.removed.empty())
            m_changed(std::move(changes));
    }
}

}  // namespace qv
