#pragma once

#include <string>
#include <vector>

namespace qv {

// A serial port of this machine, for the manager's port list and its port search.
struct SerialPortEntry {
    // The path to open and to store as the "Port" setting: the stable /dev/serial/by-id link of
    // a USB adapter, else the device node ("/dev/ttyS0").
    std::string device;
    // What the port list shows: "COM1 (ttyS0)" for the standard ports, which "COMn" names,
    // "ttyUSB0 (usb-FTDI_...-port0)" for an adapter with a by-id link, else the kernel's name.
    std::string name;
    bool operator==(const SerialPortEntry&) const = default;
};

// Where ScanSerialPorts looks; tests point both at a tree of their own.
struct SerialPortRoots {
    std::string sysClassTty = "/sys/class/tty";
    std::string dev = "/dev";
};

// The terminals of `roots.sysClassTty` with a device behind them whose node exists below
// `roots.dev`, without the ports a serial driver registered with no hardware found (their
// "type" reads 0, as most of the 8250 driver's ttyS do), merged with the by-id links below
// `roots.dev`/serial/by-id. One entry per port, ordered by kernel name with numbers compared as
// numbers (ttyS2 before ttyS10).
std::vector<SerialPortEntry> ScanSerialPorts(const SerialPortRoots& roots);

// The machine's serial ports: ScanSerialPorts of the system's roots, or, when the environment
// variable QV_SERIAL_PORTS is set, the device paths it lists separated by ":", in its order and
// without repeats, each named by its path (so that tests can offer pseudo-terminals).
std::vector<SerialPortEntry> ListSerialPorts();

}  // namespace qv
