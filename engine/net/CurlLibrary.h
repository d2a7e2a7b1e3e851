#pragma once
// libcurl opened on the first transfer, not at program start: a run that sends no request loads
// neither it nor the two dozen libraries it needs. The functions the engine calls, resolved once
// for all threads.
#include <curl/curl.h>

#include <string>

namespace engine {

struct CurlLibrary {
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;

    /// The library, loaded and globally initialised on the first call (from any thread); nullptr
    /// when it cannot be loaded, with the reason in LoadError().
    static const CurlLibrary* Get();
    static const std::string& LoadError();
};

} // namespace engine
