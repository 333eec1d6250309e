#pragma once

#include "tools/qvctl/command.h"

#include <exception>
#include <ostream>
#include <string>

namespace qv::ctl {

// Reads a collection's document (a missing file is an empty collection). A file that cannot be
// read, or whose reading stopped at a start tag without end tag, is reported; `forChange`
// refuses the latter, because saving it would drop what follows the cut.
template <typename Collection>
bool LoadDocument(const Invocation& invocation, const std::string& path, Collection& collection,
                  bool forChange) {
    try {
        collection.LoadFromFile(path);
    } catch (const std::exception& error) {
        invocation.err << "qvctl: " << path << ": " << error.what() << "\n";
        return false;
    }
    if (const auto& tag = collection.UnmatchedTag()) {
        invocation.err << "qvctl: " << path << ": the document is cut off: <" << *tag
                       << "> has no end tag" << (forChange ? "; the file is not changed" : "")
                       << "\n";
        if (forChange)
            return false;
    }
    return true;
}

}  // namespace qv::ctl
