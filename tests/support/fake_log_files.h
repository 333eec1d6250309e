/*
 * Keeps each file as a string in a map keyed by path, so a test can read back what was appended
 * and can make remove, rename or append fail by setting the public switches. The modes map holds
 * the mode passed on the latest append for each path.
 */
#pragma once

#include "platform/log_files.h"

#include <map>
#include <string>

namespace qv::test {

// Files in memory, each operation able to fail on demand.
class FakeLogFiles final : public LogFiles {
  public:
    long long Size(const std::string& path) override {
        auto file = files.find(path);
        // A missing file gives -1; otherwise the size is the byte count of its stored contents.
        return file == files.end() ? -1 : static_cast<long long>(file->second.size());
    }
    bool Exists(const std::string& path) override { return files.count(path) != 0; }
    bool Remove(const std::string& path) override {
        if (failRemove)
            return false;
        files.erase(path);
        return true;
    }
    bool Rename(const std::string& from, const std::string& to) override {
        if (failRename)
            return false;
        files[to] = files[from];
        files.erase(from);
        return true;
    }
    AppendResult Append(const std::string& path, std::string_view bytes, mode_t mode) override {
        // Any outcome other than Written is returned with one fixed message, and files and modes
        // are left untouched.
        if (appendOutcome != Outcome::Written)
            return {appendOutcome, "No space left on device"};
        files[path] += bytes;
        modes[path] = mode;
        return {};
    }

    std::map<std::string, std::string> files;
    std::map<std::string, mode_t> modes;  // the mode each append would create its file with
    bool failRemove = false;
    bool failRename = false;
    Outcome appendOutcome = Outcome::Written;
};

}  // namespace qv::test
