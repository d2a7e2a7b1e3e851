#include "platform/SodiumSecureStore.h"

#include "core/Json.h"
#include "core/Log.h"
#include "platform/Files.h"

#include <sodium.h>
#include <sys/stat.h>

#include <vector>

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr int FILE_VERSION = 1;

bool InitSodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string ToBase64(const std::vector<unsigned char>& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // drop the terminating zero
    return out;
}

bool FromBase64(const std::string& text, std::vector<unsigned char>* bytes) {
    bytes->resize(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(bytes->data(), bytes->size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    bytes->resize(length);
    return true;
}

} // namespace

fs::path SodiumSecureStore::StoreFile(const fs::path& dataDir) { return dataDir / "credentials.dat"; }
fs::path SodiumSecureStore::KeyFile(const fs::path& dataDir) { return dataDir / "keys" / "credentials.key"; }

SodiumSecureStore::SodiumSecureStore(fs::path file) : file_(std::move(file)) {}

SodiumSecureStore::~SodiumSecureStore() { sodium_memzero(key_.data(), key_.size()); }

std::unique_ptr<SodiumSecureStore> SodiumSecureStore::Open(const fs::path& dataDir, std::string* error) {
    std::string reason;
    if (!InitSodium()) {
        if (error) *error = "libsodium could not be initialised";
        return nullptr;
    }
    if (auto made = Files::CreateDir(dataDir); !made) {
        if (error) *error = made.error;
        return nullptr;
    }
    std::unique_ptr<SodiumSecureStore> store(new SodiumSecureStore(StoreFile(dataDir)));
    if (!store->LoadKey(KeyFile(dataDir), &reason) || !store->LoadEntries(&reason)) {
        if (error) *error = reason;
        return nullptr;
    }
    return store;
}

bool SodiumSecureStore::LoadKey(const fs::path& keyFile, std::string* error) {
    if (auto made = Files::CreatePrivateDir(keyFile.parent_path()); !made) {
        *error = made.error;
        return false;
    }
    if (Files::Exists(keyFile)) {
        FileBytes read = Files::ReadAllBytes(keyFile);
        if (!read.ok) {
            *error = read.error;
            return false;
        }
        if (read.bytes.size() != KEY_BYTES) {
            sodium_memzero(read.bytes.data(), read.bytes.size());
            *error = "Key file '" + keyFile.string() + "' has the wrong size; move it away to start a new store";
            return false;
        }
        std::copy(read.bytes.begin(), read.bytes.end(), key_.begin());
        sodium_memzero(read.bytes.data(), read.bytes.size());
        ::chmod(keyFile.c_str(), 0600); // repair looser bits left by a copy
        return true;
    }
    crypto_secretbox_keygen(key_.data());
    if (auto written = Files::WriteAllBytes(keyFile, key_.data(), key_.size(), 0600); !written) {
        *error = written.error;
        return false;
    }
    return true;
}

bool SodiumSecureStore::LoadEntries(std::string* error) {
    if (!Files::Exists(file_)) return true;
    FileBytes read = Files::ReadAllBytes(file_);
    if (!read.ok) {
        *error = read.error;
        return false;
    }
    auto json = ParseJson(std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
    bool valid = json && json->is_object() && json->contains("entries") && (*json)["entries"].is_object();
    if (valid) {
        for (const auto& [key, sealed] : (*json)["entries"].items())
            if (sealed.is_string()) entries_[key] = sealed.get<std::string>();
        return true;
    }
    fs::path aside = file_;
    aside += ".unreadable";
    std::error_code ec;
    fs::rename(file_, aside, ec);
    Log::Error("Credentials file '" + file_.string() + "' is not readable; moved to '" + aside.string() +
               "' and starting empty");
    return true;
}

std::string SodiumSecureStore::Seal(std::string_view key, std::string_view value) const {
    std::vector<unsigned char> plain(key.begin(), key.end());
    plain.push_back('\0');
    plain.insert(plain.end(), value.begin(), value.end());
    std::vector<unsigned char> out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(), out.data(),
                          key_.data());
    sodium_memzero(plain.data(), plain.size());
    return ToBase64(out);
}

bool SodiumSecureStore::Unseal(std::string_view key, const std::string& sealed, std::string* value) const {
    std::vector<unsigned char> box;
    if (!FromBase64(sealed, &box) || box.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return false;
    std::vector<unsigned char> plain(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(plain.data(), box.data() + crypto_secretbox_NONCEBYTES,
                                   box.size() - crypto_secretbox_NONCEBYTES, box.data(), key_.data()) != 0)
        return false;
    bool named =
        plain.size() > key.size() && std::equal(key.begin(), key.end(), plain.begin()) && plain[key.size()] == '\0';
    if (named) value->assign(plain.begin() + static_cast<std::ptrdiff_t>(key.size()) + 1, plain.end());
    sodium_memzero(plain.data(), plain.size());
    return named;
}

bool SodiumSecureStore::Save(const std::map<std::string, std::string, std::less<>>& entries) const {
    JsonValue json = JsonValue::object();
    json["version"] = FILE_VERSION;
    json["entries"] = JsonValue::object();
    for (const auto& [key, sealed] : entries) json["entries"][key] = sealed;
    if (auto written = Files::WriteAllText(file_, json.dump(), 0600); !written) {
        Log::Error("Credentials not saved: " + written.error);
        return false;
    }
    return true;
}

bool SodiumSecureStore::Has(std::string_view key) const {
    std::string value;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it != entries_.end() && Unseal(key, it->second, &value);
}

std::string SodiumSecureStore::GetString(std::string_view key, std::string_view def) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::string(def);
    std::string value;
    if (Unseal(key, it->second, &value)) return value;
    Log::Warning("Credential '" + std::string(key) + "' cannot be decrypted with this installation's key");
    return std::string(def);
}

bool SodiumSecureStore::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    auto next = entries_;
    next.insert_or_assign(std::string(key), Seal(key, value));
    if (!Save(next)) return false;
    entries_ = std::move(next);
    return true;
}

bool SodiumSecureStore::Delete(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return true;
    auto next = entries_;
    next.erase(std::string(key));
    if (!Save(next)) return false;
    entries_ = std::move(next);
    return true;
}

bool SodiumSecureStore::DeleteAll() {
    std::lock_guard lock(mutex_);
    if (!Save({})) return false;
    entries_.clear();
    return true;
}

} // namespace engine
