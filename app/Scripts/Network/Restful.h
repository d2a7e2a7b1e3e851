#pragma once
// The app's REST client: an HTTPS POST of a JSON object to Define::RESTFUL_URL + an API path,
// with the user's Authorization and Accept-Language headers.
//
// Every outcome reaches the handler as one JSON object on the main thread (through the engine's
// dispatcher, during a later frame): the server's answer, or an error object with "errcode" > 0
// and a "msg" for the user:
//   - a 2xx answer that is a JSON object: that object;
//   - a 2xx answer that is not a JSON object: the request with "errcode" 417;
//   - status 404: the request with "errcode" 404 and "msg" = server_timeout;
//   - any other status S: the answer object (the request when the answer is not a JSON object),
//     with "errcode" S unless it has one, and "msg" = timeout for 408, else server_timeout unless
//     it has one;
//   - no connection, no name resolution or the time limit passed: the request with "errcode" 404
//     and "msg" = server_timeout;
//   - any other failure (an untrusted certificate, a bad address): the request with "errcode"
//     417 and "msg" = the reason.
// Texts come from the string table. A request is made once, never retried. Certificates are
// always verified (engine::TlsSettings names the CA file of a self-hosted server).
//
// The Authorization value is a credential: its stored copy lives in the engine's credential store
// under "authorization", and no header value or body is ever logged.
#include "Scripts/Utils/Singleton.h"
#include "core/Json.h"
#include "net/IHttpTransport.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The callback of a request; receives one JSON object. Runs on the main thread.
using RestfulHandler = std::function<void(engine::JsonValue result)>;
/// Headers a request sends besides Authorization and Accept-Language (an upload's
/// Idempotency-Key). One of those two names replaces the default; with an empty value the
/// header is not sent (a crash report goes without Authorization).
using RestfulHeaders = std::vector<std::pair<std::string, std::string>>;

class Restful : public Singleton<Restful> {
    ENGINE_COMPONENT(Restful)
public:
    /// Restores the stored Authorization value ("" when absent).
    Restful();
    ~Restful() override;

    // [SECTION] request settings (written on the main thread between requests; read from any)
    std::string Authorization() const;
    /// Also stores the value under "authorization" in the credential store, so it survives restarts.
    void SetAuthorization(const std::string& value);
    /// Accept-Language header: "zh-TW" (initial) or "en".
    std::string AcceptLanguage() const;
    void SetAcceptLanguage(const std::string& value);
    /// Time limit of one request in seconds (initially 30), connection included.
    float Timeout() const;
    void SetTimeout(float seconds);

    // [SECTION] requests
    /// Starts a worker thread that makes the request; returns at once. A null `json` sends no body;
    /// an empty `handler` makes it fire-and-forget. The Authorization value is the one set now.
    void RequestAsync(const std::string& url, engine::JsonValue json, RestfulHandler handler,
                      const RestfulHeaders& extraHeaders = {});
    /// Makes the request on the calling thread (any thread) and queues handler(result) to the main
    /// thread.
    void Request(const std::string& url, const engine::JsonValue& json, RestfulHandler handler,
                 const RestfulHeaders& extraHeaders = {});
    /// Requests started by RequestAsync whose worker has not finished yet.
    int PendingCount() const;
    /// `observer` runs on the main thread after the handler of each request whose result has no
    /// "errcode" > 0 (requests without a handler are not observed). One observer; empty removes it.
    static void SetSuccessObserver(std::function<void()> observer);

    /// True when no answer of the server came: the client's own errcodes for no connection, the
    /// time limit or HTTP 404 (404), HTTP 408 (408) and any other failure of the request (417).
    static bool IsNoAnswer(const engine::JsonValue& result);
    /// True when the server refused the sign-in the request carried: errcode 2001 (no valid
    /// sign-in) or HTTP 401 or 403.
    static bool IsSignInRefused(const engine::JsonValue& result);
    /// True when a handler's result reports a failure: a number "errcode" above 0.
    static bool IsRefused(const engine::JsonValue& result);
    /// The "msg" text of a handler's result ("" without one), the words shown for a refusal.
    static std::string RefusalMessage(const engine::JsonValue& result);

    /// Looks up a text of the string table by key ("timeout", "server_timeout").
    using TextLookup = std::function<std::string(std::string_view key)>;
    /// The handler's object for `request` given the transport's `response`; `text` is asked only
    /// for the texts the outcome needs. Never throws.
    static engine::JsonValue BuildResult(const engine::JsonValue& request, const engine::HttpResponse& response,
                                         const TextLookup& text);

private:
    /// What a worker needs after the client may be gone: where to post, and whether it still may.
    struct Outbox;

    engine::HttpRequest MakeRequest(const std::string& url, const engine::JsonValue& json,
                                    const RestfulHeaders& extraHeaders = {}) const;
    static void Deliver(const std::shared_ptr<Outbox>& outbox, const engine::JsonValue& request,
                        engine::HttpResponse response, RestfulHandler handler);

    mutable std::mutex settingsLock_;
    std::string _authorization;
    std::string _language = "zh-TW";
    float _timeoutSecond = 30;
    std::shared_ptr<Outbox> outbox_;
};
