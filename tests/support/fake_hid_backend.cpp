/*
 * A test double for the HID backend: one mutex guards a device list, a queue of scripted inputs,
 * feature reports kept by report id, error settings and counters. Open hands out Handle objects
 * that hold a reference to the backend and do every transfer through that shared state, so the
 * backend must outlive them. The condition variable m_changed wakes handles blocked on reads when
 * AddInput queues a report, and also wakes the Wait helpers when a write, feature send or close is
 * recorded. Unplug or a Vanish input marks a path gone, after which every handle for that path
 * fails with "No such device" until Plug clears the mark.
 */
#include "support/fake_hid_backend.h"

#include <algorithm>

namespace qv::test {

namespace {
// Returned by every handle call once its path is marked gone, and by Open for a path that is not
// listed.
constexpr const char* kGone = "No such device";
}

// One open device: all its transfers go through the backend's scripts and records.
class FakeHidBackend::Handle final : public HidDeviceHandle {
  public:
    // `powerDevice`: the device has a report descriptor, and so keeps feature reports by id.
    Handle(FakeHidBackend& backend, std::string path, bool powerDevice)
        : m_backend(backend), m_path(std::move(path)), m_powerDevice(powerDevice) {}
    // Each destroyed handle counts as one close and wakes WaitForCloses.
    ~Handle() override {
        std::lock_guard lock(m_backend.m_mutex);
        ++m_backend.m_closes;
        m_backend.m_changed.notify_all();
    }

    HidTransfer WriteOutputReport(std::span<const uint8_t> report) override {
        std::lock_guard lock(m_backend.m_mutex);
        // Gone is checked first, so after the device is gone a set write error is never reported.
        if (Gone())
            return {0, kGone};
        if (!m_backend.m_writeError.empty())
            return {0, m_backend.m_writeError};
        // Only writes that succeed are recorded, and only these count toward WaitForWritten.
        m_backend.m_written.emplace_back(report.begin(), report.end());
        m_backend.m_changed.notify_all();
        return {report.size(), {}};
    }

    HidTransfer ReadInputReport(std::span<uint8_t> buffer,
                                std::chrono::milliseconds timeout) override {
        std::unique_lock lock(m_backend.m_mutex);
        if (Gone())
            return {0, kGone};
        // Nothing scripted: wait as a device would, so that the test can still add reports.
        m_backend.m_changed.wait_for(lock, timeout, [&] { return !m_backend.m_inputs.empty(); });
        if (m_backend.m_inputs.empty())
            return {};
        Input input = std::move(m_backend.m_inputs.front());
        m_backend.m_inputs.pop_front();
        // Every input taken counts, including Vanish and Error entries.
        ++m_backend.m_reportsRead;
        switch (input.kind) {
            case Input::Kind::Vanish:
                // The device stays listed, so Open still succeeds, but every handle for this path
                // is gone until Plug clears the mark.
                m_backend.m_vanished.insert(m_path);
                return {0, kGone};
            case Input::Kind::Error:
                return {0, input.error};
            case Input::Kind::Report:
                break;
        }
        // A report longer than the buffer is cut: a 64-byte report read into an 8-byte buffer
        // gives 8 bytes.
        size_t bytes = std::min(buffer.size(), input.report.size());
        std::copy_n(input.report.begin(), bytes, buffer.begin());
        return {bytes, {}};
    }

    HidTransfer SendFeatureReport(std::span<const uint8_t> report) override {
        std::lock_guard lock(m_backend.m_mutex);
        if (Gone())
            return {0, kGone};
        // Recorded before the error check, so failed sends still appear in FeaturesSent and still
        // wake WaitForFeaturesSent.
        m_backend.m_featuresSent.emplace_back(report.begin(), report.end());
        m_backend.m_changed.notify_all();
        if (!m_backend.m_featureError.empty())
            return {0, m_backend.m_featureError};
        // The first byte is the report id, and an empty report uses id 0. Only ids set by
        // SetFeatureReport are updated; ids passed to IgnoreFeatureWrites keep their old bytes
        // while the send still reports success.
        auto kept = m_backend.m_featureReports.find(report.empty() ? 0 : report[0]);
        if (kept != m_backend.m_featureReports.end() &&
            m_backend.m_ignoredFeatureWrites.count(kept->first) == 0)
            kept->second.assign(report.begin(), report.end());
        return {report.size(), {}};
    }

