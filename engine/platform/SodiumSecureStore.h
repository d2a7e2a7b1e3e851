#pragma once
// Credential store encrypted with XSalsa20-Poly1305 (libsodium secretbox), a fresh random nonce per
// value. Files in the data folder:
//   credentials.dat        the encrypted entries (0600), rewritten atomically on every change
//   keys/credentials.key   the 32-byte key (0600, folder 0700), made on first use
// Each value is sealed together with its key name, so an entry copied under another name is rejected.
// A credentials file that cannot be parsed is moved aside (credentials.dat.unreadable), not lost.
#include "platform/SecureStore.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace engine {

class SodiumSecureStore final : public SecureStore {
public:
    static constexpr std::size_t KEY_BYTES = 32;

    /// Opens the store of `dataDir`; nullptr and `error` set when it cannot be used.
    static std::unique_ptr<SodiumSecureStore> Open(const std::filesystem::path& dataDir, std::string* error = nullptr);
    ~SodiumSecureStore() override;
    SodiumSecureStore(const SodiumSecureStore&) = delete;
    SodiumSecureStore& operator=(const SodiumSecureStore&) = delete;

    bool Has(std::string_view key) const override;
    std::string GetString(std::string_view key, std::string_view def = "") const override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool Delete(std::string_view key) override;
    bool DeleteAll() override;

    static std::filesystem::path StoreFile(const std::filesystem::path& dataDir);
    static std::filesystem::path KeyFile(const std::filesystem::path& dataDir);

private:
    explicit SodiumSecureStore(std::filesystem::path file);
    bool LoadKey(const std::filesystem::path& keyFile, std::string* error);
    bool LoadEntries(std::string* error);
    bool Save(const std::map<std::string, std::string, std::less<>>& entries) const;
    std::string Seal(std::string_view key, std::string_view value) const;
    bool Unseal(std::string_view key, const std::string& sealed, std::string* value) const;

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::array<unsigned char, KEY_BYTES> key_{};
    std::map<std::string, std::string, std::less<>> entries_; ///< key -> base64(nonce + box)
};

} // namespace engine
