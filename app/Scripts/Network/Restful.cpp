#include "Scripts/Network/Restful.h"

#include "Scripts/Define.h"
#include "Scripts/Utils/Lang.h"
#include "core/Dispatcher.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "net/HttpClient.h"
#include "platform/SecureStore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

ENGINE_REGISTER_COMPONENT(Restful)

namespace {

constexpr const char* KEY_AUTHORIZATION = "authorization";
constexpr int ERRCODE_NO_RESPONSE = 404;
constexpr int ERRCODE_TIMEOUT_STATUS = 408;
constexpr int ERRCODE_CLIENT_FAILURE = 417;
constexpr int ERRCODE_NOT_SIGNED_IN = 2001;

bool IsSuccessStatus(int status) { return status >= 200 && status < 300; }

/// The caller's request as the base of an error object (an object even when the request was not).
engine::JsonValue RequestObject(const engine::JsonValue& request) {
    return request.is_object() ? request : engine::JsonValue::object();
}

engine::JsonValue WithError(engine::JsonValue base, int errcode, std::string msg) {
    base["errcode"] = errcode;
    base["msg"] = std::move(msg);
    return base;
}

std::optional<engine::JsonValue> ParseObject(const std::string& body) {
    std::optional<engine::JsonValue> parsed = engine::ParseJson(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

int TimeoutMilliseconds(float seconds) {
    if (!(seconds > 0)) return 0; // no limit
    const double ms = std::floor(double(seconds) * 1000.0);
    if (ms >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return ms < 1 ? 1 : int(ms);
}

} // namespace

struct Restful::Outbox {
    std::mutex lock;
    engine::Dispatcher* dispatcher = nullptr;
    bool open = true;
    std::atomic<int> pending{0};
};

Restful::Restful() : outbox_(std::make_shared<Outbox>()) {
    _authorization = engine::SecureStore::Current().GetString(KEY_AUTHORIZATION, "");
    outbox_->dispatcher = &engine::Dispatcher::Main();
}

Restful::~Restful() {
    // Workers still running finish their request but no longer post to a dispatcher that may go.
    std::lock_guard lock(outbox_->lock);
    outbox_->open = false;
}

// [SECTION] settings

std::string Restful::Authorization() const {
    std::lock_guard lock(settingsLock_);
    return _authorization;
}

void Restful::SetAuthorization(const std::string& value) {
    {
        std::lock_guard lock(settingsLock_);
        _authorization = value;
    }
    if (!engine::SecureStore::Current().SetString(KEY_AUTHORIZATION, value))
        engine::Log::Error("The Authorization value could not be stored; it lasts until the app closes");
}

std::string Restful::AcceptLanguage() const {
    std::lock_guard lock(settingsLock_);
    return _language;
}

void Restful::SetAcceptLanguage(const std::string& value) {
    std::lock_guard lock(settingsLock_);
    _language = value;
}

float Restful::Timeout() const {
    std::lock_guard lock(settingsLock_);
    return _timeoutSecond;
}

void Restful::SetTimeout(float seconds) {
    std::lock_guard lock(settingsLock_);
    _timeoutSecond = seconds;
}

// [SECTION] requests

engine::HttpRequest Restful::MakeRequest(const std::string& url, const engine::JsonValue& json,
                                         const RestfulHeaders& extraHeaders) const {
    engine::HttpRequest request;
    request.url = Define::RESTFUL_URL + url;
    {
        std::lock_guard lock(settingsLock_);
        request.headers = {{"Authorization", _authorization}, {"Accept-Language", _language}};
        request.timeoutMs = TimeoutMilliseconds(_timeoutSecond);
    }
    for (const auto& [name, value] : extraHeaders) {
        auto same = std::find_if(request.headers.begin(), request.headers.end(),
                                 [&name = name](const auto& header) { return header.first == name; });
        if (same != request.headers.end()) request.headers.erase(same);
        if (!value.empty()) request.headers.emplace_back(name, value);
    }
    if (!json.is_null()) {
        // Invalid UTF-8 in a string is replaced rather than thrown about.
        request.body = json.dump(-1, ' ', false, engine::JsonValue::error_handler_t::replace);
        request.headers.emplace_back("Content-Type", "application/json");
    }
    return request;
}

void Restful::Request(const std::string& url, const engine::JsonValue& json, RestfulHandler handler,
                      const RestfulHeaders& extraHeaders) {
    engine::HttpResponse response = engine::HttpClient::Post(MakeRequest(url, json, extraHeaders));
    Deliver(outbox_, json, std::move(response), std::move(handler));
}

void Restful::RequestAsync(const std::string& url, engine::JsonValue json, RestfulHandler handler,
                           const RestfulHeaders& extraHeaders) {
    engine::HttpRequest request = MakeRequest(url, json, extraHeaders);
    std::shared_ptr<Outbox> outbox = outbox_;
    ++outbox->pending;
    try {
        std::thread([outbox, request = std::move(request), json, handler]() mutable {
            engine::HttpResponse response = engine::HttpClient::Post(request);
            Deliver(outbox, json, std::move(response), std::move(handler));
            --outbox->pending;
        }).detach();
    } catch (const std::exception& e) {
        --outbox->pending;
        engine::HttpResponse failed;
        failed.error = std::string("Cannot start the request: ") + e.what();
        Deliver(outbox, json, std::move(failed), std::move(handler));
    }
}

int Restful::PendingCount() const { return outbox_->pending.load(); }

namespace {
std::function<void()>& SuccessObserver() {
    static std::function<void()> observer;
    return observer;
}
} // namespace

void Restful::SetSuccessObserver(std::function<void()> observer) { SuccessObserver() = std::move(observer); }

void Restful::Deliver(const std::shared_ptr<Outbox>& outbox, const engine::JsonValue& request,
                      engine::HttpResponse response, RestfulHandler handler) {
    if (!handler) return;
    std::lock_guard lock(outbox->lock);
    if (!outbox->open) return;
    // The result is built on the main thread, where the string table lives.
    outbox->dispatcher->Post([request, response = std::move(response), handler = std::move(handler)] {
        engine::JsonValue result =
            BuildResult(request, response, [](std::string_view key) { return Lang::getString(key); });
        const bool accepted = !IsRefused(result);
        handler(std::move(result));
        if (accepted)
            if (const std::function<void()> observer = SuccessObserver()) observer();
    });
}

bool Restful::IsNoAnswer(const engine::JsonValue& result) {
    if (!result.is_object()) return true;
    const int errcode = engine::JsonInt(result, "errcode", 0);
    return errcode == ERRCODE_NO_RESPONSE || errcode == ERRCODE_TIMEOUT_STATUS || errcode == ERRCODE_CLIENT_FAILURE;
}

bool Restful::IsSignInRefused(const engine::JsonValue& result) {
    if (!result.is_object()) return false;
    const int errcode = engine::JsonInt(result, "errcode", 0);
    return errcode == ERRCODE_NOT_SIGNED_IN || errcode == 401 || errcode == 403;
}

bool Restful::IsRefused(const engine::JsonValue& result) {
    if (!result.is_object()) return false;
    auto it = result.find("errcode");
    return it != result.end() && it->is_number() && it->get<double>() > 0;
}

std::string Restful::RefusalMessage(const engine::JsonValue& result) {
    if (!result.is_object()) return {};
    auto it = result.find("msg");
    return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

engine::JsonValue Restful::BuildResult(const engine::JsonValue& request, const engine::HttpResponse& response,
                                       const TextLookup& text) {
    try {
        switch (response.kind) {
            case engine::HttpResultKind::Ok: {
                if (IsSuccessStatus(response.status)) {
                    if (std::optional<engine::JsonValue> answer = ParseObject(response.body)) return *answer;
                    return WithError(RequestObject(request), ERRCODE_CLIENT_FAILURE,
                                     "The server's answer is not a JSON object");
                }
                if (response.status == 404)
                    return WithError(RequestObject(request), ERRCODE_NO_RESPONSE, text("server_timeout"));
                // An error page that is not a JSON object (a proxy's HTML, say) keeps the request.
                engine::JsonValue result = ParseObject(response.body).value_or(RequestObject(request));
                // An error status is never passed on as a success, whatever "errcode" the body had.
                if (!IsRefused(result)) result["errcode"] = response.status;
                if (response.status == 408) result["msg"] = text("timeout");
                else if (!result.contains("msg")) result["msg"] = text("server_timeout");
                return result;
            }
            case engine::HttpResultKind::NoConnection:
            case engine::HttpResultKind::Timeout:
                return WithError(RequestObject(request), ERRCODE_NO_RESPONSE, text("server_timeout"));
            case engine::HttpResultKind::OtherFailure: break;
        }
        return WithError(RequestObject(request), ERRCODE_CLIENT_FAILURE,
                         response.error.empty() ? std::string("The request failed") : response.error);
    } catch (const std::exception& e) {
        return WithError(engine::JsonValue::object(), ERRCODE_CLIENT_FAILURE,
                         std::string("The answer could not be read: ") + e.what());
    }
}