    HidTransfer GetFeatureReport(std::span<uint8_t> buffer) override {
        std::lock_guard lock(m_backend.m_mutex);
        if (Gone())
            return {0, kGone};
        // Every fetch's buffer length is recorded, including fetches that then fail.
        m_backend.m_featureFetchLengths.push_back(buffer.size());
        // A device with a descriptor answers with the report kept for the id the caller put in
        // buffer[0], and fails for an id it does not keep; any other device gives the same fixed
        // reply whatever the id.
        if (m_powerDevice) {
            auto kept = m_backend.m_featureReports.find(buffer.empty() ? 0 : buffer[0]);
            if (kept == m_backend.m_featureReports.end())
                return {0, "Broken pipe"};
            size_t bytes = std::min(buffer.size(), kept->second.size());
            std::copy_n(kept->second.begin(), bytes, buffer.begin());
            return {bytes, {}};
        }
        const auto& reply = m_backend.m_featureReply;
        size_t bytes = std::min(buffer.size(), reply.size());
        std::copy_n(reply.begin(), bytes, buffer.begin());
        return {bytes, {}};
    }

  private:
    bool Gone() const { return m_backend.m_vanished.count(m_path) > 0; }

    FakeHidBackend& m_backend;
    std::string m_path;
    bool m_powerDevice;
};

// Byte 0 is left zero for the report id and the text starts at byte 1, padded with zeros to
// `length`. For example, "OK" with length 8 gives {0,'O','K',0,0,0,0,0}; a length below the text
// size plus one is raised to fit.
FakeHidBackend::Input FakeHidBackend::TextReport(std::string_view text, size_t length) {
    std::vector<uint8_t> report(std::max(length, text.size() + 1), 0);
    std::copy(text.begin(), text.end(), report.begin() + 1);
    return Report(std::move(report));
}

std::vector<HidDeviceInfo> FakeHidBackend::Enumerate() {
    std::lock_guard lock(m_mutex);
    return m_devices;
}

std::unique_ptr<HidDeviceHandle> FakeHidBackend::Open(const std::string& path, std::string& error) {
    std::lock_guard lock(m_mutex);
    // A refusal is checked before the device list, so it applies even to listed paths.
    if (auto refused = m_refused.find(path); refused != m_refused.end()) {
        error = refused->second;
        return nullptr;
    }
    auto device = std::find_if(m_devices.begin(), m_devices.end(),
                               [&](const HidDeviceInfo& d) { return d.path == path; });
    if (device == m_devices.end()) {
        error = kGone;
        return nullptr;
    }
    ++m_opens;
    return std::make_unique<Handle>(*this, path, !device->reportDescriptor.empty());
}

std::string FakeHidBackend::Watch(std::function<void(HidDeviceChanges)> changed) {
    std::lock_guard lock(m_mutex);
    // Only setting a watcher can fail; an empty function always clears the watcher, even while a
    // watch error is set.
    if (changed && !m_watchError.empty())
        return m_watchError;
    m_watcher = std::move(changed);
    return {};
}

void FakeHidBackend::Plug(const HidDeviceInfo& device) {
    std::function<void(HidDeviceChanges)> watcher;
    {
        std::lock_guard lock(m_mutex);
        m_devices.push_back(device);
        m_vanished.erase(device.path);
        // The watcher is copied under the lock and called after the lock is released, so the
        // callback runs without the backend's lock held and can call the backend's other methods.
        watcher = m_watcher;
    }
    if (watcher)
        watcher({{device}, {}});
}

void FakeHidBackend::Unplug(const std::string& path) {
    std::function<void(HidDeviceChanges)> watcher;
    HidDeviceChanges changes;
    {
        std::lock_guard lock(m_mutex);
        auto device = std::find_if(m_devices.begin(), m_devices.end(),
                                   [&](const HidDeviceInfo& d) { return d.path == path; });
        // An unknown path changes nothing and calls no watcher.
        if (device == m_devices.end())
            return;
        changes.removed.push_back(*device);
        m_devices.erase(device);
        m_vanished.insert(path);
        watcher = m_watcher;
    }
    if (watcher)
        watcher(std::move(changes));
}

void FakeHidBackend::AddInput(Input input) {
    std::lock_guard lock(m_mutex);
    m_inputs.push_back(std::move(input));
    m_changed.notify_all();
}

// Replaces the list without calling the watcher or changing which paths are marked gone.
void FakeHidBackend::SetDevices(std::vector<HidDeviceInfo> devices) {
    std::lock_guard lock(m_mutex);
    m_devices = std::move(devices);
}

void FakeHidBackend::RefuseOpen(const std::string& path, std::string error) {
    std::lock_guard lock(m_mutex);
    m_refused[path] = std::move(error);
}

void FakeHidBackend::FailWrites(std::string error) {
    std::lock_guard lock(m_mutex);
    m_writeError = std::move(error);
}

void FakeHidBackend::FailFeature(std::string error) {
    std::lock_guard lock(m_mutex);
    m_featureError = std::move(error);
}

void FakeHidBackend::SetFeatureReply(std::vector<uint8_t> reply) {
    std::lock_guard lock(m_mutex);
    m_featureReply = std::move(reply);
}

void FakeHidBackend::SetFeatureReport(std::vector<uint8_t> report) {
    std::lock_guard lock(m_mutex);
    uint8_t reportId = report.empty() ? 0 : report[0];
    // A later report with the same first byte replaces the earlier one.
    m_featureReports[reportId] = std::move(report);
}

void FakeHidBackend::IgnoreFeatureWrites(uint8_t reportId) {
    std::lock_guard lock(m_mutex);
    m_ignoredFeatureWrites.insert(reportId);
}

bool FakeHidBackend::WaitForFeaturesSent(size_t count) {
    std::unique_lock lock(m_mutex);
    // Gives false if fewer than `count` sends are recorded within 10 seconds.
    return m_changed.wait_for(lock, std::chrono::seconds(10),
                              [&] { return m_featuresSent.size() >= count; });
}

void FakeHidBackend::SetWatchError(std::string error) {
    std::lock_guard lock(m_mutex);
    m_watchError = std::move(error);
}

std::vector<std::vector<uint8_t>> FakeHidBackend::Written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

std::vector<std::vector<uint8_t>> FakeHidBackend::FeaturesSent() const {
    std::lock_guard lock(m_mutex);
    return m_featuresSent;
}

std::vector<size_t> FakeHidBackend::FeatureFetchLengths() const {
    std::lock_guard lock(m_mutex);
    return m_featureFetchLengths;
}

int FakeHidBackend::Opens() const {
    std::lock_guard lock(m_mutex);
    return m_opens;
}

int FakeHidBackend::Closes() const {
    std::lock_guard lock(m_mutex);
    return m_closes;
}

int FakeHidBackend::ReportsRead() const {
    std::lock_guard lock(m_mutex);
    return m_reportsRead;
}

size_t FakeHidBackend::InputsLeft() const {
    std::lock_guard lock(m_mutex);
    return m_inputs.size();
}

bool FakeHidBackend::Watching() const {
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_watcher);
}

bool FakeHidBackend::WaitForCloses(int count) {
    std::unique_lock lock(m_mutex);
    // Woken by each handle's destructor; false if the count is not reached within 10 seconds.
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_closes >= count; });
}

bool FakeHidBackend::WaitForWritten(size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10),
                              [&] { return m_written.size() >= count; });
}

}  // namespace qv::test
