#include "support/TestTlsServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testnet {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

// [SECTION] certificates

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

Key MakeKey() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) throw std::runtime_error("key generation failed");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("bad certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa, long serial) {
    Cert cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isCa) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256())) throw std::runtime_error("signing failed");
    return cert;
}

std::string ToPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

} // namespace

// [SECTION] server

struct TestTlsServer::Impl {
    net::io_context ioc;
    ssl::context tls{ssl::context::tls_server};
    tcp::acceptor acceptor{ioc};
    std::filesystem::path dir, caFile;
    int port = 0;
    std::thread acceptThread;

    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<std::thread> connections;
    std::vector<int> sockets;
    std::map<std::string, std::vector<std::uint8_t>> files;

    // Keeps the socket listed for shutdown at stop while it is open; declared after the stream, so
    // it unlists the descriptor before the stream closes it (a closed number may be reused).
    struct Listed {
        Impl* impl;
        int fd;
        Listed(Impl* i, int f) : impl(i), fd(f) {
            std::lock_guard lock(impl->mutex);
            if (impl->stopping) ::shutdown(fd, SHUT_RDWR);
            else impl->sockets.push_back(fd);
        }
        ~Listed() {
            std::lock_guard lock(impl->mutex);
            std::erase(impl->sockets, fd);
        }
    };

    void Serve(tcp::socket socket) {
        int fd = socket.native_handle();
        beast::ssl_stream<tcp::socket> stream(std::move(socket), tls);
        Listed listed(this, fd);
        beast::error_code ec;
        stream.handshake(ssl::stream_base::server, ec);
        if (ec) return;
        beast::flat_buffer buffer;
        http::request<http::string_body> req;
        http::read(stream, buffer, req, ec);
        if (ec) return;
        std::string target(req.target());
        if (websocket::is_upgrade(req) && target == "/ws") return Echo(stream, req);

        http::response<http::string_body> res;
        res.version(req.version());
        res.keep_alive(false);
        res.set(http::field::content_type, "application/json");
        if (target == "/echo") {
            nlohmann::json headers = nlohmann::json::object();
            for (const auto& field : req) {
                std::string name(field.name_string());
                for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                headers[name] = std::string(field.value());
            }
            nlohmann::json echo{
                {"method", std::string(req.method_string())}, {"body", req.body()}, {"headers", headers}};
            res.result(http::status::ok);
            res.body() = echo.dump();
        } else if (target.rfind("/status/", 0) == 0) {
            int status = std::stoi(target.substr(8));
            res.result(static_cast<unsigned>(status));
            res.body() = "{\"msg\":\"status " + std::to_string(status) + "\"}";
        } else if (target == "/slow") {
            std::unique_lock lock(mutex);
            stopped.wait_for(lock, std::chrono::seconds(20), [this] { return stopping; });
            res.result(http::status::ok);
            res.body() = "{}";
        } else if (target.rfind("/redirect/", 0) == 0) {
            res.result(http::status::found);
            res.set(http::field::location, target.substr(10));
            res.body() = "{}";
        } else if (target.rfind("/files/", 0) == 0) {
            std::lock_guard lock(mutex);
            auto it = files.find(target.substr(7));
            if (it == files.end()) {
                res.result(http::status::not_found);
                res.body() = "{\"msg\":\"no such file\"}";
            } else {
                res.result(http::status::ok);
                res.set(http::field::content_type, "application/octet-stream");
                res.body().assign(it->second.begin(), it->second.end());
            }
        } else {
            res.result(http::status::not_found);
        }
        res.prepare_payload();
        http::write(stream, res, ec);
        stream.shutdown(ec);
    }

    void Echo(beast::ssl_stream<tcp::socket>& stream, const http::request<http::string_body>& req) {
        websocket::stream<beast::ssl_stream<tcp::socket>&> ws(stream);
        beast::error_code ec;
        ws.accept(req, ec);
        if (ec) return;
        for (;;) {
            beast::flat_buffer buffer;
            ws.read(buffer, ec);
            if (ec) return;
            std::string data = beast::buffers_to_string(buffer.data());
            if (ws.got_text() && data == "close-me") {
                ws.close(websocket::close_reason(static_cast<websocket::close_code>(4000), "bye"), ec);
                // Drain until the client's close answer arrives.
                while (!ec) {
                    beast::flat_buffer rest;
                    ws.read(rest, ec);
                }
                return;
            }
            ws.binary(!ws.got_text());
            ws.write(net::buffer(data), ec);
            if (ec) return;
        }
    }

    void Accept() {
        for (;;) {
            tcp::socket socket(ioc);
            beast::error_code ec;
            acceptor.accept(socket, ec);
            std::lock_guard lock(mutex);
            if (stopping) return;
            if (ec) continue;
            connections.emplace_back([this, s = std::move(socket)]() mutable { Serve(std::move(s)); });
        }
    }
};

TestTlsServer::TestTlsServer() : impl_(std::make_unique<Impl>()) {
    Key caKey = MakeKey(), leafKey = MakeKey();
    Cert ca = MakeCert(caKey.get(), "Test CA", nullptr, nullptr, true, 1);
    Cert leaf = MakeCert(leafKey.get(), "127.0.0.1", ca.get(), caKey.get(), false, 2);

    char dirTemplate[] = "/tmp/tls-test-XXXXXX";
    impl_->dir = ::mkdtemp(dirTemplate);
    impl_->caFile = impl_->dir / "ca.pem";
    std::ofstream(impl_->caFile) << ToPem(ca.get());

    SSL_CTX* ctx = impl_->tls.native_handle();
    SSL_CTX_use_certificate(ctx, leaf.get());
    SSL_CTX_use_PrivateKey(ctx, leafKey.get());

    tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->acceptThread = std::thread([this] { impl_->Accept(); });
}

TestTlsServer::~TestTlsServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        for (int fd : impl_->sockets) ::shutdown(fd, SHUT_RDWR);
    }
    impl_->stopped.notify_all();
    // Wake the blocking accept with one last connection.
    {
        net::io_context ioc;
        tcp::socket poke(ioc);
        beast::error_code ec;
        poke.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(impl_->port)), ec);
    }
    impl_->acceptThread.join();
    for (auto& t : impl_->connections) t.join();
    std::error_code ec;
    std::filesystem::remove_all(impl_->dir, ec);
}

int TestTlsServer::Port() const { return impl_->port; }
std::string TestTlsServer::HttpsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(impl_->port) + path;
}
std::string TestTlsServer::WssUrl(const std::string& path) const {
    return "wss://127.0.0.1:" + std::to_string(impl_->port) + path;
}
const std::filesystem::path& TestTlsServer::CaFile() const { return impl_->caFile; }

void TestTlsServer::SetFile(const std::string& name, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->files[name] = std::move(bytes);
}

int TestTlsServer::ClosedPort() {
    net::io_context ioc;
    tcp::acceptor probe(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    int port = probe.local_endpoint().port();
    probe.close();
    return port;
}

} // namespace testnet
