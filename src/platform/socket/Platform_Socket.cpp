/*
 * Wraps IPv4 sockets, and an eventfd used as a wake handle, behind plain descriptors. Failing
 * system calls generally pass through Fail or Checked, which turn errno into a kSocketErr code,
 * store it for the calling thread and return -1; PlatformSocket_LastError reads it back. Addresses
 * cross the interface as dotted text in 16-byte buffers and are converted by ToAddress and
 * FromAddress. The waits are built on poll, and PlatformWake_Signal lets another thread end a
 * PlatformSocket_WaitOrWake early.
 */
#include "platform/socket/Platform_Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A success does not reset it, so the value has a meaning only after a call that failed on the
// same thread.
thread_local int32_t t_lastError = 0;

// An errno without an entry comes back unchanged, so callers can also see plain system numbers.
int32_t CodeOf(int error)
{
    switch (error) {
    case EINTR: return kSocketErrInterrupted;
    case EBADF: return kSocketErrBadHandle;
    case EACCES: return kSocketErrAccess;
    case EFAULT: return kSocketErrFault;
    case EINVAL: return kSocketErrInvalid;
    case EMFILE: return kSocketErrTooManyFiles;
    case EAGAIN: return kSocketErrWouldBlock;
    case EINPROGRESS: return kSocketErrInProgress;
    case EALREADY: return kSocketErrAlready;
    case ENOTSOCK: return kSocketErrNotSocket;
    case EDESTADDRREQ: return kSocketErrNoAddress;
    case EMSGSIZE: return kSocketErrMessageSize;
    case EPROTOTYPE: return kSocketErrProtocolType;
    case ENOPROTOOPT: return kSocketErrProtocolOption;
    case EPROTONOSUPPORT: return kSocketErrNoProtocol;
    case EOPNOTSUPP: return kSocketErrNotSupported;
    case ETIMEDOUT: return kSocketErrTimedOut;
    case ECONNREFUSED: return kSocketErrRefused;
    default: return error;
    }
}

// Must run directly after the failing call, since another library call may overwrite errno.
int Fail()
{
    t_lastError = CodeOf(errno);
    return -1;
}

int Checked(int result)
{
    return result < 0 ? Fail() : result;
}

// A peer that closes while we write must end the write, never the runner.
void IgnoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Takes dotted numbers only, no host names. inet_pton sets no errno for malformed text, so the
// code is stored by hand.
bool ToAddress(const char* address, int port, sockaddr_in* out)
{
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address, &out->sin_addr) == 1)
        return true;
    t_lastError = kSocketErrFault;
    return false;
}

void FromAddress(const sockaddr_in& in, char address[16], int* port)
{
    if (inet_ntop(AF_INET, &in.sin_addr, address, 16) == nullptr)
        address[0] = '\0';
    if (port != nullptr)
        *port = ntohs(in.sin_port);
}

int SetOption(PlatformSocket socket, int level, int name, const void* value, socklen_t size)
{
    return Checked(setsockopt(socket, level, name, value, size));
}

// 1500 milliseconds become 1 second and 500000 microseconds. The system takes a time of zero as no
// timeout at all.
int SetTimeout(PlatformSocket socket, int name, int milliseconds)
{
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return SetOption(socket, SOL_SOCKET, name, &tv, sizeof tv);
}

// A signal does not end the wait: poll is started again. Any negative time waits without limit,
// and a result of 0 means the time ran out.
int WaitFor(pollfd* fds, size_t count, int milliseconds)
{
    int result;
    do
        result = poll(fds, nfds_t(count), milliseconds < 0 ? -1 : milliseconds);
    while (result < 0 && errno == EINTR);
    return result < 0 ? Fail() : result;
}

} // namespace

int32_t PlatformSocket_LastError()
{
    return t_lastError;
}

PlatformSocket PlatformSocket_Open(bool stream)
{
    IgnoreBrokenPipes();
    const int socket = ::socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    return socket < 0 ? Fail() : socket;
}

void PlatformSocket_Close(PlatformSocket socket)
{
    if (socket >= 0)
        ::close(socket);
}

