#include "TrainServer.h"

#include "ApiContext.h"
#include "Catalogue.h"
#include "Credentials.h"
#include "HttpSession.h"
#include "NormTable.h"
#include "PushHub.h"
#include "ProxyHeader.h"
#include "PushRelay.h"
#include "RequestLimits.h"
#include "ServerLog.h"
#include "ServerTls.h"
#include "SessionShared.h"
#include "TrainStore.h"
#include "WsSession.h"

#include <filesystem>
#include <future>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <malloc.h>
#include <sched.h>

#ifndef TRAIN_SERVER_CATALOGUE
#define TRAIN_SERVER_CATALOGUE "catalogue"
#endif

namespace train {

struct TrainServer::State {
    explicit State(ServerSettings s) : settings(std::move(s)) {}

    ServerSettings settings;
    std::function<int64_t()> clock;
    std::vector<std::string> warnings;
    TlsFiles tlsFiles;
    std::unique_ptr<TrainStore> store;
    std::optional<Catalogue> catalogue;
    std::optional<NormTable> norms;
    PushHub pushes;
    std::unique_ptr<PushRelay> relay; ///< PostgreSQL: pushes shared with the other processes
    std::optional<ApiContext> api;
    std::optional<ssl::context> tls;
    std::optional<net::thread_pool> requestPool;
    std::optional<net::thread_pool> passwordPool;
    std::atomic<std::size_t> passwordQueued{0};
    std::optional<RequestLimits> limits;
    std::optional<TrustedProxies> trustedProxies;
    std::optional<SessionShared> shared;
    std::optional<net::io_context> io; ///< the listening sockets
    /// One per socket thread, which alone runs it: a connection stays on the thread it was given,
    /// so its steps need no strand and its memory is freed where it was taken.
    std::vector<std::unique_ptr<net::io_context>> socketContexts;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> socketWork;
    std::size_t nextSocketContext = 0; ///< on the acceptors' strands
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    std::vector<std::thread> threads;
    int restPort = 0;
    int wsPort = 0;
    bool running = false;

    Status OpenListeners(int requestedPort, bool webSocket, int& boundPort);
    void Accept(tcp::acceptor& acceptor, bool webSocket);
    /// Closes the listening sockets on their strands and waits until they are closed.
    void CloseAcceptors();
};

namespace {

/// Password requests that may wait or run at once per thread of the password pool; more are
/// answered "busy" at once.
constexpr int PASSWORD_QUEUE_PER_THREAD = 16;

/// Cores this process may run on (an affinity mask or a container limit counts, not the machine).
int UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void ReserveHeapsForRequests() {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
}

/// Has each of the `count` threads running `executor`'s work allocate once, so that each makes
/// its heap now (a heap is made by mapping memory, which would wait behind the hashes' mappings
/// later), and run `prepare`. Returns when all have.
template <class Executor> void MakeThreadHeaps(Executor executor, int count, std::function<void()> prepare = {}) {
    struct Gathering {
        std::mutex mutex;
        std::condition_variable allArrived;
        int arrived = 0;
    };
    // Shared with the tasks: the last of them may still be waking up when this returns.
    auto gathering = std::make_shared<Gathering>();
    for (int i = 0; i < count; ++i) {
        net::post(executor, [gathering, count, prepare]() {
            std::free(std::malloc(64));
            if (prepare) prepare();
            // Holding the thread until every task has started gives each task a thread of its own.
            std::unique_lock<std::mutex> lock(gathering->mutex);
            if (++gathering->arrived == count) gathering->allArrived.notify_all();
            gathering->allArrived.wait(lock, [&]() { return gathering->arrived == count; });
        });
    }
    std::unique_lock<std::mutex> lock(gathering->mutex);
    gathering->allArrived.wait(lock, [&]() { return gathering->arrived == count; });
}

/// Lets several processes listen on one port; the kernel spreads the connections over them.
using ReusePort = net::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

Result<std::unique_ptr<tcp::acceptor>> Listen(net::io_context& io, const std::string& address, int port,
                                              bool reusePort) {
    using R = Result<std::unique_ptr<tcp::acceptor>>;
    beast::error_code ec;
    auto ip = net::ip::make_address(address, ec);
    if (ec) return R::Failure("bad bind address '" + address + "'");
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    // On a strand of its own, so that Stop() can close it from another thread.
    auto acceptor = std::make_unique<tcp::acceptor>(net::make_strand(io));
    acceptor->open(endpoint.protocol(), ec);
    if (!ec && ip.is_v6()) acceptor->set_option(net::ip::v6_only(true), ec);
    if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec && reusePort) acceptor->set_option(ReusePort(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) return R::Failure("cannot listen on [" + address + "]:" + std::to_string(port) + ": " + ec.message());
    return acceptor;
}

} // namespace

Status TrainServer::State::OpenListeners(int requestedPort, bool webSocket, int& boundPort) {
    // With port 0 every address must share the port the first one got; retry when another
    // program holds it on a later address.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::vector<std::unique_ptr<tcp::acceptor>> opened;
        int port = requestedPort;
        std::string lastError;
        for (const auto& address : settings.bindAddresses) {
            auto acceptor = Listen(*io, address, port, settings.reusePort);
            if (!acceptor) {
                lastError = acceptor.Error();
                if (address == "::1" || address == "::") {
                    ServerLog::Warning(lastError + " (no IPv6 here?); going on without it");
                    continue;
                }
                opened.clear();
                break;
            }
            if (port == 0) port = (*acceptor)->local_endpoint().port();
            opened.push_back(std::move(*acceptor));
        }
        if (!opened.empty()) {
            for (auto& acceptor : opened) {
                Accept(*acceptor, webSocket);
                acceptors.push_back(std::move(acceptor));
            }
            boundPort = port;
            return {};
        }
        if (requestedPort != 0 || attempt == 9)
            return Status::Failure(lastError.empty() ? "no bind address" : lastError);
    }
    return Status::Failure("no free port");
}

