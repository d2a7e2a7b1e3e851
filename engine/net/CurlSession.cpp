#include "net/CurlSession.h"

#include "net/TlsSettings.h"

#include <curl/curl.h>

#include <mutex>

namespace engine {

namespace {
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

CurlSession::CurlSession(const std::string& url, const char* protocols, int timeoutMs, std::size_t maxBytes)
    : maxBytes_(maxBytes) {
    GlobalInit();
    curl_ = curl_easy_init();
    if (!curl_) return;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CurlSession::Write);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl_, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (std::string ca = TlsSettings::CaFile(); !ca.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, ca.c_str());
    if (timeoutMs > 0) curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    if (maxBytes > 0) curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
}

CurlSession::~CurlSession() {
    if (curl_) curl_easy_cleanup(curl_);
}

std::size_t CurlSession::Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto* session = static_cast<CurlSession*>(self);
    // A body without a length announced is stopped here once it passes the limit.
    if (session->maxBytes_ > 0 && session->body_.size() + size * count > session->maxBytes_) {
        session->tooLarge_ = true;
        return 0;
    }
    session->body_.append(data, size * count);
    return size * count;
}

int CurlSession::Perform() { return curl_ ? curl_easy_perform(curl_) : CURLE_FAILED_INIT; }

long CurlSession::Status() const {
    long status = 0;
    if (curl_) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::string CurlSession::ErrorText(int code) const {
    if (errorBuffer_[0]) return errorBuffer_;
    return curl_easy_strerror(static_cast<CURLcode>(code));
}

} // namespace engine
