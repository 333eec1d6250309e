/*
 * Builds the XDG autostart desktop entry and writes or removes it. The path comes from environment
 * variables, and the text from a fixed template with the program quoted for the Exec key.
 * SetAutostart combines the two and reports any failure as text that starts with the path.
 */
#include "manager/autostart_entry.h"

#include "platform/file_io.h"
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qv {

namespace {

constexpr const char* kEntryName = "quorvane-manager.desktop";

// An unset variable becomes an empty string, which the callers treat as unknown.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An argument of the Exec key: in double quotes with '"', '`', '$' and '\' escaped by a
// backslash, then, as every string value, each backslash doubled; '%' doubled for the field
// codes.
std::string QuotedExecArgument(const std::string& argument) {
    // Example: the program /opt/a$b becomes "/opt/a\\$b". The dollar sign gets one backslash, and
    // doubling it for the string value gives two.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        if (c == '\\')
            quoted += "\\\\\\";
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string AutostartEntryPath() {
    std::string config = Environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME; e.g. HOME=/home/u gives
    // /home/u/.config/autostart/quorvane-manager.desktop.
    if (config.empty() || config.front() != '/') {
        std::string home = Environment("HOME");
        if (home.empty())
            return "";
        config = home + "/.config";
    }
    return config + "/autostart/" + kEntryName;
}

std::string AutostartEntryText(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorvane Manager\n"
           "Comment=UPS monitor\n"
           "Exec=" +
           QuotedExecArgument(program) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string SetAutostart(bool on, const std::string& program) {
    const std::string path = AutostartEntryPath();
    if (path.empty())
        return "no home directory for the autostart entry";
    if (!on) {
        std::error_code error;
        // The error_code form does not throw. Removing a missing file sets no error, so turning
        // autostart off twice succeeds.
        std::filesystem::remove(path, error);
        return error ? path + ": " + error.message() : "";
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    // The autostart folder may not exist yet, so it is made before the file is written.
    if (std::string error = MakeDirectories(folder, std::nullopt); !error.empty())
        return folder + ": " + error;
    // The entry is written with mode 0644.
    std::string error =
        ReplaceFileAtomically(path, AutostartEntryText(program), 0644, std::nullopt);
    return error.empty() ? "" : path + ": " + error;
}

}  // namespace qv
