#include "RunWriter.h"

#include "PostgresRunBatch.h"
#include "StoreBests.h"
#include "StoredOutcome.h"
#include "WaitForCallback.h"

#include <algorithm>

namespace train {

namespace {

// A run sent with an Idempotency-Key keeps it, unique per user, and the outcome it was answered
// with, for as long as the run is stored (index: StoreSchema).
constexpr const char* RUN_KEY_CONFLICT = "ON CONFLICT (user_id, idempotency_key) WHERE idempotency_key IS NOT NULL";

} // namespace

RunWriter::RunWriter(SqlDatabase& database) : database_(database) {
    thread_ = std::thread([this]() { WriteRuns(); });
}

RunWriter::~RunWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    runQueued_.notify_one();
    thread_.join();
    // The last batches' answers may still wait for their sync; they use this writer.
    WaitForRuns();
}

RunWriter::RunOutcome RunWriter::StoreRun(SqlSession& db, const RunRecord& run) {
    double wholeScore = 0;
    for (const auto& part : run.parts) {
        if (part.block.empty()) wholeScore = part.score;
    }
    const bool keyed = !run.idempotencyKey.empty();
    int64_t runId = 0;
    if (keyed) {
        // The key goes in first: a peer storing the same key meanwhile (another server process
        // on PostgreSQL) makes this wait for its commit and then find its run.
        auto inserted = db.Run(
            std::string("INSERT INTO runs (user_id, game_index, mode, game_time, seconds, score, upload, created_at, "
                        "idempotency_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ") +
                RUN_KEY_CONFLICT + " DO NOTHING RETURNING id",
            {run.userId, int64_t{run.gameIndex}, int64_t{run.mode}, int64_t{run.gameTime}, run.seconds, wholeScore,
             run.uploadJson, run.now, run.idempotencyKey});
        if (!inserted) return RunOutcome::Failure(inserted.Error());
        if (inserted->rows.empty()) return StoredOutcome(db, run);
        runId = inserted->rows[0].Int(0);
    } else {
        Status inserted =
            db.Execute("INSERT INTO runs (user_id, game_index, mode, game_time, seconds, score, upload, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       {run.userId, int64_t{run.gameIndex}, int64_t{run.mode}, int64_t{run.gameTime}, run.seconds,
                        wholeScore, run.uploadJson, run.now});
        if (!inserted) return RunOutcome::Failure(inserted.Error());
    }
    std::vector<PartOutcome> outcomes;
    outcomes.reserve(run.parts.size());
    for (const auto& part : run.parts) {
        auto outcome = StoreBests::RecordPart(db, database_.GetDialect(), run, part);
        if (!outcome) return RunOutcome::Failure(outcome.Error());
        outcomes.push_back(std::move(*outcome));
    }
    if (keyed) {
        if (Status s = db.Execute("UPDATE runs SET outcome = ? WHERE id = ?", {StoredOutcome::ToText(outcomes), runId});
            !s) {
            return RunOutcome::Failure(s.Error());
        }
    }
    return outcomes;
}

RunWriter::RunOutcome RunWriter::StoredOutcome(SqlSession& db, const RunRecord& run) {
    auto stored = db.Run("SELECT game_index, outcome FROM runs WHERE user_id = ? AND idempotency_key = ?",
                         {run.userId, run.idempotencyKey});
    if (!stored) return RunOutcome::Failure(stored.Error());
    if (stored->rows.empty() || stored->rows[0].IsNull(1)) return RunOutcome::Failure("stored run of the key vanished");
    if (stored->rows[0].Int(0) != run.gameIndex) return RunOutcome::Failure(std::string(KEY_REUSED));
    return StoredOutcome::FromText(stored->rows[0].Text(1));
}

