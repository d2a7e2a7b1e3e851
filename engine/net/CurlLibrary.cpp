/*
 * Loads libcurl's functions into one table shared by the process and initialises the library.
 * Get() goes through LoadError(), so asking for the table is what triggers the load, and the table
 * is handed out only when the error text is empty.
 */
#include "net/CurlLibrary.h"

#include "core/SharedLibrary.h"

namespace engine {
namespace {

CurlLibrary table;

std::string Fill(const SharedLibrary& library) {
    CurlLibrary& f = table;
    decltype(&::curl_global_init) globalInit = nullptr;
    // The chain stops at the first name that does not resolve and leaves the later members null,
    // so the table is usable only when all is true.
    const bool all =
        library.Resolve(globalInit, "curl_global_init") && library.Resolve(f.easyInit, "curl_easy_init") &&
        library.Resolve(f.easySetopt, "curl_easy_setopt") && library.Resolve(f.easyPerform, "curl_easy_perform") &&
        library.Resolve(f.easyGetinfo, "curl_easy_getinfo") && library.Resolve(f.easyCleanup, "curl_easy_cleanup") &&
        library.Resolve(f.easyStrerror, "curl_easy_strerror") && library.Resolve(f.slistAppend, "curl_slist_append") &&
        library.Resolve(f.slistFreeAll, "curl_slist_free_all");
    if (!all) return library.Name() + " lacks a function the engine calls";
    return globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK ? "" : "libcurl did not initialise";
}

} // namespace

const std::string& CurlLibrary::LoadError() {
    // A function-local static is initialised once, and threads arriving meanwhile wait for it. A
    // failure is kept as well, so later calls do not try again.
    static const std::string error = SharedLibrary::OpenForProcess("libcurl", {"libcurl.so.4", "libcurl.so"}, Fill);
    return error;
}

const CurlLibrary* CurlLibrary::Get() { return LoadError().empty() ? &table : nullptr; }

} // namespace engine
