#pragma once
// TLS client sessions over a connected stream socket, with OpenSSL: the server's certificate is
// checked against the system's trust store (SSL_CERT_FILE and SSL_CERT_DIR add to it) and against
// the host name. One thread uses a session at a time.
#include "platform/socket/Platform_Socket.h"

#include <cstddef>
#include <string>

struct PlatformTls;

// Runs the handshake on the socket (left open on failure: its owner closes it); null with the
// library's text on failure.
PlatformTls* PlatformTls_Connect(PlatformSocket socket, const char* host, std::string* error);
// Bytes read (waiting for at least one), 0 at the end of the stream, -1 on failure or when the
// socket's receive time-out ran out (then `timedOut` is set).
int PlatformTls_Read(PlatformTls* session, void* bytes, size_t count, bool* timedOut);
// Whether bytes already decrypted wait to be read.
bool PlatformTls_HasPending(PlatformTls* session);
// Writes all the bytes; false on failure.
bool PlatformTls_Write(PlatformTls* session, const void* bytes, size_t count);
// Writes what the session takes now, without waiting, on a non-blocking socket: the bytes
// taken, 0 when none now, -1 on failure. After a 0 the same bytes are offered again, once the
// socket has room or, when `waitsForRead` is set, once the server's bytes came (the session
// must read before it can write, as in a renegotiation).
int PlatformTls_WriteNow(PlatformTls* session, const void* bytes, size_t count, bool* waitsForRead);
// Ends the session (the socket stays open).
void PlatformTls_Close(PlatformTls* session);
