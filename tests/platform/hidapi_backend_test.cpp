/*
 * Checks the hidraw plumbing: DiffDevices compares two device lists by path, Utf8FromWide turns
 * wide product strings into UTF-8, and HidapiBackend enumerates, opens and watches the machine's
 * own devices without assuming which devices exist.
 */
#include "platform/linux/hidapi_backend.h"
#include "platform/linux/udev_hid_watcher.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

// Only the path and the name differ between devices built here, so the diff cases turn on the path
// alone.
HidDeviceInfo Device(const char* path, const char* name) {
    return {path, 1, 2, name, 0, 0, 0};
}

TEST(UdevHidWatcher, DiffDevicesMatchesByPath) {
    auto a = Device("/dev/hidraw0", "A");
    auto b = Device("/dev/hidraw1", "B");
    auto c = Device("/dev/hidraw2", "C");
    auto changes = DiffDevices({a, b}, {b, c});
    EXPECT_EQ(changes.removed, std::vector<HidDeviceInfo>{a});
    EXPECT_EQ(changes.arrived, std::vector<HidDeviceInfo>{c});
    // The same paths in another order give no change in either direction.
    auto same = DiffDevices({a, b}, {b, a});
    EXPECT_TRUE(same.removed.empty() && same.arrived.empty());
    auto fromNothing = DiffDevices({}, {a});
    EXPECT_EQ(fromNothing.arrived, std::vector<HidDeviceInfo>{a});
}

TEST(HidapiBackend, ConvertsWideProductNamesToUtf8) {
    EXPECT_EQ(Utf8FromWide(L"UPS 1000"), "UPS 1000");
    EXPECT_EQ(Utf8FromWide(L"\u00e9\u20ac\U0001F50B"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8B");
    // Neither value is a Unicode scalar value, and each becomes the same three-byte sequence.
    std::wstring bad = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(Utf8FromWide(bad), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The machine's own devices: there may be none, and none may be openable without root.
TEST(HidapiBackend, EnumeratesTheMachinesDevicesAndWatchesThem) {
    HidapiBackend backend;
    auto devices = backend.Enumerate();
    std::set<std::string> paths;
    for (const auto& device : devices) {
        EXPECT_FALSE(device.path.empty());
        EXPECT_TRUE(paths.insert(device.path).second) << device.path << " listed twice";
    }
    std::string error;
    // A failed open gives a null handle and leaves the system's error text in error.
    EXPECT_EQ(backend.Open("/dev/hidraw-does-not-exist", error), nullptr);
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    std::string watchError = backend.Watch([](HidDeviceChanges) {});
    if (!watchError.empty())
        GTEST_LOG_(INFO) << "no device watch here: " << watchError;
    // An empty callback still returns an empty string, whether or not the first Watch succeeded.
    EXPECT_EQ(backend.Watch({}), "");
}

}  // namespace
}  // namespace qv
