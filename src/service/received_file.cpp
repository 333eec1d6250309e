#include "service/received_file.h"

#include "platform/file_access.h"
#include "platform/file_io.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace {

std::string Failure(const std::string& what, const std::error_code& error) {
    return what + ": " + error.message();
}

}  // namespace

std::string InstallReceivedFile(const std::string& directory, const std::string& name,
                                const std::string& backupName, std::string_view bytes) {
    const fs::path path = directory + name;
    const fs::path backup = directory + backupName;
    const fs::path temporary = directory + name + ".part";

    std::error_code error;
    // The name itself, not what a symbolic link there leads to: a link is replaced like a file.
    fs::file_status status = fs::symlink_status(path, error);
    if (error && status.type() != fs::file_type::not_found)
        return Failure(path.string(), error);
    bool hadFile = fs::exists(status);
    // The new file gets the old one's permissions, so that the group that edits it still may.
    mode_t mode = kGroupWritableMode;
    if (fs::is_regular_file(status))
        mode = static_cast<mode_t>(status.permissions() & fs::perms::mask);

    fs::remove(temporary, error);  // a leftover of an interrupted run
    if (std::string written =
            ReplaceFileAtomically(temporary.string(), bytes, mode, AdminGroupId());
        !written.empty()) {
        return temporary.string() + ": " + written;
    }
    auto giveUp = [&](const std::string& message) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return message;
    };
    fs::remove(backup, error);
    if (error)
        return giveUp(Failure(backup.string(), error));
    if (hadFile) {
        // A second name for the old file: it keeps its own name until the rename below. A file
        // system without hard links gets a copy instead.
        fs::create_hard_link(path, backup, error);
        if (error)
            fs::copy_file(path, backup, error);
        if (error)
            return giveUp(Failure(backup.string(), error));
    }
    fs::rename(temporary, path, error);
    if (error)
        return giveUp(Failure(path.string(), error));
    return {};
}

}  // namespace qv
