#pragma once

#include <string>
#include <string_view>

namespace qv {

// Puts a file received from a client in place as `directory` + `name`, keeping the previous file
// as `directory` + `backupName` (an older backup is deleted). The new bytes are first written
// and flushed to a temporary file beside it; only then does the old file become the backup and
// the new one take its name, so the old file stays readable under its own name until the new
// one is whole on disk. The new file keeps the old one's mode, else gets mode 0660; it belongs to
// the group "quorvane" when that group exists. A symbolic link in its place is replaced, not
// followed. Returns an empty string, or the failure's message; a failure removes the temporary
// file and leaves the old file where it was.
std::string InstallReceivedFile(const std::string& directory, const std::string& name,
                                const std::string& backupName, std::string_view bytes);

}  // namespace qv
