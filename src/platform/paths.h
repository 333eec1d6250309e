#pragma once

#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Where one installation keeps its files. With a home directory (--home DIR or QV_HOME) all of
// them live in it; an installed system uses the FHS directories; a program run from its build
// directory uses the directory of its executable.
struct Paths {
    std::string configDir;   // the settings file and the pass-phrase key
    std::string programDir;  // "Programm Path": Events.xml, Schedule.xml, *.lng, the histories
    std::string logDir;      // the default place of QVM.log
    std::string boardName;   // the POSIX shared-memory name of the board
    // Read-only files installed with the programs (*.lng); empty beside a home directory or in
    // a build directory, where the program directory holds them.
    std::string dataDir{};

    std::string SettingsFile() const { return configDir + "/settings.reg"; }
    std::string SettingsLockFile() const { return configDir + "/.settings.lock"; }
    std::string PassphraseFile() const { return configDir + "/passphrase.key"; }
    // The program directory with its trailing "/", as "Programm Path" holds it.
    std::string ProgramPath() const { return programDir + "/"; }
    // Where the language files are looked for: the program directory first, so that a file
    // put there replaces the installed one of the same name.
    std::vector<std::string> LanguageDirectories() const {
        if (dataDir.empty())
            return {programDir};
        return {programDir, dataDir};
    }
};

inline constexpr const char* kBoardBaseName = "/QV_Manager";
inline constexpr const char* kHomeEnvironment = "QV_HOME";

// Resolves the paths from an explicit home (the --home option), else QV_HOME, else the
// installed layout when the executable lives under /usr, else the executable's directory.
Paths ResolvePaths(const std::optional<std::string>& home);

// The paths of one home directory; the board name gets a suffix derived from the directory so
// that test instances never meet the installed service's board.
Paths PathsForHome(const std::string& home);

// The directories of `paths` (each once) that users outside the administrators' group may write
// to: world-writable, or group-writable by another group. Whoever can write there can put links
// and files of their own in the place of the service's. A directory that cannot be looked at
// is left out.
std::vector<std::string> DirectoriesWritableByOthers(const Paths& paths);

// Creates a directory and its parents. A directory it creates last is shared with `group` when
// one is given: that group, mode 2770, so that what the service creates there belongs to the
// group too (the desktop manager runs as a member). Empty string on success, else the message.
std::string MakeDirectories(const std::string& path, std::optional<gid_t> group);

// The directory holding the running executable.
std::string ExecutableDirectory();

// A directory only the running user may use, for the names a desktop program holds while it
// runs: $XDG_RUNTIME_DIR when it is the user's own and closed to others, else
// `fallbackParent`/quorvane-UID made (or found) with mode 0700. Empty, with `error` saying
// why, when the directory there belongs to someone else, is open to others or is no directory
// (a name squatted by another user is reported, never used).
std::string PrivateRuntimeDirectory(std::string& error, const std::string& fallbackParent = "/tmp");

}  // namespace qv
