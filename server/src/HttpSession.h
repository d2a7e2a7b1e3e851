#pragma once

#include "SessionShared.h"

namespace train {

/// One HTTPS connection of the REST port: TLS handshake, then keep-alive requests, each read
/// with a timeout and the body limit, handled by HandleRequest on the request pool. The
/// coroutine owns the stream, so the session lives exactly as long as its work.
class HttpSession {
public:
    static net::awaitable<void> Run(TlsStream stream, SessionShared& shared);
};

} // namespace train
