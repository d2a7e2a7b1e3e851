#include "StoreSchema.h"

#include <string>

namespace train {

namespace {

// Shared by both dialects; only the identity column differs.
const char* const SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS users ("
    " id @ID,"
    " account TEXT NOT NULL UNIQUE,"
    " password_hash TEXT NOT NULL,"
    " sex INTEGER NOT NULL,"
    " birth_year INTEGER NOT NULL,"
    " education INTEGER NOT NULL,"
    " analyze_flag INTEGER NOT NULL DEFAULT 0,"
    " info_confirmed_at BIGINT NOT NULL,"
    " created_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS logins ("
    " id @ID,"
    " user_id BIGINT NOT NULL,"
    " access_digest TEXT NOT NULL UNIQUE,"
    " refresh_digest TEXT NOT NULL UNIQUE,"
    " created_at BIGINT NOT NULL,"
    " expires_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS logins_user ON logins (user_id)",
    "CREATE TABLE IF NOT EXISTS devices ("
    " user_id BIGINT NOT NULL,"
    " device_id TEXT NOT NULL,"
    " os INTEGER NOT NULL,"
    " os_version TEXT NOT NULL,"
    " app_version TEXT NOT NULL,"
    " first_seen BIGINT NOT NULL,"
    " last_seen BIGINT NOT NULL,"
    " PRIMARY KEY (user_id, device_id))",
    "CREATE TABLE IF NOT EXISTS runs ("
    " id @ID,"
    " user_id BIGINT NOT NULL,"
    " game_index INTEGER NOT NULL,"
    " mode INTEGER NOT NULL,"
    " game_time INTEGER NOT NULL,"
    " seconds DOUBLE PRECISION NOT NULL,"
    " score DOUBLE PRECISION NOT NULL,"
    " upload TEXT NOT NULL,"
    " created_at BIGINT NOT NULL,"
    " idempotency_key TEXT,"
    " outcome TEXT)",
    "CREATE INDEX IF NOT EXISTS runs_user_game ON runs (user_id, game_index)",
    "CREATE TABLE IF NOT EXISTS bests ("
    " user_id BIGINT NOT NULL,"
    " game_index INTEGER NOT NULL,"
    " block TEXT NOT NULL,"
    " best DOUBLE PRECISION NOT NULL,"
    " plays BIGINT NOT NULL,"
    " band TEXT NOT NULL,"
    " band_value DOUBLE PRECISION,"
    " PRIMARY KEY (user_id, game_index, block))",
    "CREATE INDEX IF NOT EXISTS bests_game_best ON bests (game_index, block, best)",
    "CREATE TABLE IF NOT EXISTS band_stats ("
    " game_index INTEGER NOT NULL,"
    " block TEXT NOT NULL,"
    " band TEXT NOT NULL,"
    " users BIGINT NOT NULL,"
    " total DOUBLE PRECISION NOT NULL,"
    " total_sq DOUBLE PRECISION NOT NULL,"
    " PRIMARY KEY (game_index, block, band))",
    "CREATE TABLE IF NOT EXISTS reports ("
    " id @ID,"
    " user_id BIGINT,"
    " kind TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " message TEXT NOT NULL,"
    " detail TEXT NOT NULL,"
    " created_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS reports_user ON reports (user_id)",
};

// A run sent with an Idempotency-Key keeps it, unique per user, and the outcome it was answered
// with, for as long as the run is stored. Runs without a key are not in the index. Made after
// every other part of the schema: on PostgreSQL its presence means the schema is complete (a
// later addition must come before it or change that check).
constexpr const char* RUN_KEY_INDEX =
    "CREATE UNIQUE INDEX IF NOT EXISTS runs_user_key ON runs (user_id, idempotency_key) "
    "WHERE idempotency_key IS NOT NULL";

struct AddedColumn {
    const char* table;
    const char* column;
    const char* type;
};

// Columns that came after the first schema, added to databases made before them: a run's
// idempotency key and its answer; what a best adds to its band's aggregate (NULL: the best).
constexpr AddedColumn ADDED_COLUMNS[] = {
    {"runs", "idempotency_key", "TEXT"},
    {"runs", "outcome", "TEXT"},
    {"bests", "band_value", "DOUBLE PRECISION"},
};

Status AddMissingColumns(SqlSession& session, SqlDatabase::Dialect dialect) {
    for (const auto& added : ADDED_COLUMNS) {
        const std::string table(added.table);
        if (dialect == SqlDatabase::Dialect::Postgres) {
            const std::string sql =
                "ALTER TABLE " + table + " ADD COLUMN IF NOT EXISTS " + added.column + " " + added.type;
            if (Status s = session.Execute(sql, {}); !s) return s;
            continue;
        }
        auto columns =
            session.Run("SELECT 1 FROM pragma_table_info('" + table + "') WHERE name = ?", {std::string(added.column)});
        if (!columns) return Status::From(columns);
        if (!columns->rows.empty()) continue;
        const std::string sql = "ALTER TABLE " + table + " ADD COLUMN " + added.column + " " + added.type;
        if (Status s = session.Execute(sql, {}); !s) return s;
    }
    return session.Execute(RUN_KEY_INDEX, {});
}

// On PostgreSQL a band's aggregate is kept in several rows told apart by `slot` (their sums are
// the band's), so that run writers committing at once add to rows of their own instead of
// queueing for one row through each other's commits. A database made before gains the column;
// its rows become slot 0.
constexpr const char* HAS_BAND_SLOTS = "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
                                       "AND table_name = 'band_stats' AND column_name = 'slot'";

Status AddBandSlots(SqlSession& session) {
    auto has = session.Run(HAS_BAND_SLOTS, {});
    if (!has) return Status::From(has);
    if (!has->rows.empty()) return {};
    if (Status s = session.Execute("ALTER TABLE band_stats ADD COLUMN slot INTEGER NOT NULL DEFAULT 0", {}); !s)
        return s;
    return session.Execute("ALTER TABLE band_stats DROP CONSTRAINT band_stats_pkey, "
                           "ADD CONSTRAINT band_stats_pkey PRIMARY KEY (game_index, block, band, slot)",
                           {});
}

} // namespace

Status CreateStoreSchema(SqlDatabase& database) {
    const SqlDatabase::Dialect dialect = database.GetDialect();
    const std::string id = dialect == SqlDatabase::Dialect::Postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY";
    return database.InTransaction([&](SqlSession& session) -> Status {
        if (dialect == SqlDatabase::Dialect::Postgres) {
            // Server processes starting together make the schema one at a time (their ALTERs
            // would deadlock), and a complete schema is left alone: its DDL would lock the
            // tables against the running processes' writes. The run-key index and the band
            // slots are made last.
            if (Status s = session.Execute("SELECT pg_advisory_xact_lock(hashtext('train-server schema'))", {}); !s)
                return s;
            auto made = session.Run(
                std::string("SELECT to_regclass('runs_user_key') IS NOT NULL AND EXISTS (") + HAS_BAND_SLOTS + ")", {});
            if (!made) return Status::From(made);
            if (!made->rows.empty() && made->rows[0].Text(0) == "t") return {};
        }
        for (std::string sql : SCHEMA) {
            if (auto at = sql.find("@ID"); at != std::string::npos) sql.replace(at, 3, id);
            if (Status s = session.Execute(sql, {}); !s) return s;
        }
        if (Status s = AddMissingColumns(session, dialect); !s) return s;
        return dialect == SqlDatabase::Dialect::Postgres ? AddBandSlots(session) : Status();
    });
}

} // namespace train