void TrainServer::State::Accept(tcp::acceptor& acceptor, bool webSocket) {
    net::co_spawn(
        acceptor.get_executor(),
        [this, &acceptor, webSocket]() -> net::awaitable<void> {
            for (;;) {
                beast::error_code ec;
                // Connections go round the socket threads.
                net::io_context& context = *socketContexts[nextSocketContext++ % socketContexts.size()];
                tcp::socket socket =
                    co_await acceptor.async_accept(context, net::redirect_error(net::use_awaitable, ec));
                if (ec == net::error::operation_aborted || !acceptor.is_open()) co_return;
                if (ec) {
                    ServerLog::Warning("accept: " + ec.message());
                    continue;
                }
                socket.set_option(tcp::no_delay(true), ec);
                TlsStream stream(beast::tcp_stream(std::move(socket)), *tls);
                if (webSocket) {
                    std::make_shared<WsSession>(std::move(stream), *shared)->Start();
                } else {
                    auto executor = stream.get_executor();
                    net::co_spawn(executor, HttpSession::Run(std::move(stream), *shared), LogEscapedException);
                }
            }
        },
        LogEscapedException);
}

void TrainServer::State::CloseAcceptors() {
    std::vector<std::future<void>> closed;
    for (auto& acceptor : acceptors) {
        auto done = std::make_shared<std::promise<void>>();
        closed.push_back(done->get_future());
        net::dispatch(acceptor->get_executor(), [&acceptor, done]() {
            beast::error_code ignored;
            acceptor->close(ignored);
            done->set_value();
        });
    }
    // Without running threads (a start that failed) the closes are still queued: run them here.
    if (threads.empty()) io->poll();
    for (auto& future : closed) future.wait();
}

TrainServer::TrainServer(ServerSettings settings) : state_(std::make_unique<State>(std::move(settings))) {}

TrainServer::~TrainServer() { Stop(); }

void TrainServer::SetClock(std::function<int64_t()> clock) { state_->clock = std::move(clock); }

