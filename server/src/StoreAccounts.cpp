/*
 * Stores users, their logins and their devices, with most operations being a single SQL statement.
 * An empty optional or false means that no row matched, while a failed Result or Status reports an
 * error, so callers must tell the two apart. FindLogin first asks signIns_, an in-memory store of
 * sign-ins keyed by access digest and the database's count of watched changes. Password changes,
 * profile updates and user deletion touch several tables and run in one transaction each. The last
 * two also call StoreBests, because a user's scores are summed into band aggregates that must
 * change with them.
 */
#include "TrainStore.h"

#include "StoreBests.h"

namespace train {

namespace {

using Access = SqlDatabase::Access;

} // namespace

// A taken account is no error: the conflict clause inserts nothing, RETURNING yields no row and
// the result is an empty optional. Because the one statement both checks and inserts, two sign-ups
// racing for an account cannot both get an id. `now` is bound twice, for info_confirmed_at and
// created_at.
Result<std::optional<int64_t>> TrainStore::CreateUser(const std::string& account, const std::string& passwordHash,
                                                      const UserProfile& profile, int64_t now) {
    return database_->Query<std::optional<int64_t>>(
        Access::Write,
        "INSERT INTO users (account, password_hash, sex, birth_year, education, analyze_flag, info_confirmed_at, "
        "created_at) VALUES (?, ?, ?, ?, ?, 0, ?, ?) ON CONFLICT (account) DO NOTHING RETURNING id",
        {account, passwordHash, int64_t{profile.sex}, int64_t{profile.birthYear}, int64_t{profile.education}, now, now},
        [](const SqlRows& rows) {
            return rows.rows.empty() ? std::optional<int64_t>() : std::optional<int64_t>(rows.rows[0].Int(0));
        });
}

// Hands the stored hash to the caller and compares nothing itself.
Result<std::optional<AccountRecord>> TrainStore::FindAccount(const std::string& account) {
    return database_->Query<std::optional<AccountRecord>>(
        Access::Read, "SELECT id, account, password_hash FROM users WHERE account = ?", {account},
        [](const SqlRows& rows) -> std::optional<AccountRecord> {
            if (rows.rows.empty()) return std::nullopt;
            const SqlRow& row = rows.rows[0];
            return AccountRecord{row.Int(0), row.Text(1), row.Text(2)};
        });
}

Result<int64_t> TrainStore::CreateLogin(int64_t userId, const std::string& accessDigest,
                                        const std::string& refreshDigest, int64_t now, int64_t expiresAt) {
    return database_->Query<int64_t>(
        Access::Write,
        "INSERT INTO logins (user_id, access_digest, refresh_digest, created_at, expires_at) VALUES (?, ?, ?, ?, ?) "
        "RETURNING id",
        {userId, accessDigest, refreshDigest, now, expiresAt}, [](const SqlRows& rows) -> Result<int64_t> {
            // The insert has no conflict clause, so a success without a row is unexpected and
            // becomes a failure instead of a made-up id.
            if (rows.rows.empty()) return Result<int64_t>::Failure("login insert returned no id");
            return rows.rows[0].Int(0);
        });
}

// Expiry is strict: a login with expires_at 1000 is found at `now` 999 but not at 1000. When the
// database gives no change count, signIns_ is neither asked nor filled and each call runs the
// query.
Result<std::optional<SignedIn>> TrainStore::FindLogin(const std::string& accessDigest, int64_t now) {
    // Counted before the read: a change meanwhile leaves what it reads unkept.
    const std::optional<uint64_t> changes = database_->WatchedChanges();
    if (changes) {
        if (auto kept = signIns_.Find(accessDigest, *changes, now)) return std::optional<SignedIn>(std::move(*kept));
    }
    // Filled by the row callback through its reference capture, since Keep below needs the expiry
    // apart from the SignedIn record.
    int64_t expiresAt = 0;
    auto found = database_->Query<std::optional<SignedIn>>(
        Access::Read,
        "SELECT l.id, u.id, u.account, u.sex, u.birth_year, u.education, u.analyze_flag, u.info_confirmed_at, "
        "l.expires_at FROM logins l JOIN users u ON u.id = l.user_id WHERE l.access_digest = ? AND l.expires_at > ?",
        {accessDigest, now}, [&expiresAt](const SqlRows& rows) -> std::optional<SignedIn> {
            if (rows.rows.empty()) return std::nullopt;
            const SqlRow& row = rows.rows[0];
            SignedIn signedIn;
            signedIn.loginId = row.Int(0);
            signedIn.userId = row.Int(1);
            signedIn.account = row.Text(2);
            signedIn.profile = {static_cast<int>(row.Int(3)), static_cast<int>(row.Int(4)),
                                static_cast<int>(row.Int(5))};
            signedIn.analyze = static_cast<int>(row.Int(6));
            signedIn.infoConfirmedAt = row.Int(7);
            expiresAt = row.Int(8);
            return signedIn;
        });
    // Only a login that was found is kept; failures and unknown digests go to the database again
    // next time. The count passed is the one taken before the query, because a fresh one could
    // label an old row as current.
    if (changes && found && *found) signIns_.Keep(accessDigest, *changes, **found, expiresAt);
    return found;
}

// Moves only the expiry; both digests stay as CreateLogin stored them. An id without a row updates
// nothing, which SQL does not treat as an error.
Status TrainStore::ExtendLogin(int64_t loginId, int64_t expiresAt) {
    return database_->Execute("UPDATE logins SET expires_at = ? WHERE id = ?", {expiresAt, loginId});
}

Status TrainStore::DeleteLogin(int64_t loginId) {
    return database_->Execute("DELETE FROM logins WHERE id = ?", {loginId});
}

// The condition leaves out expires_at, so a login past its expiry still matches for as long as its
// row exists.
Result<bool> TrainStore::LoginHasRefresh(int64_t loginId, const std::string& refreshDigest) {
    return database_->Query<bool>(Access::Read, "SELECT 1 FROM logins WHERE id = ? AND refresh_digest = ?",
                                  {loginId, refreshDigest}, [](const SqlRows& rows) { return !rows.rows.empty(); });
}

// Selects by the same condition as the DELETE in SetPassword, so it has to run before that call to
// list the logins about to end; afterwards their rows are gone.
Result<std::vector<int64_t>> TrainStore::OtherLogins(int64_t userId, int64_t keepLoginId) {
    return database_->Query<std::vector<int64_t>>(Access::Read, "SELECT id FROM logins WHERE user_id = ? AND id <> ?",
                                                  {userId, keepLoginId}, [](const SqlRows& rows) {
                                                      std::vector<int64_t> ids;
                                                      for (const auto& row : rows.rows) ids.push_back(row.Int(0));
                                                      return ids;
                                                  });
}

// The new hash and the end of the other logins share a transaction, so the password cannot be
// committed with the old logins still in place. If `keepLoginId` matches none of the user's
// logins, all of them are deleted.
Status TrainStore::SetPassword(int64_t userId, const std::string& passwordHash, int64_t keepLoginId) {
    return database_->InTransaction([&](SqlSession& db) -> Status {
        if (Status s = db.Execute("UPDATE users SET password_hash = ? WHERE id = ?", {passwordHash, userId}); !s) {
            return s;
        }
        return db.Execute("DELETE FROM logins WHERE user_id = ? AND id <> ?", {userId, keepLoginId});
    });
}

// first_seen is set by the insert and left out of the conflict update: a device recorded at 100
// and again at 500 keeps first_seen 100 and gets last_seen 500.
Status TrainStore::RecordDevice(int64_t userId, const std::string& deviceId, int os, const std::string& osVersion,
                                const std::string& appVersion, int64_t now) {
    return database_->Execute(
        "INSERT INTO devices (user_id, device_id, os, os_version, app_version, first_seen, last_seen) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, device_id) DO UPDATE SET os = excluded.os, "
        "os_version = excluded.os_version, app_version = excluded.app_version, last_seen = excluded.last_seen",
        {userId, deviceId, int64_t{os}, osVersion, appVersion, now, now});
}

Result<bool> TrainStore::HasDevice(int64_t userId, const std::string& deviceId) {
    return database_->Query<bool>(Access::Read, "SELECT 1 FROM devices WHERE user_id = ? AND device_id = ?",
                                  {userId, deviceId}, [](const SqlRows& rows) { return !rows.rows.empty(); });
}

// `band` is taken as given, not derived here from the birth year and education. Profile and bests
// change in one transaction, so the user's scores are not left counted in the former band.
Status TrainStore::UpdateProfile(int64_t userId, int birthYear, int education, const std::string& band, int64_t now) {
    return database_->InTransaction([&](SqlSession& db) -> Status {
        if (Status s = db.Execute("UPDATE users SET birth_year = ?, education = ?, info_confirmed_at = ? WHERE id = ?",
                                  {int64_t{birthYear}, int64_t{education}, now, userId});
            !s) {
            return s;
        }
        return StoreBests::MoveBests(db, database_->GetDialect(), userId, band);
    });
}

// The bests go first and through StoreBests, since a plain DELETE would leave the user's sums in
// the band aggregates.
Status TrainStore::DeleteUser(int64_t userId) {
    return database_->InTransaction([&](SqlSession& db) -> Status {
        if (Status s = StoreBests::DeleteBests(db, database_->GetDialect(), userId); !s) return s;
        // Each statement takes the user id as its single parameter. The users row goes last, after
        // the rows that refer to it.
        for (const char* sql : {"DELETE FROM runs WHERE user_id = ?", "DELETE FROM devices WHERE user_id = ?",
                                "DELETE FROM logins WHERE user_id = ?", "DELETE FROM reports WHERE user_id = ?",
                                "DELETE FROM users WHERE id = ?"}) {
            if (Status s = db.Execute(sql, {userId}); !s) return s;
        }
        return {};
    });
}

} // namespace train
