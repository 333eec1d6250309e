#pragma once

#include <string>

namespace qv {

// "Auto Run" on the desktop: an XDG autostart entry that starts the manager with the user's
// session, "quorvane-manager.desktop" in the "autostart" folder of $XDG_CONFIG_HOME (or of
// ~/.config when that is unset or not an absolute path). Empty when neither is known.
std::string AutostartEntryPath();

// The entry's text: a desktop application entry whose command is `program`, quoted as the
// desktop entry format wants it.
std::string AutostartEntryText(const std::string& program);

// Writes the entry for `program` (making its folder) or removes it; removing a missing entry
// is no error. "" on success, else the reason with the entry's path.
std::string SetAutostart(bool on, const std::string& program);

}  // namespace qv
