/*
 * Sets an environment variable for the object's life. The earlier value is saved first, so the
 * destructor restores it, or unsets the variable when none existed.
 */
#include "support/scoped_environment.h"

#include <cstdlib>

namespace qv::test {

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name))
        m_saved = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (m_saved) {
        ::setenv(m_name.c_str(), m_saved->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

}  // namespace qv::test
