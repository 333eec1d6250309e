#pragma once

#include <string>

namespace qv::sim {

// Makes `link` a symbolic link to `target`, replacing an existing symbolic link (one left by an
// earlier run) in one step; anything else at `link` is left alone and refused. Empty string on
// success, else the reason.
std::string PlaceLink(const std::string& link, const std::string& target);

// Removes `link` if it still points at `target` (another program may have taken the name).
void RemoveLink(const std::string& link, const std::string& target);

}  // namespace qv::sim
