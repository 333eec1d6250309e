#pragma once

#include <string_view>

namespace qv {

// The service's log levels: 1 = error (always written), 4 = information ("Debug" on only).
enum class LogLevel { Error = 1, Info = 4 };

class LogSink {
  public:
    virtual ~LogSink() = default;
    // Writes an error line (level 1).
    virtual void Error(std::string_view message) = 0;
    // Writes an information line (level 4) when "Debug" is on; otherwise does nothing.
    virtual void Info(std::string_view message) = 0;
    // Whether information lines are written ("Debug").
    virtual bool Debug() const = 0;
};

}  // namespace qv
