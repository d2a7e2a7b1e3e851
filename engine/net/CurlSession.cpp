/*
 * Wraps one libcurl easy handle from set-up to clean-up. The constructor sets the options, Perform
 * runs the transfer on the calling thread while Write gathers the body, and Status and ErrorText
 * read the outcome afterwards. Without a library or a handle the constructor returns early, and
 * Perform then reports CURLE_FAILED_INIT.
 */
#include "net/CurlSession.h"

#include "net/CurlLibrary.h"
#include "net/TlsSettings.h"

namespace engine {

CurlSession::CurlSession(const std::string& url, const char* protocols, int timeoutMs, std::size_t maxBytes)
    : lib_(CurlLibrary::Get()), maxBytes_(maxBytes) {
    if (!lib_) return;
    curl_ = lib_->easyInit();
    if (!curl_) return;
    // libcurl copies the string options, so url and the CA path may go away afterwards. It keeps
    // the plain pointers to errorBuffer_ and this object, which must therefore stay at one address
    // until clean-up.
    const auto set = lib_->easySetopt;
    set(curl_, CURLOPT_URL, url.c_str());
    set(curl_, CURLOPT_PROTOCOLS_STR, protocols);
    set(curl_, CURLOPT_NOSIGNAL, 1L);
    set(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    set(curl_, CURLOPT_WRITEFUNCTION, &CurlSession::Write);
    set(curl_, CURLOPT_WRITEDATA, this);
    set(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    set(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    set(curl_, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (std::string ca = TlsSettings::CaFile(); !ca.empty()) set(curl_, CURLOPT_CAINFO, ca.c_str());
    if (timeoutMs > 0) set(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    if (maxBytes > 0) set(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
}

CurlSession::~CurlSession() {
    if (curl_) lib_->easyCleanup(curl_);
}

std::string CurlSession::InvalidReason() const { return lib_ ? "libcurl gave no handle" : CurlLibrary::LoadError(); }

std::size_t CurlSession::Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto* session = static_cast<CurlSession*>(self);
    // A body without a length announced is stopped here once it passes the limit.
    if (session->maxBytes_ > 0 && session->body_.size() + size * count > session->maxBytes_) {
        // Returning less than was offered makes libcurl abort the transfer; the flag tells this
        // case from other write errors. With a limit of 10 and 8 bytes held, a chunk of 2 is kept
        // and a chunk of 3 stops the transfer.
        session->tooLarge_ = true;
        return 0;
    }
    session->body_.append(data, size * count);
    return size * count;
}

int CurlSession::Perform() { return curl_ ? lib_->easyPerform(curl_) : CURLE_FAILED_INIT; }

long CurlSession::Status() const {
    long status = 0;
    if (curl_) lib_->easyGetinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::string CurlSession::ErrorText(int code) const {
    if (errorBuffer_[0]) return errorBuffer_;
    if (!lib_) return CurlLibrary::LoadError();
    return lib_->easyStrerror(static_cast<CURLcode>(code));
}

} // namespace engine
