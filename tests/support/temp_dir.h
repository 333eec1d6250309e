#pragma once

#include <string>

namespace qv::test {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when the object dies.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes an executable shell script with `body` into the directory; returns its path.
    std::string Script(const std::string& name, const std::string& body) const;

  private:
    std::string m_path;
};

// Reads a whole file ("" when missing) and writes one (replacing it); for test set-up only.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace qv::test
