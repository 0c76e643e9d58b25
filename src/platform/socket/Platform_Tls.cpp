/*
 * Runs a TLS client session over a socket that stays the caller's. Connect builds a context and a
 * session object, sets the trust and host-name checks and only then does the handshake; the other
 * calls work on the session it returns, until Close frees both objects. OpenSSL queues its errors
 * per thread and SSL_get_error looks at that queue too, so a reason is read first and the queue
 * emptied after.
 */
#include "platform/socket/Platform_Tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

struct PlatformTls
{
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
};

namespace {

// Takes the oldest queued error and drops the rest, so they are not mistaken for a later call's.
// With an empty queue the text is the step alone, such as "handshake".
std::string LibraryError(const char* step)
{
    std::string text = step;
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

} // namespace

PlatformTls* PlatformTls_Connect(PlatformSocket socket, const char* host, std::string* error)
{
    auto* session = new PlatformTls;
    session->context = SSL_CTX_new(TLS_client_method());
    // The text is built before the close, because closing empties the error queue. Close copes
    // with a session that is only half built.
    const auto fail = [&](const char* step) {
        *error = LibraryError(step);
        PlatformTls_Close(session);
        return nullptr;
    };
    if (session->context == nullptr)
        return fail("SSL_CTX_new");
    SSL_CTX_set_verify(session->context, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(session->context) != 1)
        return fail("trust store");
    session->ssl = SSL_new(session->context);
    if (session->ssl == nullptr || SSL_set_fd(session->ssl, socket) != 1)
        return fail("SSL_new");
    // The name the certificate must carry, and the name the server picks its certificate by.
    SSL_set_hostflags(session->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(session->ssl, host) != 1 || SSL_set_tlsext_host_name(session->ssl, host) != 1)
        return fail("host name");
    if (SSL_connect(session->ssl) != 1) {
        // With SSL_VERIFY_PEER a refused certificate makes the handshake itself fail; the verify
        // result then names the cause.
        const long verify = SSL_get_verify_result(session->ssl);
        if (verify != X509_V_OK) {
            *error = std::string("certificate: ") + X509_verify_cert_error_string(verify);
            ERR_clear_error();
            PlatformTls_Close(session);
            return nullptr;
        }
        return fail("handshake");
    }
    return session;
}

int PlatformTls_Read(PlatformTls* session, void* bytes, size_t count, bool* timedOut)
{
    *timedOut = false;
    size_t read = 0;
    if (SSL_read_ex(session->ssl, bytes, count, &read) == 1)
        return int(read);
    // ZERO_RETURN is the peer's orderly close. A stream cut off without one gives -1 with
    // `timedOut` false.
    const int reason = SSL_get_error(session->ssl, 0);
    ERR_clear_error();
    if (reason == SSL_ERROR_ZERO_RETURN)
        return 0;
    if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
        *timedOut = true;
        return -1;
    }
    return -1;
}

bool PlatformTls_HasPending(PlatformTls* session)
{
    // Polling the socket does not show these bytes, since OpenSSL has already taken them off it.
    return SSL_pending(session->ssl) > 0;
}

bool PlatformTls_Write(PlatformTls* session, const void* bytes, size_t count)
{
    size_t written = 0;
    if (count == 0)
        return true;
    // Comparing with `count` keeps a shorter write from passing as success.
    const bool ok = SSL_write_ex(session->ssl, bytes, count, &written) == 1 && written == count;
    ERR_clear_error();
    return ok;
}

int PlatformTls_WriteNow(PlatformTls* session, const void* bytes, size_t count, bool* waitsForRead)
{
    *waitsForRead = false;
    // Each record that goes out counts, so a large write is not held to go whole.
    SSL_set_mode(session->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    size_t written = 0;
    // May be less than `count`: of 40000 bytes, 16384 come back when only a first full record went
    // out.
    if (SSL_write_ex(session->ssl, bytes, count, &written) == 1)
        return int(written);
    const int reason = SSL_get_error(session->ssl, 0);
    ERR_clear_error();
    *waitsForRead = reason == SSL_ERROR_WANT_READ;
    return reason == SSL_ERROR_WANT_WRITE || reason == SSL_ERROR_WANT_READ ? 0 : -1;
}

void PlatformTls_Close(PlatformTls* session)
{
    if (session == nullptr)
        return;
    if (session->ssl != nullptr) {
        // Sends the close notice without waiting for the server's answer.
        SSL_shutdown(session->ssl);
        SSL_free(session->ssl);
    }
    if (session->context != nullptr)
        SSL_CTX_free(session->context);
    ERR_clear_error();
    delete session;
}
