#include "PlayEndpoints.h"

#include "AbilityAnalysis.h"
#include "Catalogue.h"
#include "FieldReader.h"
#include "HistoryCheck.h"
#include "NormTable.h"
#include "RunScorer.h"

#include <algorithm>

namespace train {

namespace {

Json ResultObject(double score, const PartOutcome& outcome, double percentile) {
    Json result = Json::object();
    result["score"] = static_cast<int64_t>(score);
    result["best_score"] = static_cast<int64_t>(outcome.best);
    result["pr_percent"] = percentile;
    result["plays"] = outcome.plays;
    return result;
}

/// A key of 1 to MAX_IDEMPOTENCY_KEY visible ASCII characters.
bool IsValidIdempotencyKey(std::string_view key) {
    if (key.empty() || key.size() > PlayEndpoints::MAX_IDEMPOTENCY_KEY) return false;
    return std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 127; });
}

/// Checks a game index against the catalogue (any 0..25 while no catalogue is loaded).
bool IsKnownGame(const Catalogue& catalogue, int64_t index) {
    if (catalogue.AllGames().empty()) return index >= 0 && index < 26;
    return catalogue.Game(static_cast<int>(index)) != nullptr;
}

} // namespace

std::variant<Json, PreparedRun> PlayEndpoints::PrepareStatistic(ApiCall& call) {
    ApiContext& ctx = call.context;
    FieldReader reader(call.body);
    auto mode = reader.Int("mode", 0, 100);
    auto gameIndex = reader.Int("game_index", 0, 1000);
    auto gameTime = reader.Int("game_time", 0, 86400, 0);
    auto seconds = reader.Number("second", 0, 1e9, 0.0);
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    if (!call.idempotencyKey.empty() && !IsValidIdempotencyKey(call.idempotencyKey)) {
        return call.Error(ErrorCode::InvalidField, "Idempotency-Key");
    }
    // The body's tree leaves the history out (see HISTORY_FIELD): its records are read from the
    // text into what scoring needs.
    auto history = ReadHistory(call.rawBody, MAX_HISTORY_RECORDS);
    if (!history) return call.Error(ErrorCode::InvalidField, history.Error());
    if (!IsKnownGame(ctx.catalogue, *gameIndex)) return call.Error(ErrorCode::UnknownGame);

    const int game = static_cast<int>(*gameIndex);
    PreparedRun prepared;
    prepared.language = call.language;
    prepared.entry = ctx.catalogue.Game(game);
    const CatalogueGame* entry = prepared.entry;
    const bool countLevels = entry && entry->hasLevels;
    const FirstResponse firstResponse = entry ? entry->firstResponse : FirstResponse::Count;
    const double referenceMs = ctx.norms.ReferenceMs(game);
    if (Status checked = HistoryCheck::Check(*history, game, countLevels, *seconds); !checked) {
        return call.Error(ErrorCode::ImpossibleHistory, checked.Error());
    }

    RunRecord& run = prepared.run;
    run.userId = call.user->userId;
    run.gameIndex = game;
    run.mode = static_cast<int>(*mode);
    run.gameTime = static_cast<int>(*gameTime);
    run.seconds = *seconds;
    run.uploadJson = call.rawBody; // the upload as sent: already valid JSON, no second print
    run.idempotencyKey = call.idempotencyKey;
    run.band = ctx.norms.BandForAge(ctx.CurrentYear() - call.user->profile.birthYear).key;
    run.now = ctx.Now();
    run.parts.push_back({"", RunScorer::Score(*history, referenceMs, countLevels, {}, firstResponse).score,
                         ctx.norms.Prior(game, "", run.band)});
    // One page per key of extra.level, in key order, as the app builds its result pages. A block
    // is stored under its Chinese name (its position fixes it) and matched in either language.
    if (game == PER_BLOCK_GAME && entry) {
        const auto names = entry->BlockNames(call.language);
        const auto chinese = entry->BlockNames(Language::Chinese);
        const auto english = entry->BlockNames(Language::English);
        for (size_t i = 0; i < names.size(); ++i) {
            std::vector<std::string> aliases{i < chinese.size() ? chinese[i] : names[i]};
            if (i < english.size() && english[i] != aliases[0]) aliases.push_back(english[i]);
            if (names[i] != aliases[0] && (aliases.size() < 2 || names[i] != aliases[1])) aliases.push_back(names[i]);
            std::optional<ScoreDistribution> prior;
            for (const auto& alias : aliases) {
                if (!prior) prior = ctx.norms.Prior(game, alias, run.band);
            }
            run.parts.push_back(
                {aliases[0], RunScorer::Score(*history, referenceMs, false, aliases, firstResponse).score, prior});
            prepared.blockAliases.push_back(std::move(aliases));
        }
    }
    return prepared;
}

