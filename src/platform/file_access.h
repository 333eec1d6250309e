#pragma once

#include <sys/types.h>
#include <optional>

namespace qv {

// The group whose members administer the UPS. With root they share the files of the home: the
// group reads them all and writes those that the desktop manager writes too.
inline constexpr const char* kAdminGroup = "quorvane";
// The system user the installed service runs as, a member of kAdminGroup and of nothing that
// gives it more than its devices and the users' terminals.
inline constexpr const char* kServiceUser = "quorvane";

// The modes of the files of the home.
inline constexpr mode_t kGroupReadableMode = 0640;  // written by the service alone
inline constexpr mode_t kGroupWritableMode = 0660;  // written by the desktop manager too

// The id of kAdminGroup; nothing when the group does not exist.
std::optional<gid_t> AdminGroupId();
// The id of kServiceUser; nothing when the user does not exist.
std::optional<uid_t> ServiceUserId();

// Gives the open file `fd` the group (when one is given), then exactly `mode` whatever the
// umask. Working on the descriptor, never on a name, it cannot be led to another file by a
// symbolic link. A step the system refuses is skipped: only root or a member may give a file
// the group and only the owner may change its mode, and a file that another administrator
// created has its access already.
void SetFileAccess(int fd, mode_t mode, std::optional<gid_t> group);

}  // namespace qv
