// Builds the engine tests' local HTTPS server into this executable.
#include "engine/net/TestTlsServer.cpp"
