#pragma once
// Credential store: strings kept encrypted at rest, apart from the settings. A missing key reads
// as the default (""). Values are never logged.
// Implementations: SodiumSecureStore (files in the data folder) and MemorySecureStore (tests).
// Safe to call from any thread.
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual bool Has(std::string_view key) const = 0;
    virtual std::string GetString(std::string_view key, std::string_view def = "") const = 0;
    /// Returns false when the value could not be stored (the reason is logged, the value is not).
    virtual bool SetString(std::string_view key, std::string_view value) = 0;
    virtual bool Delete(std::string_view key) = 0;
    virtual bool DeleteAll() = 0;
    /// Every change is written when made; Flush is there for symmetry with Settings.
    virtual bool Flush() { return true; }

    /// The process-wide store: the installed replacement, else the encrypted store of the running
    /// engine's data folder. When that cannot be opened, values live in memory (an error is logged).
    static SecureStore& Current();
    /// Installs a replacement (tests); nullptr goes back to the data folder's store.
    static void SetCurrent(std::shared_ptr<SecureStore> replacement);
    static void ResetCurrent();
};

} // namespace engine
