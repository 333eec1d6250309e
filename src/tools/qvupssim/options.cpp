/*
 * Turns the argument list into Options or an error text: argv[0] is skipped, --version and --help
 * are flags without a value, and every other option takes the next argument as its value. A
 * repeated option keeps its last value, and exactly one of --pty and --hid is required unless a
 * flag was given.
 */
#include "tools/qvupssim/options.h"

#include "link/hid_port.h"
#include "shared/text.h"

namespace qv::sim {

std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& argv) {
    Options options;
    for (size_t i = 1; i < argv.size(); ++i) {
        const auto& name = argv[i];
        if (name == "--version" || name == "--help") {
            (name == "--version" ? options.version : options.help) = true;
            continue;
        }
        // An empty value counts as missing, so "--pty ''" fails; i is advanced past the value so
        // it is never read as an option.
        if (i + 1 >= argv.size() || argv[i + 1].empty())
            return name + " needs a value";
        const auto& value = argv[++i];
        if (name == "--pty") {
            options.link = value;
        } else if (name == "--hid") {
            options.hidDescriptor = value;
        } else if (name == "--ids") {
            // The "hid:" prefix lets the port parser read VVVV:PPPP for the ids.
            auto ids = ParseHidPort("hid:" + value);
            if (!ids)
                return "--ids needs VVVV:PPPP in hexadecimal";
            options.vendorId = ids->vendorId;
            options.productId = ids->productId;
        } else if (name == "--control") {
            options.controlSocket = value;
        } else if (name == "--speed") {
            auto speed = ParseInt(value);
            // Speeds below 1, such as 0 or -3, are refused.
            if (!speed || *speed < 1)
                return "--speed needs a whole number of 1 or more";
            options.speed = *speed;
        } else {
            return "unknown option " + name;
        }
    }
    if (!options.version && !options.help) {
        // Both empty or both given is an error: the two modes exclude each other.
        if (options.link.empty() == options.hidDescriptor.empty())
            return std::string("one of --pty LINK and --hid DESCRIPTOR-FILE is required");
    }
    return options;
}

}  // namespace qv::sim
