#pragma once

#include "ApiCall.h"

#include <variant>

namespace train {

struct CatalogueGame;

/// An upload to "statistic/create" checked and scored, its run not stored yet.
struct PreparedRun {
    RunRecord run;
    Language language = Language::Chinese;
    const CatalogueGame* entry = nullptr;
    /// Per scored block (run.parts[1..]): the names the block goes by.
    std::vector<std::vector<std::string>> blockAliases;
};

/// Runs and results: "statistic/create", "statistic/total", "rank", "analyze".
class PlayEndpoints {
public:
    /// The game whose result page shows one scored page per block of its "extra.level".
    static constexpr int PER_BLOCK_GAME = 22;
    static constexpr size_t MAX_HISTORY_RECORDS = 5000;
    /// The member of a "statistic/create" body that PrepareStatistic reads from the text.
    static constexpr std::string_view HISTORY_FIELD = "history";
    /// Longest Idempotency-Key taken (the app sends a UUID).
    static constexpr size_t MAX_IDEMPOTENCY_KEY = 128;

    /// "statistic/create" in two steps around storing the run (TrainStore::SubmitRun): the
    /// error answer or the run to store, then the answer from the stored run's outcome.
    static std::variant<Json, PreparedRun> PrepareStatistic(ApiCall& call);
    static Json AnswerStatistic(const PreparedRun& prepared, const TrainStore::RunOutcome& outcomes);
    static Json Total(ApiCall& call);
    static Json Rank(ApiCall& call);
    static Json Analyze(ApiCall& call);
};

} // namespace train
