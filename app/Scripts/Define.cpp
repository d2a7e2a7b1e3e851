#include "Scripts/Define.h"

#include "core/CommandLine.h"
#include "core/Log.h"
#include "platform/Device.h"
#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace {

const Define::Deployment DEFAULT_DEPLOYMENT{};

std::string UrlHost(const std::string& host) {
    // A literal IPv6 address contains ':' and must be bracketed inside a URL.
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

} // namespace

std::string Define::VERSION_CLIENT() { return engine::Device::Current().AppVersion(); }

std::string Define::DOWNLOAD_PATH() { return engine::Files::DataDir().string() + "/Downloads/"; }

std::string Define::SOUND_PATH() { return DOWNLOAD_PATH() + "sound/"; }

bool Define::IsCredentialKey(std::string_view key) {
    return std::find(CREDENTIAL_KEYS.begin(), CREDENTIAL_KEYS.end(), key) != CREDENTIAL_KEYS.end();
}

void Define::InitURL(HOST_NAME hostName, bool isIPV6) {
    const std::string host = UrlHost(isIPV6 ? HOST_IPV6_LIST[hostName] : HOST_LIST[hostName]);
    RESTFUL_URL = std::string(RESTFUL_PROTOCOL) + host + ":" + RESTFUL_PORT + "/";
    WEBSOCKET_URL = std::string(WEBSOCKET_PROTOCOL) + host + ":" + WEBSOCKET_PORT + "/" + PROJECT_NAME;
    FILE_URL = std::string(RESTFUL_PROTOCOL) + host + ":" + RESTFUL_PORT + "/files/";
}

bool Define::IsValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const int value = std::atoi(std::string(port).c_str());
    return value >= 1 && value <= 65535;
}

bool Define::IsValidHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    if (host.front() == '[') host = host.back() == ']' ? host.substr(1, host.size() - 2) : std::string_view{};
    if (host.empty()) return false;
    const bool literalV6 = host.find(':') != std::string_view::npos;
    return std::all_of(host.begin(), host.end(), [literalV6](char c) {
        const auto u = static_cast<unsigned char>(c);
        if (literalV6) return std::isxdigit(u) || c == ':' || c == '.';
        return std::isalnum(u) || c == '-' || c == '.';
    });
}

bool Define::SetDeployment(const Deployment& deployment) {
    bool ok = true;
    auto apply = [&ok](const std::string& value, bool valid, const char* what, auto&& assign) {
        if (valid) {
            assign(value);
            return;
        }
        engine::Log::Error(std::string("[Define] Invalid ") + what + " '" + value + "'; keeping the previous one.");
        ok = false;
    };
    apply(deployment.host, IsValidHost(deployment.host), "server host", [](const std::string& v) {
        HOST_LIST[Taiwan] = v;
        HOST_IPV6_LIST[1] = v;
    });
    apply(deployment.ipv6Address, IsValidHost(deployment.ipv6Address), "IPv6 server address",
          [](const std::string& v) { HOST_IPV6_LIST[0] = v; });
    apply(deployment.restfulPort, IsValidPort(deployment.restfulPort), "REST port",
          [](const std::string& v) { RESTFUL_PORT = v; });
    apply(deployment.websocketPort, IsValidPort(deployment.websocketPort), "WebSocket port",
          [](const std::string& v) { WEBSOCKET_PORT = v; });
    return ok;
}

void Define::ApplyDeployment(int argc, const char* const* argv) {
    const engine::CommandLine commandLine = engine::CommandLine::Parse(argc, argv);
    auto pick = [&](const char* option, const char* env, const std::string& fallback) {
        if (auto v = commandLine.Get(option)) return *v;
        if (auto v = EnvironmentValue(env)) return *v;
        return fallback;
    };
    Deployment d;
    d.host = pick("server-host", "TRAIN_SERVER_HOST", DEFAULT_DEPLOYMENT.host);
    d.ipv6Address = pick("server-ipv6", "TRAIN_SERVER_IPV6", DEFAULT_DEPLOYMENT.ipv6Address);
    d.restfulPort = pick("restful-port", "TRAIN_RESTFUL_PORT", DEFAULT_DEPLOYMENT.restfulPort);
    d.websocketPort = pick("websocket-port", "TRAIN_WEBSOCKET_PORT", DEFAULT_DEPLOYMENT.websocketPort);
    SetDeployment(d);
}

void Define::ResetForTests() {
    SetDeployment(DEFAULT_DEPLOYMENT);
    RESTFUL_URL.clear();
    WEBSOCKET_URL.clear();
    FILE_URL.clear();
    PROJECT_NAME = "train";
}
