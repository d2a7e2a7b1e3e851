#include "core/SharedLibrary.h"

#include <dlfcn.h>

namespace engine {

std::unique_ptr<SharedLibrary> SharedLibrary::Open(std::initializer_list<const char*> names, std::string& error) {
    error.clear();
    for (const char* name : names) {
        if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL))
            return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, name));
        const char* reason = dlerror();
        if (!error.empty()) error += "; ";
        error += reason ? reason : name;
    }
    return nullptr;
}

std::string SharedLibrary::OpenForProcess(std::string_view what, std::initializer_list<const char*> names,
                                          const std::function<std::string(const SharedLibrary&)>& fill) {
    std::string error;
    std::unique_ptr<SharedLibrary> library = Open(names, error);
    if (!library) return std::string(what) + " cannot be loaded: " + error;
    error = fill(*library);
    if (error.empty()) library.release(); // kept for the rest of the process
    return error;
}

SharedLibrary::~SharedLibrary() { dlclose(handle_); }

void* SharedLibrary::Symbol(const char* symbol) const { return dlsym(handle_, symbol); }

} // namespace engine