Json PlayEndpoints::AnswerStatistic(const PreparedRun& prepared, const TrainStore::RunOutcome& outcomes) {
    if (!outcomes) {
        if (outcomes.Error() == TrainStore::KEY_REUSED) {
            return ErrorEnvelope(ErrorCode::InvalidField, prepared.language, "Idempotency-Key");
        }
        return ErrorEnvelope(ErrorCode::ServerFailure, prepared.language);
    }
    const RunRecord& run = prepared.run;
    // A repeated upload is answered from the outcome stored with its first one, scores included.
    const size_t parts = std::min(run.parts.size(), outcomes->size());
    auto resultFor = [&](size_t i) {
        const PartOutcome& outcome = (*outcomes)[i];
        ScoreDistribution distribution = NormTable::Blend(run.parts[i].prior, outcome.band);
        return ResultObject(outcome.score, outcome, NormTable::Percentile(outcome.score, distribution));
    };
    if (parts == 0) return ErrorEnvelope(ErrorCode::ServerFailure, prepared.language);
    Json answer = resultFor(0);
    if (!prepared.blockAliases.empty() && prepared.entry->status == 10) {
        const auto names = prepared.entry->BlockNames(prepared.language);
        Json levels = Json::array();
        for (size_t i = 1; i < parts && i - 1 < names.size(); ++i) {
            Json result = resultFor(i);
            result["level"] = names[i - 1];
            levels.push_back(std::move(result));
        }
        answer["level_results"] = std::move(levels);
    }
    return answer;
}

Json PlayEndpoints::Total(ApiCall& call) {
    FieldReader reader(call.body);
    auto gameIndex = reader.Int("game_index", 0, 1000);
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    if (!IsKnownGame(call.context.catalogue, *gameIndex)) return call.Error(ErrorCode::UnknownGame);
    auto plays = call.context.store.PlayCount(call.user->userId, static_cast<int>(*gameIndex));
    if (!plays) return call.Error(ErrorCode::ServerFailure);
    Json answer = Json::object();
    answer["total"] = *plays;
    return answer;
}

Json PlayEndpoints::Rank(ApiCall& call) {
    auto ranks = call.context.store.Ranks(call.user->userId);
    if (!ranks) return call.Error(ErrorCode::ServerFailure);
    Json list = Json::array();
    const int count = call.context.catalogue.GameCount();
    for (int i = 0; i < count; ++i) list.push_back(0);
    for (const auto& rank : *ranks) {
        if (rank.gameIndex >= 0 && rank.gameIndex < count) list[rank.gameIndex] = rank.rank;
    }
    Json answer = Json::object();
    answer["ranks"] = std::move(list);
    return answer;
}

Json PlayEndpoints::Analyze(ApiCall& call) {
    ApiContext& ctx = call.context;
    auto bests = ctx.store.Bests(call.user->userId);
    auto stats = ctx.store.WholeRunBandStats();
    if (!bests || !stats) return call.Error(ErrorCode::ServerFailure);
    AbilityAnalysis analysis(ctx.catalogue, ctx.norms, std::move(*stats));
    AnalysisAxes axes = analysis.Analyse(*bests, ctx.CurrentYear() - call.user->profile.birthYear);
    Json answer = Json::object();
    answer["radar_1"] = Json::array();
    answer["radar_2"] = Json::array();
    answer["ages"] = Json::array();
    for (int i = 0; i < 6; ++i) {
        answer["radar_1"].push_back(axes.user[i]);
        answer["radar_2"].push_back(axes.norm[i]);
        answer["ages"].push_back(static_cast<int64_t>(axes.ages[i]));
    }
    return answer;
}

} // namespace train
