/*
 * Checks how serial ports are found. ScanSerialPorts runs over a fake sysfs tty class directory
 * and /dev built in a temporary directory. ListSerialPorts takes its list from the QV_SERIAL_PORTS
 * environment variable instead of scanning. The fake machine mixes terminals with and without a
 * device link, type files that tell found UARTs from reserved ones, a missing node, and by-id
 * links of which one dangles. PrintTo lets gtest show port entries in failure messages.
 */
#include "platform/serial_ports.h"
#include "platform/serial_line.h"
#include "support/pseudo_terminal.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <ostream>

namespace qv {

// gtest finds this overload by argument-dependent lookup, which is why it sits in namespace qv
// rather than the anonymous one.
void PrintTo(const SerialPortEntry& port, std::ostream* out) {
    *out << "{" << port.device << ", " << port.name << "}";
}

namespace {

namespace fs = std::filesystem;
using Ports = std::vector<SerialPortEntry>;

// A sysfs class directory and a /dev of a machine with two real UARTs among the 8250 driver's
// reserved ttyS, a USB adapter with its by-id link, a modem without one and the consoles.
class FakeMachine {
  public:
    FakeMachine() {
        fs::create_directories(m_dir.File("sys/devices/serial8250"));
        fs::create_directories(m_dir.File("sys/devices/usb1"));
        fs::create_directories(m_dir.File("dev/serial/by-id"));
        Terminal("ttyS0", "serial8250", "4\n");
        Terminal("ttyS1", "serial8250", "0\n");  // reserved, no UART found
        Terminal("ttyS10", "serial8250", "4\n");
        Terminal("ttyS2", "serial8250", "4\n");
        Terminal("ttyS3", "serial8250", "4\n", false);  // no device node
        Terminal("ttyUSB0", "usb1", "");
        Terminal("ttyACM0", "usb1", "");
        Terminal("tty0", "", "");     // a virtual console: no device behind it
        Terminal("console", "", "");  // likewise
        fs::create_symlink("../../ttyUSB0",
                           m_dir.File("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"));
        fs::create_symlink("../../ttyUSB7", m_dir.File("dev/serial/by-id/usb-gone-if00-port0"));
    }

    // Both roots point inside the temporary directory: sys/class/tty and dev.
    SerialPortRoots Roots() const { return {m_dir.File("sys/class/tty"), m_dir.File("dev")}; }
    std::string Dev(const std::string& name) const { return m_dir.File("dev/" + name); }

  private:
    // Makes sys/class/tty/<name>, links it to a device directory when one is given, writes its
    // type file when one is given, and creates an empty /dev node unless node is false.
    void Terminal(const std::string& name, const std::string& device, const std::string& type,
                  bool node = true) {
        std::string entry = m_dir.File("sys/class/tty/" + name);
        fs::create_directories(entry);
        if (!device.empty())
            fs::create_directory_symlink("../../../devices/" + device, entry + "/device");
        if (!type.empty())
            test::WriteFile(entry + "/type", type);
        if (node)
            test::WriteFile(Dev(name), "");
    }

    test::TempDir m_dir;
};

TEST(ScanSerialPorts, ListsRealPortsOnceInNumberOrder) {
    FakeMachine machine;
    // tty0 and console have no device, ttyS1 has type 0, ttyS3 has no node, and the by-id link to
    // ttyUSB7 dangles, so all of these are left out. ttyUSB0 shows up only under its by-id link.
    // ttyS10 follows ttyS2 because the numbers are ordered as numbers, and ttyS<n> is shown as
    // COM<n+1>.
    EXPECT_EQ(ScanSerialPorts(machine.Roots()),
              (Ports{
                  {machine.Dev("ttyACM0"), "ttyACM0"},
                  {machine.Dev("ttyS0"), "COM1 (ttyS0)"},
                  {machine.Dev("ttyS2"), "COM3 (ttyS2)"},
                  {machine.Dev("ttyS10"), "COM11 (ttyS10)"},
                  {machine.Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"),
                   "ttyUSB0 (usb-FTDI_FT232R_USB_UART_A1-if00-port0)"},
              }));
}

TEST(ScanSerialPorts, ByIdLinksStandWithoutTheClassDirectory) {
    FakeMachine machine;
    SerialPortRoots roots = machine.Roots();
    // With the class directory gone only the by-id link is left, and with /dev gone as well,
    // nothing is.
    roots.sysClassTty += "-missing";
    EXPECT_EQ(ScanSerialPorts(roots),
              (Ports{{machine.Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"),
                      "ttyUSB0 (usb-FTDI_FT232R_USB_UART_A1-if00-port0)"}}));
    roots.dev += "-missing";
    EXPECT_EQ(ScanSerialPorts(roots), Ports{});
}

TEST(ListSerialPorts, TheEnvironmentListReplacesTheScan) {
    test::PseudoTerminal first, second;
    ASSERT_TRUE(first.Ok() && second.Ok()) << "no pseudo-terminals";
    const std::string a = first.DevicePath(), b = second.DevicePath();
    // The list has an empty entry and a repeated device. The result keeps each path once, in first
    // order, and names each port by its path.
    test::ScopedEnvironment list("QV_SERIAL_PORTS", a + "::" + b + ":" + a + ":");

    Ports ports = ListSerialPorts();
    ASSERT_EQ(ports, (Ports{{a, a}, {b, b}}));
    // Each listed device is one the UPS line can be opened on, and the right one.
    const test::PseudoTerminal* terminals[] = {&first, &second};
    // Sending through each pseudo-terminal and reading on the opened port shows that every listed
    // path leads to its own terminal.
    for (size_t i = 0; i < ports.size(); ++i) {
        OpenedSerialLine opened = OpenSerialLine(ports[i].device);
        ASSERT_EQ(opened.error, "") << ports[i].device;
        ASSERT_TRUE(terminals[i]->Send("port " + std::to_string(i)));
        EXPECT_EQ(test::ReadAvailable(opened.line.Fd(), 5000), "port " + std::to_string(i));
    }
}

TEST(ListSerialPorts, AnEmptyEnvironmentListMeansNoPorts) {
    // Set but empty, the variable gives an empty list instead of falling back to the scan.
    test::ScopedEnvironment list("QV_SERIAL_PORTS", "");
    EXPECT_EQ(ListSerialPorts(), Ports{});
}

}  // namespace
}  // namespace qv
