#include "TrainStore.h"

#include "StoreSchema.h"

namespace train {

TrainStore::TrainStore(std::unique_ptr<SqlDatabase> database) : database_(std::move(database)) {
    // What a sign-in is read from (FindLogin).
    database_->WatchTables({"logins", "users"});
    const int writers = database_->GetDialect() == SqlDatabase::Dialect::Postgres ? POSTGRES_RUN_WRITERS : 1;
    for (int i = 0; i < writers; ++i) runWriters_.push_back(std::make_unique<RunWriter>(*database_));
}

TrainStore::~TrainStore() = default;

Result<std::unique_ptr<TrainStore>> TrainStore::Open(const std::string& target, int poolSize) {
    using Opened = Result<std::unique_ptr<TrainStore>>;
    // A connection for each run writer besides the caller's.
    auto database = SqlDatabase::Open(target, poolSize + POSTGRES_RUN_WRITERS);
    if (!database) return Opened::Failure(database.Error());
    auto store = std::make_unique<TrainStore>(std::move(database.Value()));
    Status schema = store->CreateSchema();
    if (!schema) return Opened::Failure("cannot create the schema: " + schema.Error());
    return Opened(std::move(store));
}

Status TrainStore::CreateSchema() { return CreateStoreSchema(*database_); }

RunWriter& TrainStore::WriterFor(int64_t userId) {
    return *runWriters_[static_cast<uint64_t>(userId) % runWriters_.size()];
}

void TrainStore::SubmitRun(const RunRecord& run, RunDone done) { WriterFor(run.userId).Submit(run, std::move(done)); }

TrainStore::RunOutcome TrainStore::RecordRun(const RunRecord& run) { return WriterFor(run.userId).Record(run); }

void TrainStore::WaitForRuns() {
    for (auto& writer : runWriters_) writer->WaitForRuns();
}

Status TrainStore::Ping() {
    return Status::From(database_->Query<bool>(SqlDatabase::Access::Read, "SELECT 1", {},
                                               [](const SqlRows& rows) { return !rows.rows.empty(); }));
}

} // namespace train
