#pragma once

#include <memory>
#include <string>

namespace qv {

// A shared library loaded at run time, for libraries that only some runs need.
class SharedLibrary {
  public:
    // The library of that file name, or nothing with `error` telling why.
    static std::unique_ptr<SharedLibrary> Open(const std::string& fileName, std::string& error);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of a symbol, or null.
    void* Symbol(const char* name) const;

  private:
    explicit SharedLibrary(void* handle) : m_handle(handle) {}
    void* m_handle;
};

}  // namespace qv
