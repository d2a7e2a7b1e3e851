#pragma once

#include "ApiContext.h"
#include "PlayEndpoints.h"

#include <utility> // Asio's coroutine headers use std::exchange without including it
#include <boost/beast/http.hpp>

namespace train {

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

/// Maps one HTTP request to its response; no sockets, no I/O beyond the context's storage and
/// catalogue, so tests can call it directly. Never throws.
///
/// POST /<endpoint> with a JSON object body → 200 with a JSON object (failures carry
/// "errcode" > 0 and a localised "msg"). GET /files/<name> → the catalogue file. An unknown
/// path → 404 with an error envelope. Thread-safe.
HttpResponse HandleRequest(const HttpRequest& request, ApiContext& context);

/// A request handled as far as it goes without waiting for storage: its response, or a run to
/// store first (TrainStore::SubmitRun), whose outcome FinishRequest turns into the response.
struct RequestStep {
    std::optional<HttpResponse> response;
    std::optional<PreparedRun> run;
    unsigned version = 11;
    bool keepAlive = true;
    /// The answer says "too many, wait": the connection holds it back for a moment
    /// (SessionShared::throttledAnswerDelay), so a client sending in a loop is slowed down
    /// instead of served at full speed.
    bool throttled = false;
};

/// HandleRequest in two steps, for callers that must not block while a run is committed.
/// Never throws.
/// `clientAddress` is the peer's address, for the limits of requests without a sign-in.
RequestStep BeginRequest(const HttpRequest& request, ApiContext& context, std::string_view clientAddress = {});
HttpResponse FinishRequest(const RequestStep& step, const TrainStore::RunOutcome& outcome);

/// The answer to a request whose body passed the size limit (the body was not read).
HttpResponse BodyTooLargeResponse(const http::request_header<>& header);
/// The answer to a password request that finds the password pool's queue full.
HttpResponse BusyResponse(const HttpRequest& request);
/// The answer to bytes that are not an HTTP request (400) or whose header is too large (431);
/// the connection closes after it.
HttpResponse MalformedRequestResponse(http::status status);

/// Whether a request hashes or checks a password ("register", "login", "account/reset-password"):
/// those run on a pool of their own with a bounded queue, so a flood of them cannot hold up
/// the other requests.
bool RequestHashesPassword(const HttpRequest& request);

/// Path → whether the endpoint needs a signed-in user; nothing for an unknown path.
std::optional<bool> EndpointNeedsSignIn(std::string_view path);

/// Whether a request may be handled on the socket thread that read it (BeginRequest and
/// FinishRequest): it only computes, reads a little and stores runs through the run writer.
/// The others (password hashing, other writes) go to the request pool, and so does every
/// request when the database is across the network.
bool RequestRunsOnSocketThread(const HttpRequest& request, const ApiContext& context);

} // namespace train
