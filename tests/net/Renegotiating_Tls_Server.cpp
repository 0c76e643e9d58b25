/*
 * Plays one WebSocket session over TLS on a thread of its own, started by the constructor and
 * joined by the destructor. Serve takes a single client through accept, handshake, upgrade and
 * renegotiation request, then sleeps on m_changed until GoOn or the destructor wakes it, and at
 * last reads one message. Finish stores either that message or the name of the step that failed,
 * and Outcome hands it to the test's thread. m_lock guards the two wake flags and the outcome; the
 * connection and the hello flag are atomics, and the port is fixed before the thread starts.
 */
#include "Renegotiating_Tls_Server.h"

#include "support/Deadline.h"

#include "net/Network_Server.h"
#include "net/WebSocket_Frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// True only when poll reports the descriptor: a timeout gives 0 and an error -1, and both count as
// not readable. Nothing is read, so the bytes stay on the socket.
bool WaitReadable(int fd, std::chrono::seconds deadline)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, int(std::chrono::milliseconds(deadline).count())) == 1;
}

} // namespace

RenegotiatingTlsServer::RenegotiatingTlsServer(std::string certificate, std::string key)
    : m_certificate(std::move(certificate)), m_key(std::move(key))
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zeroed address asks for port 0, so the kernel picks a free port and getsockname reads it
    // back. If any of the three calls fails, m_port stays 0 and Serve ends with "no client".
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(m_listener, 1) == 0 &&
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        m_port = ntohs(address.sin_port);
    // Started last, so that the thread sees the final m_port without taking the lock.
    m_thread = std::thread([this] { Serve(); });
}

RenegotiatingTlsServer::~RenegotiatingTlsServer()
{
    {
        // The flag changes under the lock, so Serve cannot check it, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    // Ends a read the client never answers.
    shutdown(m_connection, SHUT_RDWR);
    shutdown(m_listener, SHUT_RDWR);
    // The listener is closed only after the join, since the thread may still be using its
    // descriptor.
    m_thread.join();
    close(m_listener);
}

// May come before Serve reaches its wait: the flag stays set and the wait's condition is checked
// before sleeping.
void RenegotiatingTlsServer::GoOn()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_goOn = true;
    }
    m_changed.notify_all();
}

// Empty until Finish has run, so a test can poll it for the end of the session.
std::string RenegotiatingTlsServer::Outcome()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_outcome;
}

void RenegotiatingTlsServer::Finish(std::string outcome)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_outcome = std::move(outcome);
}

void RenegotiatingTlsServer::Serve()
{
    const std::chrono::seconds deadline = DeadlineOfWaits();
    if (m_port == 0 || !WaitReadable(m_listener, deadline))
        return Finish("no client");
    const int connection = accept(m_listener, nullptr, nullptr);
    m_connection = connection;
    const timeval limit{deadline.count(), 0};
    // The socket blocks, so these limits are what ends an SSL read or write when the client goes
    // quiet.
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    // TLS 1.3 has no renegotiation, so the session must not be negotiated above 1.2.
    SSL_CTX_set_max_proto_version(context.get(), TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(context.get(), m_certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), m_key.c_str(), SSL_FILETYPE_PEM) != 1)
        return Finish("certificate");
    const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
    SSL_set_fd(ssl.get(), connection);
    if (SSL_accept(ssl.get()) != 1)
        return Finish("handshake");

    std::string request;
    char chunk[4096];
    int read = 0;
    while (request.find("\r\n\r\n") == std::string::npos && (read = SSL_read(ssl.get(), chunk, sizeof chunk)) > 0)
        request.append(chunk, size_t(read));
    const std::string name = "Sec-WebSocket-Key: ";
    const size_t at = request.find(name);
    if (at == std::string::npos)
        return Finish("upgrade request");
    // The value runs from the end of the name, 19 characters long, to the end of its line. With
    // the name at 40 and the line end at 83, the length is 83 - 40 - 19 = 24.
    const std::string key = request.substr(at + name.size(), request.find("\r\n", at) - at - name.size());
    const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: " + WsUpgrade_AcceptValue(key) + "\r\n\r\n";
    if (SSL_write(ssl.get(), answer.data(), int(answer.size())) != int(answer.size()))
        return Finish("upgrade answer");

    // The request goes out at once; the client's hello is read by the next read.
    if (SSL_renegotiate(ssl.get()) != 1 || SSL_do_handshake(ssl.get()) != 1)
        return Finish("renegotiation request");
    if (!WaitReadable(connection, deadline))
        return Finish("no hello");
    // Set only after poll has seen bytes, and before any read takes them, so the test can rely on
    // the renegotiation being half done.
    m_helloWaiting = true;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The wait gives false when the deadline passes without either flag. That case and a stop
        // both return without an outcome.
        if (!m_changed.wait_for(lock, deadline, [this] { return m_goOn || m_stop; }) || m_stop)
            return;
    }

    std::vector<uint8_t> bytes;
    WsFrameHeader header;
    // The first read here also takes in the waiting hello and carries the renegotiation on before
    // it yields message bytes.
    while (WsFrame_ParseHeader(bytes.data(), bytes.size(), &header) != WsParse::Frame) {
        if ((read = SSL_read(ssl.get(), chunk, sizeof chunk)) <= 0)
            return Finish("no message");
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
    // Taken after the loop because each insert may move the vector's storage.
    uint8_t* payload = bytes.data() + header.headerSize;
    // Clients mask their frames by XOR with a four-byte key, so applying the mask again in place
    // restores the text.
    WsFrame_Mask(payload, size_t(header.payloadLength), header.mask);
    Finish(std::string(reinterpret_cast<const char*>(payload), size_t(header.payloadLength)));
}