// Ends both directions but leaves the descriptor open, so PlatformSocket_Close is still needed.
void PlatformSocket_Shutdown(PlatformSocket socket)
{
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

namespace {

// The AF_INET hint limits the results to IPv4, which makes the cast to sockaddr_in valid; the
// first result is taken. No error code is stored here.
bool Resolve(const char* name, int flags, char address[16])
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    if (name == nullptr || getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    FromAddress(*reinterpret_cast<const sockaddr_in*>(found->ai_addr), address, nullptr);
    freeaddrinfo(found);
    return address[0] != '\0';
}

} // namespace

bool PlatformSocket_Resolve(const char* name, char address[16])
{
    if (Resolve(name, 0, address))
        return true;
    t_lastError = kSocketErrNoService;
    return false;
}

// AI_NUMERICHOST accepts only a written-out address, so no name service is asked. Unlike
// PlatformSocket_Resolve, a failure leaves the last error as it was.
bool PlatformSocket_ResolveNumeric(const char* name, char address[16])
{
    return Resolve(name, AI_NUMERICHOST, address);
}

int PlatformSocket_SetNoDelay(PlatformSocket socket)
{
    const int on = 1;
    return SetOption(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// For TCP, on with 0 seconds makes close drop unsent data and reset the connection; with a
// positive time, close waits up to that long for the data to go out.
int PlatformSocket_SetLinger(PlatformSocket socket, bool on, int seconds)
{
    linger value{on ? 1 : 0, seconds};
    return SetOption(socket, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

int PlatformSocket_SetNonBlocking(PlatformSocket socket, bool nonBlocking)
{
    // Read first so that only O_NONBLOCK changes and the other flags stay.
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return Fail();
    return Checked(fcntl(socket, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK)) < 0 ? -1 : 0;
}

int PlatformSocket_SetReceiveTimeout(PlatformSocket socket, int milliseconds)
{
    return SetTimeout(socket, SO_RCVTIMEO, milliseconds);
}

int PlatformSocket_SetSendTimeout(PlatformSocket socket, int milliseconds)
{
    return SetTimeout(socket, SO_SNDTIMEO, milliseconds);
}

int PlatformSocket_SetReuseAddress(PlatformSocket socket)
{
    const int on = 1;
    return SetOption(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

int PlatformSocket_SetBroadcast(PlatformSocket socket)
{
    const int on = 1;
    return SetOption(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

namespace {

// The address comes in host byte order, as the INADDR constants are, and is converted here. Port 0
// lets the system pick a free port.
int BindOn(PlatformSocket socket, uint32_t address, int port)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(uint16_t(port));
    local.sin_addr.s_addr = htonl(address);
    return Checked(bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local));
}

} // namespace

int PlatformSocket_Bind(PlatformSocket socket, int port)
{
    return BindOn(socket, INADDR_ANY, port);
}

// A socket bound to loopback can be reached only from the same machine.
int PlatformSocket_BindLoopback(PlatformSocket socket, int port)
{
    return BindOn(socket, INADDR_LOOPBACK, port);
}

int PlatformSocket_Listen(PlatformSocket socket, int backlog)
{
    return Checked(listen(socket, backlog));
}

// Returns 0 when connected at once. A non-blocking socket usually gives -1 with
// kSocketErrWouldBlock; the caller can then wait until the socket is writable and ask
// PlatformSocket_PendingError for the outcome.
int PlatformSocket_Connect(PlatformSocket socket, const char* address, int port)
{
    sockaddr_in remote;
    if (!ToAddress(address, port, &remote))
        return -1;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0)
        return 0;
    // A non-blocking connect under way is what the callers know as "would block".
    if (errno == EINPROGRESS) {
        t_lastError = kSocketErrWouldBlock;
        return -1;
    }
    return Fail();
}

PlatformSocket PlatformSocket_Accept(PlatformSocket socket, char address[16], int* port)
{
    sockaddr_in remote{};
    socklen_t size = sizeof remote;
    // On Linux the accepted socket does not inherit O_NONBLOCK from the listening one, so it
    // starts out blocking.
    const int accepted = accept4(socket, reinterpret_cast<sockaddr*>(&remote), &size, SOCK_CLOEXEC);
    if (accepted < 0)
        return Fail();
    FromAddress(remote, address, port);
    return accepted;
}

bool PlatformSocket_PeerName(PlatformSocket socket, char address[16], int* port)
{
    sockaddr_in remote{};
    socklen_t size = sizeof remote;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &size) != 0) {
        Fail();
        return false;
    }
    FromAddress(remote, address, port);
    return true;
}

// May take fewer bytes than count; the result says how many. MSG_NOSIGNAL turns a closed peer into
// an error instead of a signal.
int PlatformSocket_Send(PlatformSocket socket, const void* bytes, size_t count)
{
    return int(Checked(int(::send(socket, bytes, count, MSG_NOSIGNAL))));
}

// MSG_DONTWAIT holds for this call alone: a full send buffer gives -1 with kSocketErrWouldBlock
// even on a blocking socket.
int PlatformSocket_SendNow(PlatformSocket socket, const void* bytes, size_t count)
{
    return int(Checked(int(::send(socket, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT))));
}

int PlatformSocket_SendTo(PlatformSocket socket, const char* address, int port, const void* bytes, size_t count)
{
    sockaddr_in remote;
    if (!ToAddress(address, port, &remote))
        return -1;
    return Checked(int(::sendto(socket, bytes, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&remote),
                                sizeof remote)));
}

// On a stream socket, 0 for a non-zero count means the peer has closed its side; a non-blocking
// socket without data gives -1 with kSocketErrWouldBlock.
int PlatformSocket_Receive(PlatformSocket socket, void* bytes, size_t count)
{
    return Checked(int(::recv(socket, bytes, count, 0)));
}

// On a datagram socket each call takes one datagram, and what does not fit in count bytes is lost.
// After a failure address and port are left as they were.
int PlatformSocket_ReceiveFrom(PlatformSocket socket, void* bytes, size_t count, char address[16], int* port)
{
    sockaddr_in remote{};
    socklen_t size = sizeof remote;
    const int received = int(::recvfrom(socket, bytes, count, 0, reinterpret_cast<sockaddr*>(&remote), &size));
    if (received < 0)
        return Fail();
    FromAddress(remote, address, port);
    return received;
}

int PlatformSocket_Pending(PlatformSocket socket)
{
    int count = 0;
    return ioctl(socket, FIONREAD, &count) < 0 ? Fail() : count;
}

// Reading SO_ERROR also clears it, so a second call gives 0 unless something new has failed. The
// code is returned directly and not stored for PlatformSocket_LastError.
int32_t PlatformSocket_PendingError(PlatformSocket socket)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return CodeOf(errno);
    return error == 0 ? 0 : CodeOf(error);
}

int PlatformSocket_Wait(PlatformSocket socket, int wanted, int milliseconds)
{
    return PlatformSocket_WaitOrWake(socket, wanted, kNoPlatformSocket, milliseconds);
}

PlatformSocket PlatformWake_Open()
{
    // The counter starts at 0 and the handle is readable while it is above 0. Non-blocking mode
    // keeps a read from hanging when another waiter has already emptied it.
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return wake < 0 ? Fail() : wake;
}

// Adds 1 to the counter, which stays readable until a wait reads it, so a signal sent before the
// wait begins is not lost. A negative handle is ignored.
void PlatformWake_Signal(PlatformSocket wake)
{
    const uint64_t one = 1;
    if (wake >= 0 && ::write(wake, &one, sizeof one) < 0)
        Fail();
}

int PlatformSocket_WaitOrWake(PlatformSocket socket, int wanted, PlatformSocket wake, int milliseconds)
{
    // A negative descriptor is skipped by poll.
    pollfd fds[2] = {
        {socket, short(((wanted & kSocketReadable) ? POLLIN : 0) | ((wanted & kSocketWritable) ? POLLOUT : 0)), 0},
        {wake, POLLIN, 0},
    };
    const int result = WaitFor(fds, 2, milliseconds);
    if (result <= 0)
        return result;
    int ready = 0;
    const short revents = fds[0].revents;
    // poll reports errors unasked, so kSocketFailed is not masked with wanted.
    if (revents & (POLLERR | POLLNVAL))
        ready |= kSocketFailed;
    // A hang-up counts as readable because the next receive returns at once, with the remaining
    // data or the end of the stream.
    if (revents & (POLLIN | POLLHUP))
        ready |= kSocketReadable & wanted;
    if (revents & POLLOUT)
        ready |= kSocketWritable & wanted;
    if (fds[1].revents & POLLIN) {
        // The read sets the counter back to 0: three signals before it give one wake. Without it
        // the next wait would return at once.
        uint64_t count;
        if (::read(wake, &count, sizeof count) < 0)
            Fail();
        ready |= kSocketWoken;
    }
    return ready;
}

// Fills ready for every handle, with 0 throughout after a timeout or a failure. An error on a
// handle counts as ready, so the caller's next receive can report it.
int PlatformSocket_WaitReadable(const PlatformSocket* handles, size_t count, uint8_t* ready, int milliseconds)
{
    std::vector<pollfd> fds(count);
    for (size_t i = 0; i < count; ++i)
        fds[i] = {handles[i], POLLIN, 0};
    const int result = WaitFor(fds.data(), count, milliseconds);
    for (size_t i = 0; i < count; ++i)
        ready[i] = result > 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return result;
}