std::vector<RunWriter::RunOutcome> RunWriter::CommitBatch(const std::vector<PendingRun>& batch) {
    if (database_.GetDialect() == SqlDatabase::Dialect::Postgres) {
        std::vector<const RunRecord*> runs;
        runs.reserve(batch.size());
        for (const auto& pending : batch) runs.push_back(pending.run);
        return PostgresRunBatch::Commit(database_, runs);
    }
    auto failAll = [&](const std::string& error) {
        return std::vector<RunOutcome>(batch.size(), RunOutcome::Failure(error));
    };
    std::vector<RunOutcome> results;
    results.reserve(batch.size());
    // Committed without waiting for the log's sync: WriteRuns answers the batch once it is on
    // the disk, committing the next batch meanwhile.
    Status committed = database_.InTransaction(SqlDatabase::Access::WriteDeferredSync, [&](SqlSession& db) -> Status {
        for (const auto& pending : batch) {
            // A run that fails is rolled back alone; the others of the batch still commit.
            if (Status s = db.Execute("SAVEPOINT run", {}); !s) return s;
            RunOutcome result = StoreRun(db, *pending.run);
            if (!result && !db.Execute("ROLLBACK TO SAVEPOINT run", {})) return Status::Failure(result.Error());
            if (Status s = db.Execute("RELEASE SAVEPOINT run", {}); !s) return s;
            results.push_back(std::move(result));
        }
        return {};
    });
    if (!committed) return failAll(committed.Error());
    return results;
}

void RunWriter::WriteRuns() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        runQueued_.wait(lock, [this]() { return !pending_.empty() || stopping_; });
        if (pending_.empty()) return; // stopping with nothing left
        // Runs that queued while the last commit ran have waited already; a lone fresh run
        // waits a moment for company.
        runQueued_.wait_until(lock, pending_.front().queuedAt + COMMIT_WINDOW,
                              [this]() { return pending_.size() >= MAX_BATCH || stopping_; });
        std::vector<PendingRun> batch;
        const size_t count = std::min(pending_.size(), MAX_BATCH);
        batch.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            batch.push_back(std::move(pending_.front()));
            pending_.pop_front();
        }
        committing_ = true;
        lock.unlock();
        std::vector<RunOutcome> outcomes = CommitBatch(batch);
        AnswerWhenDurable(std::move(batch), std::move(outcomes));
        lock.lock();
        committing_ = false;
        if (AllStored()) runsStored_.notify_all();
    }
}

void RunWriter::AnswerWhenDurable(std::vector<PendingRun> batch, std::vector<RunOutcome> outcomes) {
    const bool anyStored = std::any_of(outcomes.begin(), outcomes.end(), [](const RunOutcome& o) { return o.IsOk(); });
    if (!anyStored) {
        for (size_t i = 0; i < batch.size(); ++i) batch[i].done(std::move(outcomes[i]));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++awaitingSync_;
    }
    // The database's callback must be copyable; the batch is moved in once.
    auto answers = std::make_shared<std::pair<std::vector<PendingRun>, std::vector<RunOutcome>>>(std::move(batch),
                                                                                                 std::move(outcomes));
    database_.WhenDurable([this, answers](Status durable) {
        auto& [runs, results] = *answers;
        for (size_t i = 0; i < runs.size(); ++i) {
            // A run is answered as stored only once it is on the disk.
            runs[i].done(durable || !results[i] ? std::move(results[i]) : RunOutcome::Failure(durable.Error()));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        --awaitingSync_;
        if (AllStored()) runsStored_.notify_all();
    });
}

bool RunWriter::AllStored() const { return pending_.empty() && !committing_ && awaitingSync_ == 0; }

void RunWriter::Submit(const RunRecord& run, RunDone done) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back({&run, std::move(done), std::chrono::steady_clock::now()});
        // The writer waits for a first run, then for the commit window to pass or a batch to
        // fill: only those runs wake it (each wake costs the submitting thread a system call).
        wake = pending_.size() == 1 || pending_.size() == MAX_BATCH;
    }
    if (wake) runQueued_.notify_one();
}

RunWriter::RunOutcome RunWriter::Record(const RunRecord& run) {
    return WaitForCallback<RunOutcome>([&](auto done) { Submit(run, std::move(done)); });
}

void RunWriter::WaitForRuns() {
    std::unique_lock<std::mutex> lock(mutex_);
    runsStored_.wait(lock, [this]() { return AllStored(); });
}

} // namespace train
