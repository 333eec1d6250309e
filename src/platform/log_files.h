#pragma once

#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The file operations of the log and history writers, behind an interface so that tests can
// make any of them fail.
class LogFiles {
  public:
    enum class Outcome { Written, CannotOpen, ShortWrite, Failed };
    struct AppendResult {
        Outcome outcome = Outcome::Written;
        std::string message;  // the system's message when not written
    };

    virtual ~LogFiles() = default;
    // Size in bytes, or -1 when the file does not exist.
    virtual long long Size(const std::string& path) = 0;
    virtual bool Exists(const std::string& path) = 0;
    virtual bool Remove(const std::string& path) = 0;
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // Opens (creating it with `mode` when missing), appends at the end, closes. A symbolic link
    // in the file's place is not followed: the file cannot be opened.
    virtual AppendResult Append(const std::string& path, std::string_view bytes, mode_t mode) = 0;
};

// The real file system.
class DiskLogFiles final : public LogFiles {
  public:
    // The files it creates get `group` when one is given, else the process's.
    explicit DiskLogFiles(std::optional<gid_t> group = std::nullopt) : m_group(group) {}

    long long Size(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool Remove(const std::string& path) override;
    bool Rename(const std::string& from, const std::string& to) override;
    AppendResult Append(const std::string& path, std::string_view bytes, mode_t mode) override;

  private:
    std::optional<gid_t> m_group;
};

// The system log (syslog/journal) under the identifier "QV_Manager".
class SystemLog {
  public:
    virtual ~SystemLog() = default;
    virtual void Report(std::string_view line, bool error) = 0;
};

class Syslog final : public SystemLog {
  public:
    Syslog();
    ~Syslog() override;
    void Report(std::string_view line, bool error) override;
};

}  // namespace qv
