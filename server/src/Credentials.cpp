#include "Credentials.h"

#include <sodium.h>

#include <vector>

namespace train {

bool Credentials::Initialise() { return sodium_init() >= 0; }

Credentials::Credentials(Cost cost) {
    if (cost == Cost::Minimal) {
        opsLimit_ = crypto_pwhash_OPSLIMIT_MIN;
        memLimit_ = crypto_pwhash_MEMLIMIT_MIN;
    } else {
        opsLimit_ = crypto_pwhash_OPSLIMIT_INTERACTIVE;
        memLimit_ = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    }
}

Result<std::string> Credentials::HashPassword(std::string_view password) const {
    char encoded[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(encoded, password.data(), password.size(), opsLimit_, memLimit_,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return Result<std::string>::Failure("password hashing ran out of memory");
    }
    return std::string(encoded);
}

bool Credentials::VerifyPassword(std::string_view password, const std::string& encoded) {
    if (encoded.empty() || encoded.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

std::string Credentials::NewToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::vector<char> text(sodium_base64_ENCODED_LEN(sizeof bytes, variant));
    sodium_bin2base64(text.data(), text.size(), bytes, sizeof bytes, variant);
    sodium_memzero(bytes, sizeof bytes);
    return std::string(text.data());
}

std::string Credentials::TokenDigest(std::string_view token) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex);
}

} // namespace train
