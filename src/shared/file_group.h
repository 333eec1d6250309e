#pragma once

#include <string>

namespace qv {

// The group whose members administer the UPS: they share the settings file and its lock.
inline constexpr const char* kAdminGroup = "quorvane";

// Gives `path` the administrators' group when that group exists. A failure is ignored: a user
// who may not change the group has the file already shared by whoever created it.
void ShareWithAdminGroup(const std::string& path);

}  // namespace qv
