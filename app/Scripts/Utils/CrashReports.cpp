#include "Scripts/Utils/CrashReports.h"

#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Network/UploadOutbox.h"
#include "core/Clock.h"

#include <map>
#include <regex>
#include <vector>

namespace {

struct Burst {
    std::string text;
    std::string stack;
    double windowEnd = 0;
    int repeats = 0;
};

struct BurstState {
    std::map<std::string, Burst> bursts; ///< text + '\0' + stack -> its burst
    int overflow = 0;                    ///< reports not sent because MAX_BURSTS were in flight
};

/// The running engine's bursts; nullptr without an engine (nothing can be sent then).
BurstState* State() { return engine::CurrentService<BurstState>(); }

void Send(const std::string& text, const std::string& stack, int count) {
    UploadOutbox::SendReport(Define::API_Crash, CrashReports::Body(text, stack, count));
}

/// Credentials this process holds now; short values are left alone (they would blank ordinary
/// words).
std::vector<std::string> CurrentSecrets() {
    constexpr std::size_t MIN_SECRET = 8;
    std::vector<std::string> secrets;
    auto add = [&](const std::string& value) {
        if (value.size() >= MIN_SECRET) secrets.push_back(value);
    };
    if (Restful* restful = Restful::Instance()) {
        const std::string authorization = restful->Authorization();
        add(authorization);
        if (auto space = authorization.find(' '); space != std::string::npos) add(authorization.substr(space + 1));
    }
    if (UserInfo* user = UserInfo::Instance()) {
        add(user->AccessToken());
        add(user->RefreshToken());
    }
    return secrets;
}

} // namespace

engine::JsonValue CrashReports::Body(std::string_view text, std::string_view stack, int count) {
    engine::JsonValue body = engine::JsonValue::object();
    body["log"] = OneLine(text);
    body["stack_trace"] = OneLine(stack);
    if (count > 1) body["count"] = count;
    return body;
}

std::string CrashReports::OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\n' || text[i] == '\r') line += "\\n";
        else line += text[i];
    }
    return line;
}

std::string CrashReports::WithoutSecrets(std::string_view text) {
    std::string clean(text);
    for (const std::string& secret : CurrentSecrets())
        for (std::size_t at = clean.find(secret); at != std::string::npos; at = clean.find(secret, at))
            clean.replace(at, secret.size(), HIDDEN);
    static const std::regex scheme(R"(\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=-]+)", std::regex::icase);
    static const std::regex named(
        R"re(((?:access_token|refresh_token|token|password|new_password|old_password|authorization)"?\s*[:=]\s*"?)[^"\s,&;}]+)re",
        std::regex::icase);
    clean = std::regex_replace(clean, scheme, std::string("$1 ") + HIDDEN);
    clean = std::regex_replace(clean, named, std::string("$1") + HIDDEN);
    return clean;
}

void CrashReports::Report(std::string_view text, std::string_view stack) {
    Flush();
    BurstState* bursts = State();
    if (!bursts) return;
    BurstState& state = *bursts;
    const std::string clean = WithoutSecrets(text);
    const std::string cleanStack = WithoutSecrets(stack);
    std::string key = clean;
    key += '\0';
    key += cleanStack;
    if (auto it = state.bursts.find(key); it != state.bursts.end()) {
        ++it->second.repeats;
        return;
    }
    if (state.bursts.size() >= MAX_BURSTS) {
        ++state.overflow;
        return;
    }
    state.bursts.emplace(key, Burst{clean, cleanStack, engine::Time::realtimeSinceStartup() + BURST_SECONDS, 0});
    Send(clean, cleanStack, 1);
}

void CrashReports::Flush() {
    BurstState* bursts = State();
    if (!bursts || bursts->bursts.empty()) return;
    BurstState& state = *bursts;
    const double now = engine::Time::realtimeSinceStartup();
    bool windowEnded = false;
    for (auto it = state.bursts.begin(); it != state.bursts.end();) {
        Burst& burst = it->second;
        if (now < burst.windowEnd) {
            ++it;
            continue;
        }
        windowEnded = true;
        if (burst.repeats == 0) {
            it = state.bursts.erase(it);
            continue;
        }
        Send(burst.text, burst.stack, burst.repeats);
        burst.repeats = 0;
        burst.windowEnd = now + BURST_SECONDS;
        ++it;
    }
    if (windowEnded && state.overflow > 0) {
        Send("[CrashReports] " + std::to_string(state.overflow) + " more error reports within " +
                 std::to_string(int(BURST_SECONDS)) + " s were not sent",
             "", 1);
        state.overflow = 0;
    }
}
