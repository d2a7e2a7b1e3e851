#include "ContentEndpoints.h"

#include "Catalogue.h"
#include "FieldReader.h"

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

}  // namespace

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
    answer["data_versions"] = Json::array({catalogue.GamesVersion(language), catalogue.ExtrasVersion(language),
                                           catalogue.SlogansVersion(language)});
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
    auto log = reader.String("log", MAX_REPORT_BYTES);
    auto stack = reader.String("stack_trace", MAX_REPORT_BYTES, std::string());
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    Report report{ReportingUser(call), "crash", 0, *log, *stack, call.context.Now()};
    if (!call.context.store.AddReport(report)) return call.Error(ErrorCode::ServerFailure);
    return Json::object();
}

Json ContentEndpoints::Log(ApiCall& call) {
    FieldReader reader(call.body);
    auto type = reader.Int("type", INT32_MIN, INT32_MAX, 0);
    auto message = reader.String("message", MAX_REPORT_BYTES);
    auto remark = reader.String("remark", MAX_REPORT_BYTES, std::string());
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    Report report{ReportingUser(call), "log", *type, *message, *remark, call.context.Now()};
    if (!call.context.store.AddReport(report)) return call.Error(ErrorCode::ServerFailure);
    return Json::object();
}

}  // namespace train
