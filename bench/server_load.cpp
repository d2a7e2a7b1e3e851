// Loopback load generator for the training server: "login" and "statistic/create" requests per
// second and latency percentiles over concurrent keep-alive HTTPS connections. Starts the server
// in-process on free ports with a fresh SQLite database (or --database postgresql://...).
//
//   bench_server_load [--connections 64] [--seconds 5] [--logins 256] [--database URL]
//                     [--data-dir DIR (where the SQLite database goes; default the temp folder)]
//                     [--server-cores 0,1 --client-cores 2 (CPU lists; default: both on the
//                      cores this process may use)]
//
// Every request is bounded by count and time, and only 127.0.0.1 is contacted.

#include "Json.h"
#include "ServerSettings.h"
#include "TrainServer.h"

#include <utility>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

struct Phase {
    std::string path;
    std::vector<std::string> bodies;         // one per connection
    std::vector<std::string> authorizations; // one per connection ("" for none)
    Clock::time_point deadline;
    std::atomic<long> budget{0};    // requests left to send
    bool oncePerConnection = false; // each connection sends its body exactly once
};

struct Tally {
    std::mutex mutex;
    std::vector<double> latenciesMs;
    long failed = 0;
    long lost = 0;
    std::string firstFailure;
};

net::awaitable<void> Connection(ssl::context& tls, int port, Phase& phase, size_t index, Tally& tally) {
    auto executor = co_await net::this_coro::executor;
    beast::ssl_stream<beast::tcp_stream> stream(executor, tls);
    beast::error_code ec;
    co_await beast::get_lowest_layer(stream).async_connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
        net::redirect_error(net::use_awaitable, ec));
    if (!ec) co_await stream.async_handshake(ssl::stream_base::client, net::redirect_error(net::use_awaitable, ec));
    if (ec) {
        std::lock_guard<std::mutex> lock(tally.mutex);
        ++tally.lost;
        co_return;
    }
    // The request is serialised once and its bytes sent as they are for every round.
    std::string wire = "POST " + phase.path +
                       " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                       "Accept-Language: zh-TW\r\n";
    if (!phase.authorizations[index].empty()) wire += "Authorization: " + phase.authorizations[index] + "\r\n";
    wire += "Content-Length: " + std::to_string(phase.bodies[index].size()) + "\r\n\r\n" + phase.bodies[index];
    beast::flat_buffer buffer;
    std::vector<double> latencies;
    long failed = 0, lost = 0;
    std::string firstFailure;
    for (long sent = 0;
         (!phase.oncePerConnection || sent == 0) && Clock::now() < phase.deadline && phase.budget.fetch_sub(1) > 0;
         ++sent) {
        auto start = Clock::now();
        co_await net::async_write(stream, net::buffer(wire), net::redirect_error(net::use_awaitable, ec));
        http::response<http::string_body> response;
        if (!ec) co_await http::async_read(stream, buffer, response, net::redirect_error(net::use_awaitable, ec));
        if (ec) {
            ++lost;
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        train::Json answer = train::ParseJson(response.body());
        bool ok = response.result() == http::status::ok && answer.is_object() &&
                  (!answer.contains("errcode") || answer["errcode"].get<int>() <= 0);
        if (!ok) {
            if (firstFailure.empty()) firstFailure = response.body().substr(0, 200);
            ++failed;
        }
    }
    std::lock_guard<std::mutex> lock(tally.mutex);
    tally.latenciesMs.insert(tally.latenciesMs.end(), latencies.begin(), latencies.end());
    tally.failed += failed;
    tally.lost += lost;
    if (tally.firstFailure.empty()) tally.firstFailure = firstFailure;
}

