/*
 * Lists the serial ports a user can pick, either from the QV_SERIAL_PORTS environment variable or
 * by scanning the system. The scan walks the tty class directory and keeps each entry that has a
 * device link, a node of the same name under the dev root, and no type of 0. It keys those entries
 * by kernel name in a map ordered by NaturalLess. Links under serial/by-id then replace or add the
 * entry of the port they resolve to. The result comes out in natural name order.
 */
#include "platform/serial_ports.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>

namespace qv {

namespace fs = std::filesystem;

namespace {

// Kernel names with this prefix are the ones ReadableName turns into COM names.
constexpr std::string_view kStandardPortPrefix = "ttyS";

// Kernel names compared with their digit runs taken as numbers: ttyS2 before ttyS10.
bool NaturalLess(std::string_view a, std::string_view b) {
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            std::string_view numberA = a.substr(i, endA - i), numberB = b.substr(j, endB - j);
            // Leading zeros are dropped, so "007" and "7" compare as equal numbers. An all-zero
            // run becomes empty because the npos from find_first_not_of is clamped to the size.
            numberA.remove_prefix(std::min(numberA.find_first_not_of('0'), numberA.size()));
            numberB.remove_prefix(std::min(numberB.find_first_not_of('0'), numberB.size()));
            // Once zeros are stripped, a shorter digit run is the smaller number, so "9" sorts
            // before "10".
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (numberA != numberB)
                return numberA < numberB;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When the walk reaches the end of one name, the one with less left over sorts first. Equal
    // remainders give false, so a name is never less than itself.
    return a.size() - i < b.size() - j;
}

// A serial driver lists every port it reserved; one where it found no UART has type 0.
bool HasNoHardware(const fs::path& ttyEntry) {
    auto type = ReadWholeFile((ttyEntry / "type").string());
    int value = -1;
    // A missing type file or text that does not start with digits counts as hardware present, so
    // the port is kept. "0\n" parses as 0, since from_chars stops at the first non-digit.
    return type &&
           std::from_chars(type->data(), type->data() + type->size(), value).ec == std::errc() &&
           value == 0;
}

// "COM1 (ttyS0)" for the standard ports, which a "COMn" setting names; else the kernel name.
std::string ReadableName(const std::string& kernelName) {
    std::string_view name = kernelName;
    if (name.starts_with(kStandardPortPrefix)) {
        std::string_view digits = name.substr(kStandardPortPrefix.size());
        unsigned number = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Only an all-digit suffix qualifies: ttyS0 gives "COM1 (ttyS0)", while ttyS1a or a bare
        // ttyS keep their kernel name.
        if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size())
            return "COM" + std::to_string(number + 1) + " (" + kernelName + ")";
    }
    return kernelName;
}

std::vector<fs::path> SortedEntries(const fs::path& directory) {
    std::vector<fs::path> entries;
    std::error_code error;
    // A directory that cannot be opened or read stops the loop without throwing. The result is
    // whatever was read so far, possibly nothing.
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        entries.push_back(it->path());
    }
    // Sorting makes the scan, and which by-id link wins below, independent of the order the
    // directory lists its entries in.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

std::vector<SerialPortEntry> ScanSerialPorts(const SerialPortRoots& roots) {
    const fs::path dev = roots.dev;
    std::map<std::string, SerialPortEntry, decltype(&NaturalLess)> ports(&NaturalLess);
    std::error_code error;
    for (const fs::path& entry : SortedEntries(roots.sysClassTty)) {
        std::string kernelName = entry.filename().string();
        // A failed status check counts as absent. Without the node under dev, the path offered
        // could not be opened.
        if (!fs::exists(fs::symlink_status(entry / "device", error)) ||
            !fs::exists(dev / kernelName, error) || HasNoHardware(entry)) {
            continue;
        }
        ports.emplace(kernelName,
                      SerialPortEntry{(dev / kernelName).string(), ReadableName(kernelName)});
    }
    // An adapter is offered under its by-id link, which survives replugging; of several links
    // to one port the first in name order.
    std::map<std::string, fs::path> byId;
    for (const fs::path& link : SortedEntries(dev / "serial" / "by-id")) {
        // canonical follows the link chain to the real node, whose file name is the kernel name
        // the map is keyed by.
        fs::path target = fs::canonical(link, error);
        if (!error)  // else a link to nothing
            byId.emplace(target.filename().string(), link);
    }
    // operator[] also adds a by-id port that the scan above left out.
    for (const auto& [kernelName, link] : byId)
        ports[kernelName] = {link.string(), kernelName + " (" + link.filename().string() + ")"};
    std::vector<SerialPortEntry> list;
    // The entries can be moved out because the map is discarded afterwards.
    for (auto& [kernelName, port] : ports)
        list.push_back(std::move(port));
    return list;
}

std::vector<SerialPortEntry> ListSerialPorts() {
    // When the variable is set, it replaces the scan entirely. It holds colon-separated paths,
    // each shown under its own path.
    const char* listed = std::getenv("QV_SERIAL_PORTS");
    if (!listed)
        return ScanSerialPorts({});
    std::vector<SerialPortEntry> list;
    std::string_view paths = listed;
    while (!paths.empty()) {
        size_t colon = paths.find(':');
        std::string path(paths.substr(0, colon));
        // For example, "/dev/a::/dev/b:" yields "/dev/a", "" and "/dev/b", and then the loop ends.
        // Empty pieces and repeats are skipped.
        paths.remove_prefix(colon == std::string_view::npos ? paths.size() : colon + 1);
        bool repeated = std::any_of(list.begin(), list.end(), [&](const SerialPortEntry& port) {
            return port.device == path;
        });
        if (!path.empty() && !repeated)
            list.push_back({path, path});
    }
    return list;
}

}  // namespace qv
