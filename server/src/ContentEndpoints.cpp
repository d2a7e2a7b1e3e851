#include "ContentEndpoints.h"

#include "Catalogue.h"
#include "FieldReader.h"
#include "RequestLimits.h"

#include <algorithm>

namespace train {

namespace {

/// The user of a report, when the (optional) bearer token is valid; reports never fail on it.
std::optional<int64_t> ReportingUser(const ApiCall& call) {
    if (call.bearerToken.empty()) return std::nullopt;
    auto user = call.Authenticate();
    if (!user || !*user) return std::nullopt;
    return (*user)->userId;
}

/// `text` cut to `maxBytes` at a character boundary.
std::string Truncated(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

/// Stores a report unless its address sent too many lately; the oldest reports make room.
Json StoreReport(const ApiCall& call, Report report) {
    ApiContext& ctx = call.context;
    int64_t quota = 0;
    if (ctx.limits) {
        if (ctx.limits->reports.WaitFor(call.clientAddress, ctx.Now()) > 0)
            return call.Error(ErrorCode::TooManyRequests);
        ctx.limits->reports.Count(call.clientAddress, ctx.Now());
        quota = ctx.limits->reportQuotaBytes;
    }
    report.userId = ReportingUser(call);
    report.message = Truncated(std::move(report.message), ContentEndpoints::MAX_REPORT_BYTES);
    report.detail = Truncated(std::move(report.detail), ContentEndpoints::MAX_REPORT_BYTES);
    if (!ctx.store.AddReport(report, quota)) return call.Error(ErrorCode::ServerFailure);
    return Json::object();
}

} // namespace

Json ContentEndpoints::Update(ApiCall& call) {
    const Catalogue& catalogue = call.context.catalogue;
    FieldReader reader(call.body);
    reader.String("version", 64, std::string());
    const Json* held = reader.Array("data_versions", false);
    if (held) {
        for (const auto& version : *held) {
            if (!version.is_string()) reader.Fail("data_versions");
        }
    }
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    auto holds = [&](const std::string& version) {
        return held && std::any_of(held->begin(), held->end(), [&](const Json& v) { return v == version; });
    };
    const Language language = call.language;
    Json answer = Json::object();
    answer["data_versions"] = Json::array(
        {catalogue.GamesVersion(language), catalogue.ExtrasVersion(language), catalogue.SlogansVersion(language)});
    if (!holds(catalogue.GamesVersion(language))) answer["games"] = catalogue.Games(language);
    if (!holds(catalogue.ExtrasVersion(language))) answer["game_extras"] = catalogue.GameExtras(language);
    if (!holds(catalogue.SlogansVersion(language))) answer["slogans"] = catalogue.Slogans(language);
    answer["systems"] = catalogue.Systems(language);
    return answer;
}

Json ContentEndpoints::News(ApiCall& call) {
    FieldReader reader(call.body);
    auto type = reader.Int("type", -1000, 1000, 0);
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    Json answer = Json::object();
    answer["news"] = call.context.catalogue.News(call.language, *type == 1);
    return answer;
}

Json ContentEndpoints::Crash(ApiCall& call) {
    FieldReader reader(call.body);
    auto log = reader.String("log", SIZE_MAX);
    auto stack = reader.String("stack_trace", SIZE_MAX, std::string());
    // A burst of the same report arrives once with its count, kept as the report's type.
    auto count = reader.Int("count", 1, MAX_REPORT_COUNT, 1);
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    return StoreReport(call,
                       Report{std::nullopt, "crash", *count, std::move(*log), std::move(*stack), call.context.Now()});
}

Json ContentEndpoints::Log(ApiCall& call) {
    FieldReader reader(call.body);
    auto type = reader.Int("type", INT32_MIN, INT32_MAX, 0);
    auto message = reader.String("message", SIZE_MAX);
    auto remark = reader.String("remark", SIZE_MAX, std::string());
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    return StoreReport(call,
                       Report{std::nullopt, "log", *type, std::move(*message), std::move(*remark), call.context.Now()});
}

} // namespace train