/// Returns the number of requests answered without failure.
long RunPhase(const char* name, const std::string& caFile, int port, Phase& phase, double seconds, long requests,
              int threads) {
    ssl::context tls(ssl::context::tls_client);
    tls.load_verify_file(caFile);
    tls.set_verify_mode(ssl::verify_peer);
    net::io_context io(threads); // one thread: no locking, the connections interleave on it
    Tally tally;
    phase.budget = requests;
    phase.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto start = Clock::now();
    for (size_t i = 0; i < phase.bodies.size(); ++i) {
        net::co_spawn(threads == 1 ? io.get_executor() : net::any_io_executor(net::make_strand(io)),
                      Connection(tls, port, phase, i, tally), net::detached);
    }
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back([&io]() { io.run(); });
    for (auto& t : pool) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    auto& l = tally.latenciesMs;
    std::sort(l.begin(), l.end());
    auto percentile = [&](double p) {
        return l.empty() ? 0.0 : l[std::min(l.size() - 1, static_cast<size_t>(p * l.size()))];
    };
    std::printf("%-17s %3zu connections  %7zu requests  %8.0f req/s  p50 %6.2f ms  p99 %7.2f ms  max %7.2f ms  "
                "failed %ld  lost %ld\n",
                name, phase.bodies.size(), l.size(), l.size() / elapsed, percentile(0.50), percentile(0.99),
                l.empty() ? 0.0 : l.back(), tally.failed, tally.lost);
    if (!tally.firstFailure.empty()) std::printf("  first failure: %s\n", tally.firstFailure.c_str());
    std::fflush(stdout);
    return static_cast<long>(l.size()) - tally.failed;
}

/// "0,1" or "2-3,5" → a CPU set; false when the text is not such a list.
bool ParseCores(const std::string& text, cpu_set_t& set) {
    CPU_ZERO(&set);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(at, end - at);
        const size_t dash = item.find('-');
        char* stop = nullptr;
        const long first = std::strtol(item.c_str(), &stop, 10);
        long last = first;
        if (dash != std::string::npos) last = std::strtol(item.c_str() + dash + 1, &stop, 10);
        if (item.empty() || *stop != '\0' || first < 0 || last < first || last >= CPU_SETSIZE) return false;
        for (long cpu = first; cpu <= last; ++cpu) CPU_SET(static_cast<int>(cpu), &set);
        at = end + 1;
    }
    return CPU_COUNT(&set) > 0;
}

/// One keep-alive HTTPS connection for the set-up and check requests, outside the timing.
class PlainClient {
public:
    PlainClient(const std::string& caFile, int port) : tls_(ssl::context::tls_client) {
        tls_.load_verify_file(caFile);
        tls_.set_verify_mode(ssl::verify_peer);
        stream_.emplace(io_, tls_);
        beast::get_lowest_layer(*stream_).connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        stream_->handshake(ssl::stream_base::client);
    }
    /// POSTs `body` to `path` and parses the answer.
    train::Json Post(const char* path, const std::string& body, const std::string& authorization = {}) {
        http::request<http::string_body> request{http::verb::post, path, 11};
        request.set(http::field::host, "localhost");
        if (!authorization.empty()) request.set(http::field::authorization, authorization);
        request.body() = body;
        request.prepare_payload();
        http::write(*stream_, request);
        http::response<http::string_body> response;
        http::read(*stream_, buffer_, response);
        return train::ParseJson(response.body());
    }

private:
    ssl::context tls_;
    net::io_context io_;
    std::optional<beast::ssl_stream<beast::tcp_stream>> stream_;
    beast::flat_buffer buffer_;
};

std::string RunBody(int records) {
    train::Json history = train::Json::array();
    for (int i = 0; i < records; ++i) {
        history.push_back({{"level", i / 10},
                           {"level_value", 3},
                           {"type", "N"},
                           {"question", "L"},
                           {"reaction", "L"},
                           {"index", i},
                           {"reaction_ms", 700 + (i * 37) % 400},
                           {"average_ms", 700 + (i * 37) % 400},
                           {"count", 1},
                           {"success", i % 7 != 0}});
    }
    return train::DumpJson({{"mode", 0}, {"game_index", 1}, {"game_time", 90}, {"second", 90.2}, {"history", history}});
}

} // namespace

