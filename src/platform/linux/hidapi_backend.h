#pragma once

#include "platform/hid_backend.h"
#include "platform/linux/udev_hid_watcher.h"

#include <mutex>
#include <string>
#include <string_view>

namespace qv {

// UTF-8 from the wide (UTF-32) strings hidapi gives; what is no character becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// HID devices through hidapi on hidraw; the report lengths come from each device's report
// descriptor in sysfs, arrivals and removals from udev.
class HidapiBackend final : public HidBackend {
  public:
    HidapiBackend();
    ~HidapiBackend() override;
    HidapiBackend(const HidapiBackend&) = delete;
    HidapiBackend& operator=(const HidapiBackend&) = delete;

    std::vector<HidDeviceInfo> Enumerate() override;
    std::unique_ptr<HidDeviceHandle> Open(const std::string& path, std::string& error) override;
    std::string Watch(std::function<void(HidDeviceChanges)> changed) override;

  private:
    // hidapi keeps its last enumeration and open error in one global: one caller at a time.
    std::mutex m_hidapi;
    UdevHidWatcher m_watcher;
};

}  // namespace qv
