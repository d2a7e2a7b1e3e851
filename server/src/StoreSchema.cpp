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
// with, for as long as the run is stored. Runs without a key are not in the index.
constexpr const char* RUN_KEY_INDEX =
    "CREATE UNIQUE INDEX IF NOT EXISTS runs_user_key ON runs (user_id, idempotency_key) "
    "WHERE idempotency_key IS NOT NULL";

/// Databases made before runs kept their idempotency key gain the columns.
Status AddRunKeyColumns(SqlSession& session, SqlDatabase::Dialect dialect) {
    if (dialect == SqlDatabase::Dialect::Postgres) {
        for (const char* sql : {"ALTER TABLE runs ADD COLUMN IF NOT EXISTS idempotency_key TEXT",
                                "ALTER TABLE runs ADD COLUMN IF NOT EXISTS outcome TEXT"}) {
            if (Status s = session.Execute(sql, {}); !s) return s;
        }
    } else {
        auto columns = session.Run("SELECT name FROM pragma_table_info('runs')", {});
        if (!columns) return Status::From(columns);
        bool hasKey = false;
        bool hasOutcome = false;
        for (const auto& row : columns->rows) {
            hasKey = hasKey || row.Text(0) == "idempotency_key";
            hasOutcome = hasOutcome || row.Text(0) == "outcome";
        }
        if (!hasKey) {
            if (Status s = session.Execute("ALTER TABLE runs ADD COLUMN idempotency_key TEXT", {}); !s) return s;
        }
        if (!hasOutcome) {
            if (Status s = session.Execute("ALTER TABLE runs ADD COLUMN outcome TEXT", {}); !s) return s;
        }
    }
    return session.Execute(RUN_KEY_INDEX, {});
}

}  // namespace

Status CreateStoreSchema(SqlDatabase& database) {
    const SqlDatabase::Dialect dialect = database.GetDialect();
    const std::string id = dialect == SqlDatabase::Dialect::Postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY";
    return database.InTransaction([&](SqlSession& session) -> Status {
        for (std::string sql : SCHEMA) {
            if (auto at = sql.find("@ID"); at != std::string::npos) sql.replace(at, 3, id);
            if (Status s = session.Execute(sql, {}); !s) return s;
        }
        return AddRunKeyColumns(session, dialect);
    });
}

}  // namespace train
