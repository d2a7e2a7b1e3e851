#pragma once
// Credential store in memory only (tests, and the fallback when the files cannot be used).
#include "platform/SecureStore.h"

#include <map>
#include <mutex>

namespace engine {

class MemorySecureStore final : public SecureStore {
public:
    bool Has(std::string_view key) const override;
    std::string GetString(std::string_view key, std::string_view def = "") const override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool Delete(std::string_view key) override;
    bool DeleteAll() override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> values_;
};

} // namespace engine
