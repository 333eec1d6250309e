#pragma once

#include "platform/hid_backend.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct udev;
struct udev_monitor;

namespace qv {

// What changed between two device lists, devices matched by path.
HidDeviceChanges DiffDevices(const std::vector<HidDeviceInfo>& before,
                             const std::vector<HidDeviceInfo>& after);

// Watches udev for hidraw devices coming and going. At each event it lists the devices again
// and reports the difference from the last list, from its own thread.
class UdevHidWatcher {
  public:
    using Lister = std::function<std::vector<HidDeviceInfo>()>;

    explicit UdevHidWatcher(Lister list);
    ~UdevHidWatcher();
    UdevHidWatcher(const UdevHidWatcher&) = delete;
    UdevHidWatcher& operator=(const UdevHidWatcher&) = delete;

    // Starts watching (a running watch is stopped first). Empty on success, else why not.
    std::string Start(std::function<void(HidDeviceChanges)> changed);
    // Stops watching; no call of `changed` runs once this returns.
    void Stop();

  private:
    void Run();

    Lister m_list;
    std::function<void(HidDeviceChanges)> m_changed;
    std::vector<HidDeviceInfo> m_known;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    int m_wake = -1;
    std::thread m_thread;
};

}  // namespace qv