Status TrainServer::Start() {
    State& s = *state_;
    if (s.running) return {};
    ServerLog::SetQuiet(s.settings.quiet);
    if (!Credentials::Initialise()) return Status::Failure("libsodium could not start");
    // Each Argon2id hash maps 64 MiB of its own, fills it in and unmaps it, holding the process's
    // address-space lock for milliseconds each time. Request threads must then not need that
    // lock: their heaps keep what they have grown to (no trimming, no mapping per large answer)
    // and grow in large steps, or a flood of sign-ins stalls every other request behind it.
    ReserveHeapsForRequests();

    std::error_code fsError;
    const bool madeDataDir = std::filesystem::create_directories(s.settings.dataDir, fsError);
    if (fsError) return Status::Failure("cannot create data folder " + s.settings.dataDir + ": " + fsError.message());
    // The database and the TLS key live here: a folder the server makes is its own alone.
    if (madeDataDir) std::filesystem::permissions(s.settings.dataDir, std::filesystem::perms::owner_all, fsError);

    auto tlsFiles = s.settings.certFile.empty() ? TlsCertificates::EnsureLocal(s.settings.dataDir)
                                                : TlsCertificates::Given(s.settings.certFile, s.settings.keyFile);
    if (!tlsFiles) return Status::Failure("TLS: " + tlsFiles.Error());
    s.tlsFiles = *tlsFiles;

    const int cores = UsableCores();
    // A socket thread per core carries TLS, HTTP and the requests that only compute and read
    // (uploads of runs among them); the request pool takes the ones that block (password
    // hashing, writes).
    const int threads = s.settings.threads > 0 ? s.settings.threads : cores;
    const int requestThreads = std::max(4, cores * 2);
    // Argon2id takes a core (and its memory) per hash: half the cores at most, so that a flood of
    // sign-ins leaves the others to the rest of the requests.
    const int passwordThreads = std::max(1, cores / 4);
    // A connection for every thread that may read at once: socket threads and both pools.
    auto store = TrainStore::Open(s.settings.DatabaseTarget(), requestThreads + threads + passwordThreads);
    if (!store) return Status::Failure("database: " + store.Error());
    s.store = std::move(*store);
    if (s.store->GetDialect() == SqlDatabase::Dialect::Postgres) {
        auto relay = PushRelay::Start(s.settings.DatabaseTarget(), s.pushes);
        if (!relay) return Status::Failure(relay.Error());
        s.relay = std::move(*relay);
        s.pushes.SetRelay([relay = s.relay.get()](const std::string& payload) { return relay->Publish(payload); });
    }

    const std::string catalogueDir = s.settings.catalogueDir.empty() ? TRAIN_SERVER_CATALOGUE : s.settings.catalogueDir;
    s.catalogue.emplace(Catalogue::Load(catalogueDir));
    s.norms.emplace(NormTable::Load(catalogueDir + "/norms.json"));
    s.warnings = s.catalogue->Warnings();
    s.warnings.insert(s.warnings.end(), s.norms->Warnings().begin(), s.norms->Warnings().end());
    for (const auto& warning : s.warnings) ServerLog::Warning("catalogue " + catalogueDir + ": " + warning);

    s.limits.emplace(s.settings);
    s.api.emplace(ApiContext{s.settings, *s.store, *s.catalogue, *s.norms, Credentials(s.settings.passwordCost),
                             &s.pushes, s.clock, &*s.limits});

    s.tls.emplace(ssl::context::tls_server);
    if (Status configured = ConfigureServerTls(*s.tls, s.tlsFiles); !configured) return configured;

    auto trusted = TrustedProxies::Parse(s.settings.trustedProxies);
    if (!trusted) return Status::Failure(trusted.Error());
    s.trustedProxies.emplace(std::move(*trusted));

    s.requestPool.emplace(requestThreads);
    s.passwordPool.emplace(passwordThreads);
    s.shared.emplace(SessionShared{
        *s.api, *s.tls, s.pushes, s.requestPool->get_executor(), s.settings.bodyLimit,
        std::chrono::seconds(s.settings.readTimeoutSeconds), std::chrono::seconds(s.settings.wsPingSeconds),
        s.passwordPool->get_executor(),
        static_cast<std::size_t>(s.settings.passwordQueue > 0 ? s.settings.passwordQueue
                                                              : PASSWORD_QUEUE_PER_THREAD * passwordThreads),
        s.passwordQueued, std::chrono::milliseconds(s.settings.throttledAnswerDelayMs), *s.trustedProxies});
    s.io.emplace(1);
    for (int i = 0; i < threads; ++i) {
        s.socketContexts.push_back(std::make_unique<net::io_context>(1));
        s.socketWork.push_back(net::make_work_guard(*s.socketContexts.back()));
    }
    if (Status st = s.OpenListeners(s.settings.restPort, false, s.restPort); !st) {
        Stop();
        return st;
    }
    if (Status st = s.OpenListeners(s.settings.wsPort, true, s.wsPort); !st) {
        Stop();
        return st;
    }
    s.threads.emplace_back([&io = *s.io]() { io.run(); });
    for (auto& context : s.socketContexts) s.threads.emplace_back([&io = *context]() { io.run(); });
    MakeThreadHeaps(s.requestPool->get_executor(), requestThreads);
    // Each hashing thread keeps its hash memory from the start: no hash maps memory later.
    MakeThreadHeaps(s.passwordPool->get_executor(), passwordThreads,
                    [&credentials = s.api->credentials]() { credentials.ReserveHashMemory(); });
    for (auto& context : s.socketContexts) MakeThreadHeaps(context->get_executor(), 1);
    s.running = true;
    return {};
}

void TrainServer::Stop() {
    State& s = *state_;
    if (s.io) {
        // No new connection is taken while the running ones end.
        s.CloseAcceptors();
        s.io->stop();
    }
    for (auto& context : s.socketContexts) context->stop();
    for (auto& thread : s.threads) thread.join();
    s.threads.clear();
    for (auto* pool : {&s.requestPool, &s.passwordPool}) {
        if (*pool) {
            (*pool)->stop();
            (*pool)->join();
        }
    }
    // Runs still being committed resume their sessions through the io context: let them
    // finish before it goes.
    if (s.store) s.store->WaitForRuns();
    // Nothing pushes any more; the listener goes before the sessions it delivers to.
    s.pushes.SetRelay(nullptr);
    s.relay.reset();
    s.acceptors.clear();
    // The listeners' context first: an accept still queued there holds a socket of a socket
    // thread's context, which must outlive it.
    s.io.reset();
    s.socketWork.clear();
    s.socketContexts.clear(); // destroys the sessions still pending
    s.requestPool.reset();
    s.passwordPool.reset();
    s.running = false;
}

int TrainServer::RestPort() const { return state_->restPort; }
int TrainServer::WsPort() const { return state_->wsPort; }
const TlsFiles& TrainServer::Tls() const { return state_->tlsFiles; }
PushHub& TrainServer::Pushes() { return state_->pushes; }
TrainStore& TrainServer::Store() { return *state_->store; }
const std::vector<std::string>& TrainServer::Warnings() const { return state_->warnings; }

} // namespace train
