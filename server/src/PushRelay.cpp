#include "PushRelay.h"

#include "PushHub.h"
#include "ServerLog.h"

#include <libpq-fe.h>

#include <chrono>
#include <optional>

#include <poll.h>

namespace train {

namespace {

constexpr int POLL_MILLISECONDS = 200; // how soon the listener sees that it must stop
constexpr auto RECONNECT_PAUSE = std::chrono::seconds(1);

std::string ErrorOf(PGconn* conn) {
    std::string error = conn ? PQerrorMessage(conn) : "out of memory";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return error;
}

PGconn* Connect(const std::string& url, std::string& error) {
    PGconn* conn = PQconnectdb(url.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        error = "cannot connect to PostgreSQL for pushes: " + ErrorOf(conn);
        PQfinish(conn);
        return nullptr;
    }
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

/// One value of a one-row answer, or nothing.
std::optional<std::string> QueryValue(PGconn* conn, const char* sql) {
    PGresult* result = PQexec(conn, sql);
    std::optional<std::string> value;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) value = PQgetvalue(result, 0, 0);
    PQclear(result);
    return value;
}

} // namespace

struct PushRelay::Connections {
    PGconn* listening = nullptr;
    PGconn* publishing = nullptr;
    std::string channel; ///< "train_push:" + schema
    ~Connections() {
        PQfinish(listening);
        PQfinish(publishing);
    }
};

PushRelay::PushRelay(std::string url, PushHub& hub)
    : url_(std::move(url)), hub_(hub), connections_(std::make_unique<Connections>()) {}

namespace {

/// LISTEN on `channel`; false (with the error) when the connection refuses.
bool StartListening(PGconn* conn, const std::string& channel, std::string& error) {
    char* quoted = PQescapeIdentifier(conn, channel.c_str(), channel.size());
    if (!quoted) {
        error = ErrorOf(conn);
        return false;
    }
    const std::string sql = std::string("LISTEN ") + quoted;
    PQfreemem(quoted);
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) error = ErrorOf(conn);
    PQclear(result);
    return ok;
}

} // namespace

Result<std::unique_ptr<PushRelay>> PushRelay::Start(const std::string& url, PushHub& hub) {
    using R = Result<std::unique_ptr<PushRelay>>;
    std::unique_ptr<PushRelay> relay(new PushRelay(url, hub));
    Connections& c = *relay->connections_;
    std::string error;
    c.listening = Connect(url, error);
    if (c.listening) c.publishing = Connect(url, error);
    if (!c.publishing) return R::Failure(error);
    // Deployments that share a database but not a schema are apart: so are their pushes.
    auto schema = QueryValue(c.listening, "SELECT current_schema()");
    if (!schema) return R::Failure("cannot read the schema for pushes: " + ErrorOf(c.listening));
    c.channel = "train_push:" + *schema;
    if (!StartListening(c.listening, c.channel, error)) return R::Failure("cannot listen for pushes: " + error);
    relay->listener_ = std::thread([raw = relay.get()]() { raw->Listen(); });
    return R(std::move(relay));
}

PushRelay::~PushRelay() {
    stopping_ = true;
    if (listener_.joinable()) listener_.join();
}

bool PushRelay::Publish(const std::string& payload) {
    if (payload.size() > MAX_PAYLOAD) return false;
    std::lock_guard<std::mutex> lock(publishMutex_);
    PGconn* conn = connections_->publishing;
    if (PQstatus(conn) != CONNECTION_OK) PQreset(conn);
    const char* params[] = {connections_->channel.c_str(), payload.c_str()};
    PGresult* result = PQexecParams(conn, "SELECT pg_notify($1, $2)", 2, nullptr, params, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok) ServerLog::Warning("push not relayed: " + ErrorOf(conn));
    PQclear(result);
    return ok;
}

void PushRelay::Listen() {
    PGconn* conn = connections_->listening;
    while (!stopping_) {
        if (PQstatus(conn) != CONNECTION_OK) {
            std::this_thread::sleep_for(RECONNECT_PAUSE);
            PQreset(conn);
            std::string error;
            if (PQstatus(conn) != CONNECTION_OK || !StartListening(conn, connections_->channel, error)) continue;
            ServerLog::Info("listening for pushes again");
        }
        pollfd watched{PQsocket(conn), POLLIN, 0};
        if (watched.fd < 0 || poll(&watched, 1, POLL_MILLISECONDS) <= 0) continue;
        if (!PQconsumeInput(conn)) {
            ServerLog::Warning("push listener lost its connection: " + ErrorOf(conn));
            continue;
        }
        while (PGnotify* notify = PQnotifies(conn)) {
            hub_.DeliverRelayed(notify->extra ? notify->extra : "");
            PQfreemem(notify);
        }
    }
}

} // namespace train
