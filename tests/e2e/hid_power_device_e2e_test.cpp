// The service against a HID Power Device UPS that the kernel makes from qvupssim through
// /dev/uhid: found by its ids, its mains failure taken, its shutdown delay written.
#include "e2e/service_fixture.h"
#include "support/hid_captures.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Vendor and product ids, given both to the simulator and to the service's port as "hid:" plus
// these ids; VirtualUpsNode looks for the same ids in the HID_ID form of the uevent.
constexpr const char* kIds = "0764:0501";

// The hidraw node the kernel made for the virtual UPS, found by its HID_ID in sysfs.
std::optional<std::string> VirtualUpsNode() {
    // With no hidraw class in sysfs the result is nullopt, the same as finding no matching node.
    DIR* dir = ::opendir("/sys/class/hidraw");
    if (!dir)
        return std::nullopt;
    std::optional<std::string> node;
    // Every entry is read to the end, so if several nodes match, the last one read is returned.
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // Entries such as "." and ".." fail this prefix test and are skipped.
        if (name.rfind("hidraw", 0) != 0)
            continue;
        // HID_ID holds bus 0003 and both ids padded to eight hex digits. The name must match too,
        // so another device with the same ids is not taken.
        std::string uevent = ReadFile("/sys/class/hidraw/" + name + "/device/uevent");
        if (uevent.find("HID_ID=0003:00000764:00000501") != std::string::npos &&
            uevent.find("HID_NAME=qvupssim") != std::string::npos)
            node = "/dev/" + name;
    }
    ::closedir(dir);
    return node;
}

TEST(HidPowerDeviceE2e, TheServiceRunsAMainsFailureOnAVirtualUps) {
    if (::access("/dev/uhid", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "/dev/uhid is missing or not writable here, so no virtual HID device "
                        "can be made (it needs the uhid module and, mostly, root)";
    }
    ServiceFixture service(20);
    service.StartHidSimulator(DescriptorCapturePath("cyberpower-cp1500pfclcd"), kIds);
    std::optional<std::string> node;
    // The assignment inside the predicate keeps the node found on the last poll for the access
    // check below.
    ASSERT_TRUE(WaitFor([&] { return (node = VirtualUpsNode()).has_value(); }, 10s))
        << "the kernel made no hidraw node";
    if (::access(node->c_str(), R_OK | W_OK) != 0)
        GTEST_SKIP() << *node << " is not readable and writable by this user (the udev rule "
                     << "gives it to the group quorvane once installed)";
    // The settings are written before the service starts. The short timeouts let the shutdown
    // reach the UPS well within the 20 second wait below.
    service.WriteSettings({{"Port", std::string("hid:") + kIds},
                           {"Debug", "dword:1"},
                           {"Power Control", "dry-run"},
                           {"TimeOut Server Shutdown", "dword:1"},
                           {"TimeOut Clients Shutdown", "dword:1"},
                           {"TimeOut UPS Shutdown", "dword:3"}});
    service.StartService();
    ASSERT_TRUE(service.WaitForLog("HID Power Device UPS: ")) << service.Log();
    // Mains is cut only after event #9 is logged, so event #10 comes from this change.
    ASSERT_TRUE(service.WaitForLog("Occur Event #9")) << service.Log();
    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    ASSERT_TRUE(service.WaitForLog("Occur Event #10 (Utility Fail(Immediate))")) << service.Log();
    ASSERT_TRUE(WaitFor(
        [&] {
            auto received = service.Sim().Received();
            // The text holds a backslash followed by r, not a carriage return byte.
            return std::find(received.begin(), received.end(), "S02\\r") != received.end();
        },
        20s))
        << service.SimLog();
    // The status query goes through qvctl to the running service, and its output must show a
    // battery charge line.
    auto status = service.Qvctl({"status"});
    EXPECT_NE(status.out.find("Battery charge:"), std::string::npos) << status.out;
}

}  // namespace
}  // namespace qv::test
