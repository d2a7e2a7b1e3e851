#include "TrainStore.h"

#include <algorithm>

namespace train {

Status TrainStore::AddReport(const Report& report, int64_t quotaBytes) {
    auto session = database_->Acquire(SqlDatabase::Access::Write);
    if (!session) return Status::Failure(session.Error());
    SqlSession& db = **session;
    std::vector<SqlValue> values{nullptr, report.kind, report.type, report.message, report.detail, report.createdAt};
    if (report.userId) values[0] = *report.userId;
    Status added = Status::From(db.Run(
        "INSERT INTO reports (user_id, kind, type, message, detail, created_at) VALUES (?, ?, ?, ?, ?, ?)", values));
    if (!added || quotaBytes <= 0) return added;
    // The running total spares a sum over the table for every report; it starts from the
    // table and is read afresh whenever it passes the quota (other processes add reports too).
    const int64_t size = static_cast<int64_t>(report.message.size() + report.detail.size());
    if (reportBytes_.load() >= 0 && reportBytes_.fetch_add(size) + size <= quotaBytes) return added;
    auto total = db.Run("SELECT COALESCE(SUM(LENGTH(message) + LENGTH(detail)), 0) FROM reports", {});
    if (!total || total->rows.empty()) return Status::From(total);
    int64_t bytes = total->rows[0].Int(0);
    while (bytes > quotaBytes) {
        auto oldest = db.Run("SELECT id, LENGTH(message) + LENGTH(detail) FROM reports ORDER BY id LIMIT 256", {});
        if (!oldest) return Status::From(oldest);
        if (oldest->rows.empty()) break;
        int64_t lastId = 0;
        for (const auto& row : oldest->rows) {
            if (bytes <= quotaBytes) break;
            lastId = row.Int(0);
            bytes -= row.Int(1);
        }
        if (Status dropped = db.Execute("DELETE FROM reports WHERE id <= ?", {lastId}); !dropped) return dropped;
    }
    reportBytes_.store(std::max<int64_t>(bytes, 0));
    return added;
}

Result<std::vector<Report>> TrainStore::RecentReports(const std::string& kind, int limit) {
    return database_->Query<std::vector<Report>>(
        SqlDatabase::Access::Read,
        "SELECT user_id, kind, type, message, detail, created_at FROM reports WHERE kind = ? ORDER BY id DESC LIMIT ?",
        {kind, int64_t{limit}}, [](const SqlRows& rows) {
            std::vector<Report> reports;
            for (const auto& row : rows.rows) {
                Report report;
                if (!row.IsNull(0)) report.userId = row.Int(0);
                report.kind = row.Text(1);
                report.type = row.Int(2);
                report.message = row.Text(3);
                report.detail = row.Text(4);
                report.createdAt = row.Int(5);
                reports.push_back(std::move(report));
            }
            return reports;
        });
}

} // namespace train
