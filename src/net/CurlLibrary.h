// libcurl, opened at the game's first HTTP request rather than at every
// start (it brings some twenty libraries of its own: TLS, LDAP, Kerberos,
// SSH, ...). The HTTP client calls it through this table; tools/linkcheck
// links the same functions, so a build whose library lacks one fails there.
#pragma once

#include <curl/curl.h>

// Every function the client calls.
#define SOLVANE_CURL_FUNCTIONS(X) \
    X(curl_global_init)           \
    X(curl_easy_init)             \
    X(curl_easy_setopt)           \
    X(curl_easy_getinfo)          \
    X(curl_easy_strerror)         \
    X(curl_easy_cleanup)          \
    X(curl_multi_init)            \
    X(curl_multi_add_handle)      \
    X(curl_multi_remove_handle)   \
    X(curl_multi_perform)         \
    X(curl_multi_info_read)       \
    X(curl_multi_poll)            \
    X(curl_multi_wakeup)          \
    X(curl_slist_append)          \
    X(curl_slist_free_all)

// The soname of the interface these headers describe (unchanged since
// libcurl 7.16).
#define SOLVANE_CURL_SONAME "libcurl.so.4"

struct CurlLibrary {
#define SOLVANE_CURL_SLOT(function) decltype(&::function) function = nullptr;
    SOLVANE_CURL_FUNCTIONS(SOLVANE_CURL_SLOT)
#undef SOLVANE_CURL_SLOT
};

// The table, opened at the first call (from any thread); null when the
// library or a function is missing, with the reason in why.
const CurlLibrary* CurlLibrary_Open(const char** why);
