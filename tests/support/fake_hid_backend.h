#pragma once

#include "platform/hid_backend.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qv::test {

// An in-process HID backend: a device list the test edits, arrivals and removals on demand,
// and devices that record every report written to them and play scripted input and feature
// reports. A HID Power Device is a device with a report descriptor and feature reports kept by
// id, which a write replaces (as the UPS's own setting) unless the report is read-only. Handles may
// be used from reader threads; the test reads the records under Lock() or through the helpers after
// the exchange has ended.
class FakeHidBackend final : public HidBackend {
  public:
    // One step of the input script.
    struct Input {
        enum class Kind { Report, Error, Vanish } kind = Kind::Report;
        // A report with its identifier byte; empty: a zero-length read.
        std::vector<uint8_t> report;
        std::string error;
    };
    static Input Report(std::vector<uint8_t> bytes) { return {Input::Kind::Report, bytes, {}}; }
    // A report with identifier 0 and `text` as its data, zero-padded to `length` bytes.
    static Input TextReport(std::string_view text, size_t length = 9);
    static Input ReadFails(std::string error) { return {Input::Kind::Error, {}, error}; }
    // The device disappears: this read and every transfer after it fail.
    static Input Vanish() { return {Input::Kind::Vanish, {}, {}}; }

    std::vector<HidDeviceInfo> Enumerate() override;
    std::unique_ptr<HidDeviceHandle> Open(const std::string& path, std::string& error) override;
    std::string Watch(std::function<void(HidDeviceChanges)> changed) override;

    // Adds the device to the list and reports its arrival.
    void Plug(const HidDeviceInfo& device);
    // Takes the device off the list, makes its open handles fail, reports its removal.
    void Unplug(const std::string& path);

    // Scripts (set before the exchange or while it runs).
    void AddInput(Input input);
    void SetDevices(std::vector<HidDeviceInfo> devices);
    void RefuseOpen(const std::string& path, std::string error);
    void FailWrites(std::string error);
    void FailFeature(std::string error);
    void SetFeatureReply(std::vector<uint8_t> reply);
    // The feature report with this id byte first, kept by every device that has a report
    // descriptor; fetching one that is not kept fails.
    void SetFeatureReport(std::vector<uint8_t> report);
    // Writes of this feature report succeed but change nothing (the UPS ignores them).
    void IgnoreFeatureWrites(uint8_t reportId);
    // Waits until `count` feature reports have been sent.
    bool WaitForFeaturesSent(size_t count);
    void SetWatchError(std::string error);

    // Records.
    std::vector<std::vector<uint8_t>> Written() const;
    std::vector<std::vector<uint8_t>> FeaturesSent() const;
    std::vector<size_t> FeatureFetchLengths() const;
    int Opens() const;
    int Closes() const;
    // Input reports handed out (zero-length ones and failures included).
    int ReportsRead() const;
    size_t InputsLeft() const;
    bool Watching() const;
    // Waits until `count` handles have been closed; false when that does not happen within a
    // generous guard time (the thread under test is stuck).
    bool WaitForCloses(int count);
    // Likewise until `count` output reports have been written.
    bool WaitForWritten(size_t count);

  private:
    class Handle;
    friend class Handle;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<HidDeviceInfo> m_devices;
    std::set<std::string> m_vanished;
    std::map<std::string, std::string> m_refused;
    std::deque<Input> m_inputs;
    std::string m_writeError;
    std::string m_featureError;
    std::vector<uint8_t> m_featureReply;
    std::map<uint8_t, std::vector<uint8_t>> m_featureReports;
    std::set<uint8_t> m_ignoredFeatureWrites;
    std::string m_watchError;
    std::function<void(HidDeviceChanges)> m_watcher;

    std::vector<std::vector<uint8_t>> m_written;
    std::vector<std::vector<uint8_t>> m_featuresSent;
    std::vector<size_t> m_featureFetchLengths;
    int m_opens = 0;
    int m_closes = 0;
    int m_reportsRead = 0;
};

}  // namespace qv::test
