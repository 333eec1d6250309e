#pragma once

#include <string>

namespace qv {

// How many descriptors this process may have open (the soft limit); a very large limit is
// given as INT_MAX.
int OpenFileLimit();
// Raises the soft limit to the hard one, so that clients cannot use up what the service needs.
// Returns an empty string, or the system's message.
std::string RaiseOpenFileLimit();

}  // namespace qv
