#pragma once
// BSD sockets behind the calls the network layer makes: IPv4 only, errors reported as the
// Windows socket codes the network layer's messages are written for, sends that never raise
// SIGPIPE, and readiness through poll rather than select, so no handle limit of FD_SETSIZE.
#include <cstddef>
#include <cstdint>

using PlatformSocket = int;
constexpr PlatformSocket kNoPlatformSocket = -1;

// Error codes of PlatformSocket_LastError (the other codes of the system pass through as the
// system's own numbers, which the network layer has no text for).
enum : int32_t {
    kSocketErrInterrupted = 10004,
    kSocketErrBadHandle = 10009,
    kSocketErrAccess = 10013,
    kSocketErrFault = 10014,
    kSocketErrInvalid = 10022,
    kSocketErrTooManyFiles = 10024,
    kSocketErrWouldBlock = 10035,
    kSocketErrInProgress = 10036,
    kSocketErrAlready = 10037,
    kSocketErrNotSocket = 10038,
    kSocketErrNoAddress = 10039,
    kSocketErrMessageSize = 10040,
    kSocketErrProtocolType = 10041,
    kSocketErrProtocolOption = 10042,
    kSocketErrNoProtocol = 10043,
    kSocketErrNotSupported = 10045,
    kSocketErrTimedOut = 10060,
    kSocketErrRefused = 10061,
    kSocketErrNoService = 10108,
};

// The last failure of a call of this seam on this thread.
int32_t PlatformSocket_LastError();

// A stream (TCP) or datagram (UDP) socket; kNoPlatformSocket on failure.
PlatformSocket PlatformSocket_Open(bool stream);
void PlatformSocket_Close(PlatformSocket socket);
// Ends both directions of a connection, left open: a call another thread is waiting in on it
// returns at once.
void PlatformSocket_Shutdown(PlatformSocket socket);

// The first IPv4 address of a name as dotted-decimal text (16 bytes with the zero); false when
// the name cannot be resolved.
bool PlatformSocket_Resolve(const char* name, char address[16]);
// The same for a name written in numbers, which asks no name server; false for any other name.
bool PlatformSocket_ResolveNumeric(const char* name, char address[16]);

// Options; each returns 0, or -1 with the last error set.
int PlatformSocket_SetNoDelay(PlatformSocket socket);
int PlatformSocket_SetLinger(PlatformSocket socket, bool on, int seconds);
int PlatformSocket_SetNonBlocking(PlatformSocket socket, bool nonBlocking);
int PlatformSocket_SetReceiveTimeout(PlatformSocket socket, int milliseconds);
int PlatformSocket_SetSendTimeout(PlatformSocket socket, int milliseconds);
int PlatformSocket_SetReuseAddress(PlatformSocket socket);
int PlatformSocket_SetBroadcast(PlatformSocket socket);

// To the port on every local address.
int PlatformSocket_Bind(PlatformSocket socket, int port);
// Binds to the loopback address only: nothing outside this machine can reach the socket.
int PlatformSocket_BindLoopback(PlatformSocket socket, int port);
int PlatformSocket_Listen(PlatformSocket socket, int backlog);
// 0 when connected; -1 otherwise, with kSocketErrWouldBlock while a non-blocking connect runs on.
int PlatformSocket_Connect(PlatformSocket socket, const char* address, int port);
// An accepted connection, with the peer's address and port; kNoPlatformSocket on failure.
PlatformSocket PlatformSocket_Accept(PlatformSocket socket, char address[16], int* port);
// The peer of a connected socket; false when there is none.
bool PlatformSocket_PeerName(PlatformSocket socket, char address[16], int* port);

// Bytes sent or received, or -1 with the last error set; a receive of 0 is the end of the stream.
int PlatformSocket_Send(PlatformSocket socket, const void* bytes, size_t count);
// As PlatformSocket_Send, but never waits, even on a blocking socket: kSocketErrWouldBlock when
// the socket takes nothing now.
int PlatformSocket_SendNow(PlatformSocket socket, const void* bytes, size_t count);
int PlatformSocket_SendTo(PlatformSocket socket, const char* address, int port, const void* bytes, size_t count);
int PlatformSocket_Receive(PlatformSocket socket, void* bytes, size_t count);
int PlatformSocket_ReceiveFrom(PlatformSocket socket, void* bytes, size_t count, char address[16], int* port);
// Bytes waiting to be read (the next datagram's size, for a datagram socket); -1 on failure.
int PlatformSocket_Pending(PlatformSocket socket);
// The error a non-blocking connect ended with; 0 for none.
int32_t PlatformSocket_PendingError(PlatformSocket socket);

// Readiness of one socket within the wait (milliseconds, negative for no limit).
enum : int {
    kSocketReadable = 1,
    kSocketWritable = 2,
    kSocketFailed = 4,
};
// A mask of the readiness asked for (or kSocketFailed) that came; 0 when the wait ran out, -1
// when the wait itself failed.
int PlatformSocket_Wait(PlatformSocket socket, int wanted, int milliseconds);
// A wake: a descriptor that another thread signals to end a wait at once. Closed with
// PlatformSocket_Close; kNoPlatformSocket when none could be made.
PlatformSocket PlatformWake_Open();
void PlatformWake_Signal(PlatformSocket wake);
enum : int {
    kSocketWoken = 8,
};
// As PlatformSocket_Wait, and kSocketWoken in the mask when the wake was signalled (which clears
// it); a wake of kNoPlatformSocket is never signalled.
int PlatformSocket_WaitOrWake(PlatformSocket socket, int wanted, PlatformSocket wake, int milliseconds);
// Every handle at once: ready[i] is set when handle i can be read (or has closed or failed).
// Returns how many are ready, or -1 when the wait failed.
int PlatformSocket_WaitReadable(const PlatformSocket* handles, size_t count, uint8_t* ready, int milliseconds);
