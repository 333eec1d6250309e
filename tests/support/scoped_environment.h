#pragma once

#include <optional>
#include <string>

namespace qv::test {

// Sets an environment variable while it lives (for this process and the programs it starts);
// the old value, or its absence, comes back with its end.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

}  // namespace qv::test
