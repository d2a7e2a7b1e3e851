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

SharedLibrary::~SharedLibrary() { dlclose(handle_); }

void* SharedLibrary::Symbol(const char* symbol) const { return dlsym(handle_, symbol); }

} // namespace engine
