/*
 * Tells systemd about the service's readiness, reloads, stopping and watchdog through sd_notify,
 * and installs or removes its unit. InstallUnit quotes the command and the writable directories
 * into ExecStart and read-write path text and fills them into the unit template. It then creates
 * the directories and writes the unit file atomically. Finally it runs systemctl daemon-reload,
 * enable and start in that order, stopping at the first failure. UninstallUnit stops, disables and
 * deletes the unit, then reloads systemd.
 */
#include "platform/service_host.h"

#include "platform/child_process.h"
#include "platform/file_access.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/unit_template.h"

#include <systemd/sd-daemon.h>
#include <cerrno>
#include <cstdio>

namespace qv {

void NotifyReady() {
    sd_notify(0, "READY=1");
}
void NotifyStopping() {
    sd_notify(0, "STOPPING=1");
}
void NotifyReloading() {
    sd_notify(0, "RELOADING=1");
}
void NotifyReloaded() {
    // systemd leaves the reloading state on the next READY=1, so the end of a reload sends the
    // same notice as start-up.
    sd_notify(0, "READY=1");
}
void NotifyWatchdog() {
    sd_notify(0, "WATCHDOG=1");
}

std::chrono::microseconds WatchdogPeriod() {
    uint64_t usec = 0;
    // Zero stands both for no watchdog configured for this process and for a failed query.
    if (sd_watchdog_enabled(0, &usec) <= 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(usec);
}

namespace {

void ReplaceMarker(std::string& text, std::string_view marker, std::string_view value) {
    // Only the first occurrence of the marker is replaced.
    auto pos = text.find(marker);
    if (pos != std::string::npos)
        text.replace(pos, marker.size(), value);
}

// The words in double quotes, each after `prefix`, separated by blanks.
std::string QuotedWords(const std::vector<std::string>& words, std::string_view prefix,
                        std::string& error) {
    std::string line;
    for (const std::string& word : words) {
        // Empty words, control characters, DEL, %, $, backslash and both quote marks are refused.
        // systemd would expand or unquote these in the unit's lines.
        bool plain = !word.empty();
        for (unsigned char c : word)
            plain = plain && c >= 0x20 && c != 0x7f &&
                    std::string_view("%$\\\"'").find(c) == std::string_view::npos;
        if (!plain) {
            error = "the unit cannot hold this in its command line: \"" + word + "\"";
            return {};
        }
        // For example, {"/usr/bin/qv", "--x"} with prefix "" gives "/usr/bin/qv" "--x", each word
        // in double quotes. With prefix "-", a directory such as /var/lib/qv becomes
        // "-/var/lib/qv".
        line += (line.empty() ? "\"" : " \"") + std::string(prefix) + word + "\"";
    }
    // An empty list returns "" and leaves error untouched, which the callers read as nothing
    // given.
    return line;
}

// Runs one systemctl verb on the unit; "" or what failed.
std::string Systemctl(const UnitInstallation& installation, const std::string& verb) {
    std::vector<std::string> argv = installation.systemctl;
    argv.push_back(verb);
    // daemon-reload acts on systemd as a whole and takes no unit name.
    if (verb != "daemon-reload")
        argv.push_back(kUnitName);
    ChildProcess child(argv, ChildOptions(ChildOutput::Inherit));
    if (!child.Started())
        return argv.front() + ": " + child.Error();
    // There is no time limit, so a systemctl that hangs blocks the caller.
    child.Wait(kNoTimeLimit);
    if (!child.End().Succeeded())
        return "systemctl " + verb + ": " + child.End().Describe();
    return {};
}

}  // namespace

std::string UnitFileText(std::string_view execStart, std::string_view readWritePaths) {
    std::string text(kUnitTemplate);
    ReplaceMarker(text, "@EXEC_START@", execStart);
    ReplaceMarker(text, "@READ_WRITE_PATHS@", readWritePaths);
    return text;
}

std::string UnitCommandLine(const std::vector<std::string>& command, std::string& error) {
    return QuotedWords(command, "", error);
}

std::string UnitWritablePaths(const std::vector<std::string>& directories, std::string& error) {
    return QuotedWords(directories, "-", error);
}

std::string InstallUnit(const UnitInstallation& installation, bool* startFailed) {
    if (startFailed)
        *startFailed = false;
    std::string wordError;
    std::string execStart = UnitCommandLine(installation.command, wordError);
    // An empty line with no message can only come from an empty command list.
    if (execStart.empty())
        return wordError.empty() ? "no command for the unit" : wordError;
    std::string writable = UnitWritablePaths(installation.writableDirectories, wordError);
    if (writable.empty())
        return wordError.empty() ? "no directory for the service to write to" : wordError;
    // The unit shows the service a read-only system, where it could not make them itself.
    for (const std::string& dir : installation.writableDirectories) {
        if (std::string error = MakeDirectories(dir, AdminGroupId()); !error.empty())
            return "cannot create " + dir + ": " + error;
    }
    std::string path = installation.unitDirectory + "/" + kUnitName;
    // The unit file gets mode 0644.
    if (std::string error =
            ReplaceFileAtomically(path, UnitFileText(execStart, writable), 0644, std::nullopt);
        !error.empty()) {
        return path + ": " + error;
    }
    // daemon-reload must come first, so that systemd reads the new file before enable and start
    // act on it.
    for (const char* verb : {"daemon-reload", "enable"}) {
        if (std::string error = Systemctl(installation, verb); !error.empty())
            return error;
    }
    std::string error = Systemctl(installation, "start");
    // Only a start failure sets the flag, so a caller can tell an installed unit that did not
    // start from one that failed to install.
    if (startFailed)
        *startFailed = !error.empty();
    return error;
}

std::string UninstallUnit(const UnitInstallation& installation) {
    // A unit that is not running or not enabled is no reason to keep it.
    Systemctl(installation, "stop");
    Systemctl(installation, "disable");
    std::string path = installation.unitDirectory + "/" + kUnitName;
    // A unit file that is already gone is no error, and the reload still runs.
    if (FileExists(path) && ::remove(path.c_str()) != 0)
        return path + ": " + SystemMessage(errno);
    return Systemctl(installation, "daemon-reload");
}

}  // namespace qv
