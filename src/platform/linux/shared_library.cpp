/*
 * Wraps dlopen. Open loads the file with every symbol resolved at once and kept local to it, and
 * returns null with a message on failure. Symbol looks names up in it, and the destructor unloads
 * it.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace qv {

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& fileName,
                                                   std::string& error) {
    void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        error = reason ? reason : "cannot load " + fileName;
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() {
    ::dlclose(m_handle);
}

void* SharedLibrary::Symbol(const char* name) const {
    // Null when the name is not found.
    return ::dlsym(m_handle, name);
}

}  // namespace qv
