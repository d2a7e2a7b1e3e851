#pragma once

#include "Result.h"
#include "ServerSettings.h"
#include "TlsCertificates.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace train {

class PushHub;
class TrainStore;
struct ApiContext;

/// The whole server: storage, catalogue, norms, TLS, the HTTPS REST listener (with /files/)
/// and the WSS push listener on every bind address, a thread pool for sockets and one for
/// requests. Start() returns once the sockets listen; Stop() (or the destructor) ends it.
class TrainServer {
public:
    explicit TrainServer(ServerSettings settings);
    ~TrainServer();
    TrainServer(const TrainServer&) = delete;
    TrainServer& operator=(const TrainServer&) = delete;

    /// Opens everything and starts listening. An error names what failed (a port in use, a
    /// database that cannot be opened...); nothing keeps running then.
    Status Start();
    /// Stops listening, closes every connection and joins the threads. Idempotent.
    void Stop();

    /// The ports actually bound (useful with port 0).
    int RestPort() const;
    int WsPort() const;
    const TlsFiles& Tls() const;
    /// The push channel: tests and operators push frames to connected clients through it.
    PushHub& Pushes();
    TrainStore& Store();
    /// Replaces the clock (unix seconds) the handlers use; call before Start().
    void SetClock(std::function<int64_t()> clock);
    /// Warnings from loading the catalogue and norms.
    const std::vector<std::string>& Warnings() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace train
