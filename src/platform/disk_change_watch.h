#pragma once

#include "platform/file_io.h"

#include <optional>
#include <string>

namespace qv {

// Whether a file changed on disk since this program last read or wrote it: an edit is then
// applied to what others (qvctl, a network client, the service) wrote meanwhile, not over it.
class DiskChangeWatch {
  public:
    explicit DiskChangeWatch(std::string path) : m_path(std::move(path)) {}

    // The file as it is now is the one the program holds.
    void Remember() { m_stamp = StampOf(m_path); }
    bool Changed() const { return StampOf(m_path) != m_stamp; }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
    std::optional<FileStamp> m_stamp;
};

}  // namespace qv
