#pragma once
// A shared library opened at run time, so that a program loads it (and everything it needs) when
// a feature first asks for it instead of at start. Symbols are looked up by name.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class SharedLibrary {
public:
    /// Opens the first of `names` (file names as the dynamic loader searches them, e.g.
    /// "libcurl.so.4") that loads; nullptr when none does, with the loader's reason in `error`.
    static std::unique_ptr<SharedLibrary> Open(std::initializer_list<const char*> names, std::string& error);
    /// Opens the first of `names` for the rest of the process (never closed: threads may still
    /// be inside it while the process ends) and hands it to `fill`, which resolves what its
    /// caller needs and returns an error text, empty when all is there. Returns the error
    /// ("`what` cannot be loaded: ..." when none opens); empty on success.
    static std::string OpenForProcess(std::string_view what, std::initializer_list<const char*> names,
                                      const std::function<std::string(const SharedLibrary&)>& fill);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// The address of `symbol`, or nullptr when the library has none of that name.
    void* Symbol(const char* symbol) const;

    /// Sets `function` to the function named `symbol`; false (and `function` null) when missing.
    template <class F> bool Resolve(F*& function, const char* symbol) const {
        function = reinterpret_cast<F*>(Symbol(symbol));
        return function != nullptr;
    }

    const std::string& Name() const { return name_; }

private:
    SharedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    void* handle_;
    std::string name_;
};

} // namespace engine
