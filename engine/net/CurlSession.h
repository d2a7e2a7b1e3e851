#pragma once
// One libcurl easy handle set up the way every engine request needs it: certificate checks on, the
// CA file of TlsSettings, no signals (worker threads), the body collected in memory.
#include <cstddef>
#include <string>

typedef void CURL;

namespace engine {

struct CurlLibrary;

class CurlSession {
public:
    /// `protocols`: allowed schemes, e.g. "http,https". `maxBytes`: a longer body fails the
    /// transfer (0 = no limit).
    CurlSession(const std::string& url, const char* protocols, int timeoutMs, std::size_t maxBytes = 0);
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    bool Valid() const { return curl_ != nullptr; }
    /// Why the session is not valid (libcurl missing, or no handle).
    std::string InvalidReason() const;
    CURL* Handle() { return curl_; }
    /// libcurl's functions; only while Valid().
    const CurlLibrary& Curl() const { return *lib_; }
    /// Runs the transfer; returns the CURLcode (0 = ok).
    int Perform();
    long Status() const;
    std::string& Body() { return body_; }
    /// Whether the transfer stopped because the body passed `maxBytes`.
    bool BodyTooLarge() const { return tooLarge_; }
    /// The failure text for `code`: libcurl's detailed message when it gave one.
    std::string ErrorText(int code) const;

private:
    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self);
    const CurlLibrary* lib_ = nullptr;
    CURL* curl_ = nullptr;
    std::string body_;
    std::size_t maxBytes_ = 0;
    bool tooLarge_ = false;
    char errorBuffer_[256] = {};
};

} // namespace engine
