#pragma once

#include <curl/curl.h>
#include <string>

namespace qv {

// The libcurl functions the mail sender uses. libcurl and the TLS libraries behind it are loaded
// only when the first mail is sent, so the service does not carry them while it only watches
// the UPS.
struct CurlApi {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_strerror) multi_strerror;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// Lets a mail go to the recipients the server accepts when it refuses others (libcurl 7.69 and
// later). Debian 12's header spells it CURLOPT_MAIL_RCPT_ALLLOWFAILS and later ones
// CURLOPT_MAIL_RCPT_ALLOWFAILS; the number is the same in all of them.
inline constexpr CURLoption kMailRcptAllowFails = static_cast<CURLoption>(290);

// libcurl, loaded and initialised on the first call (thread-safe); null with `error` telling why
// when it cannot be loaded. It stays loaded for the rest of the program.
const CurlApi* LoadCurl(std::string& error);

}  // namespace qv
