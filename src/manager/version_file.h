#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The update server's version file is an INI text whose section "SETTINGS" holds the newest
// version under the key "QVManager":
//
//   [SETTINGS]
//   QVManager=2.1.0.17
//
// Section and key names are matched without regard to case, blanks around names and values are
// dropped, lines may end in CR LF, ";" starts a comment line. Gives the value, or nothing when
// the file lacks the key.
std::optional<std::string> NewestVersionIn(std::string_view versionFile);

}  // namespace qv
