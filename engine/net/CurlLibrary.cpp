#include "net/CurlLibrary.h"

#include "core/SharedLibrary.h"

#include <memory>

namespace engine {
namespace {

struct Loaded {
    std::unique_ptr<SharedLibrary> library;
    CurlLibrary functions;
    std::string error;
    bool ok = false;

    Loaded() {
        library = SharedLibrary::Open({"libcurl.so.4", "libcurl.so"}, error);
        if (!library) {
            error = "libcurl cannot be loaded: " + error;
            return;
        }
        decltype(&::curl_global_init) globalInit = nullptr;
        CurlLibrary& f = functions;
        const bool all = library->Resolve(globalInit, "curl_global_init") &&
                         library->Resolve(f.easyInit, "curl_easy_init") &&
                         library->Resolve(f.easySetopt, "curl_easy_setopt") &&
                         library->Resolve(f.easyPerform, "curl_easy_perform") &&
                         library->Resolve(f.easyGetinfo, "curl_easy_getinfo") &&
                         library->Resolve(f.easyCleanup, "curl_easy_cleanup") &&
                         library->Resolve(f.easyStrerror, "curl_easy_strerror") &&
                         library->Resolve(f.slistAppend, "curl_slist_append") &&
                         library->Resolve(f.slistFreeAll, "curl_slist_free_all");
        if (!all) {
            error = library->Name() + " lacks a function the engine calls";
            return;
        }
        if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            error = "libcurl did not initialise";
            return;
        }
        ok = true;
    }
};

const Loaded& Instance() {
    // Made once for all threads and never closed: detached download threads may still be in
    // libcurl while the process ends.
    static const Loaded* loaded = new Loaded();
    return *loaded;
}

} // namespace

const CurlLibrary* CurlLibrary::Get() { return Instance().ok ? &Instance().functions : nullptr; }

const std::string& CurlLibrary::LoadError() { return Instance().error; }

} // namespace engine
