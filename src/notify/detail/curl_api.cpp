/*
 * Loads libcurl once at run time, resolves each function the mail sender needs into a CurlApi and
 * runs curl_global_init. A missing library, a missing function or a failed init leaves an error
 * text and drops the library handle. LoadCurl keeps the outcome in a function-local static, so
 * concurrent first calls share one load, and every later call gets the same table or the same
 * error.
 */
#include "notify/detail/curl_api.h"

#include "platform/shared_library.h"

#include <mutex>

namespace qv {

namespace {

// Stores the symbol's address cast to the member's function type; false when the library lacks the
// name.
template <typename Function>
bool Resolve(const SharedLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.Symbol(name));
    return function != nullptr;
}

struct LoadedCurl {
    std::unique_ptr<SharedLibrary> library;
    CurlApi api{};
    std::string error;
};

// The && chain stops at the first missing function, so the error text names none of them.
LoadedCurl Load() {
    LoadedCurl loaded;
    loaded.library = SharedLibrary::Open("libcurl.so.4", loaded.error);
    if (!loaded.library)
        return loaded;
    const SharedLibrary& l = *loaded.library;
    CurlApi& a = loaded.api;
    bool complete = Resolve(l, "curl_global_init", a.global_init) &&
                    Resolve(l, "curl_easy_init", a.easy_init) &&
                    Resolve(l, "curl_easy_setopt", a.easy_setopt) &&
                    Resolve(l, "curl_easy_cleanup", a.easy_cleanup) &&
                    Resolve(l, "curl_easy_strerror", a.easy_strerror) &&
                    Resolve(l, "curl_multi_init", a.multi_init) &&
                    Resolve(l, "curl_multi_add_handle", a.multi_add_handle) &&
                    Resolve(l, "curl_multi_remove_handle", a.multi_remove_handle) &&
                    Resolve(l, "curl_multi_perform", a.multi_perform) &&
                    Resolve(l, "curl_multi_poll", a.multi_poll) &&
                    Resolve(l, "curl_multi_wakeup", a.multi_wakeup) &&
                    Resolve(l, "curl_multi_info_read", a.multi_info_read) &&
                    Resolve(l, "curl_multi_strerror", a.multi_strerror) &&
                    Resolve(l, "curl_multi_cleanup", a.multi_cleanup) &&
                    Resolve(l, "curl_slist_append", a.slist_append) &&
                    Resolve(l, "curl_slist_free_all", a.slist_free_all);
    if (!complete) {
        loaded.error = "libcurl.so.4 lacks a function this program needs";
        loaded.library.reset();
        return loaded;
    }
    // The matching cleanup is left to the end of the program: a worker may still be closing a
    // connection when a sender dies.
    if (CURLcode code = a.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        loaded.error = a.easy_strerror(code);
        loaded.library.reset();
    }
    return loaded;
}

}  // namespace

// A failure is cached too: later calls return the same error without trying the load again.
const CurlApi* LoadCurl(std::string& error) {
    // Never destroyed, so never unloaded: a mail worker may still be closing its connection in
    // libcurl while the program ends.
    static const LoadedCurl& loaded = *new LoadedCurl(Load());
    if (!loaded.library) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace qv
