/*
 * Scans INI-style text line by line, skipping blank lines and lines starting with ';'. It returns
 * the trimmed value of the first QVManager key found inside a SETTINGS section, matching names
 * without regard to case, or nullopt when there is none.
 */
#include "manager/version_file.h"

#include "shared/text.h"

namespace qv {

std::optional<std::string> NewestVersionIn(std::string_view versionFile) {
    bool inSettings = false;
    while (!versionFile.empty()) {
        size_t lineEnd = versionFile.find('\n');
        std::string line = Trim(versionFile.substr(0, lineEnd));
        versionFile.remove_prefix(lineEnd == std::string_view::npos ? versionFile.size()
                                                                    : lineEnd + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // A header without a closing bracket also ends the section.
            inSettings =
                line.back() == ']' && IEquals(Trim(line.substr(1, line.size() - 2)), "SETTINGS");
            continue;
        }
        size_t equals = line.find('=');
        if (inSettings && equals != std::string::npos &&
            IEquals(Trim(line.substr(0, equals)), "QVManager"))
            return Trim(line.substr(equals + 1));
    }
    return std::nullopt;
}

}  // namespace qv
