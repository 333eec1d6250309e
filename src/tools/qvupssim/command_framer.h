#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::sim {

// Longest command kept while waiting for its carriage return; a longer run of bytes without one
// is line noise and is dropped.
inline constexpr size_t kMaxCommandLength = 256;

// Cuts the bytes received from the computer into commands, each ending at a carriage return.
class CommandFramer {
  public:
    // The commands that `bytes` completes, oldest first, each with its carriage return.
    std::vector<std::string> Feed(std::string_view bytes);

  private:
    std::string m_partial;
};

}  // namespace qv::sim