int main(int argc, char** argv) {
    int connections = 64;
    double seconds = 5;
    long logins = 256;
    std::string database;
    std::string dataRoot = std::filesystem::temp_directory_path().string();
    std::string serverCores, clientCores;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--connections") connections = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--seconds") seconds = std::max(0.5, std::atof(argv[i + 1]));
        else if (option == "--logins") logins = std::max(1L, std::atol(argv[i + 1]));
        else if (option == "--database") database = argv[i + 1];
        else if (option == "--data-dir") dataRoot = argv[i + 1];
        else if (option == "--server-cores") serverCores = argv[i + 1];
        else if (option == "--client-cores") clientCores = argv[i + 1];
    }
    cpu_set_t serverSet, clientSet;
    if (sched_getaffinity(0, sizeof serverSet, &serverSet) != 0) CPU_ZERO(&serverSet);
    clientSet = serverSet;
    if ((!serverCores.empty() && !ParseCores(serverCores, serverSet)) ||
        (!clientCores.empty() && !ParseCores(clientCores, clientSet))) {
        std::fprintf(stderr, "bench_server_load: a core list is like 0,1 or 2-3\n");
        return 2;
    }
    std::string folder = (std::filesystem::path(dataRoot) / "train-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;

    train::ServerSettings settings;
    settings.bindAddresses = {"127.0.0.1"};
    settings.restPort = 0;
    settings.wsPort = 0;
    settings.dataDir = folder;
    settings.database = database;
    settings.quiet = true;
    // Every connection registers and signs in at once from loopback: no flood limits, and room
    // in the password queue for all of them.
    settings.registrationsPerAddress = 1 << 30;
    settings.signInAttempts = 1 << 28;
    settings.passwordQueue = 100000;
    train::TrainServer server(settings);
    // The server's threads start on its cores and keep them; the load generator's thread is
    // started later from this one, on the client cores.
    if (sched_setaffinity(0, sizeof serverSet, &serverSet) != 0) std::perror("server cores");
    if (auto started = server.Start(); !started) {
        std::fprintf(stderr, "server: %s\n", started.Error().c_str());
        return 1;
    }
    if (sched_setaffinity(0, sizeof clientSet, &clientSet) != 0) std::perror("client cores");
    cpu_set_t shared;
    CPU_AND(&shared, &serverSet, &clientSet);
    std::printf("server_load: server on %d cores, load generator on %d cores (%s), %s, Argon2id interactive, "
                "loopback TLS\n",
                CPU_COUNT(&serverSet), CPU_COUNT(&clientSet), CPU_COUNT(&shared) > 0 ? "shared" : "apart",
                database.empty() ? "SQLite WAL" : "PostgreSQL");

    // One account per connection, registered through the same API.
    Phase registering;
    registering.path = "/register";
    registering.oncePerConnection = true;
    std::string run = std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1000000);
    for (int i = 0; i < connections; ++i) {
        registering.bodies.push_back(train::DumpJson({{"account", "bench" + run + "_" + std::to_string(i)},
                                                      {"password", "bench-password"},
                                                      {"sex", i % 3},
                                                      {"birth", std::to_string(1950 + i % 50)},
                                                      {"education", i % 7}}));
        registering.authorizations.push_back("");
    }
    RunPhase("register (setup)", server.Tls().caFile, server.RestPort(), registering, 60, connections, 1);

    Phase login;
    login.path = "/login";
    for (int i = 0; i < connections; ++i) {
        login.bodies.push_back(
            train::DumpJson({{"account", "bench" + run + "_" + std::to_string(i)}, {"password", "bench-password"}}));
        login.authorizations.push_back("");
    }
    // Tokens for the next phase: one sign-in per connection, taken outside the timing.
    {
        PlainClient client(server.Tls().caFile, server.RestPort());
        for (int i = 0; i < connections; ++i) {
            train::Json answer = client.Post("/login", login.bodies[i]);
            login.authorizations[i] =
                answer.contains("access_token") ? "Bearer " + answer["access_token"].get<std::string>() : std::string();
        }
    }
    Phase create;
    create.path = "/statistic/create";
    const std::string body = RunBody(30);
    for (int i = 0; i < connections; ++i) create.bodies.push_back(body);
    create.authorizations = login.authorizations;
    std::fill(login.authorizations.begin(), login.authorizations.end(), "");

    RunPhase("login", server.Tls().caFile, server.RestPort(), login, seconds, logins, 1);
    const long created =
        RunPhase("statistic/create", server.Tls().caFile, server.RestPort(), create, seconds, 10'000'000, 1);
    // Every answered run must be stored exactly once: the users' play counts add up to it.
    long stored = 0;
    {
        PlainClient client(server.Tls().caFile, server.RestPort());
        for (const auto& authorization : create.authorizations) {
            train::Json answer = client.Post("/statistic/total", R"({"game_index": 1})", authorization);
            if (answer.is_object() && answer.contains("total") && answer["total"].is_number_integer()) {
                stored += answer["total"].get<long>();
            }
        }
    }
    std::printf("stored runs       %ld of %ld answered%s\n", stored, created,
                stored == created ? "" : "  MISMATCH (a lost request may have been stored)");
    server.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
