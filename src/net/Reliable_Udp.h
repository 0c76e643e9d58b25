#pragma once
// Reliable datagrams between client sockets: a checksum and a sequence number on every packet,
// acknowledgements gathered per peer and sent about once a second, and resends every 3 seconds
// until the receiver acknowledges.
#include <cstddef>
#include <cstdint>

constexpr int32_t kRelyHeaderSize = 12;

// The payload size when the datagram went out whole, the send's negative result when it
// failed, -4 when 12 bytes or fewer went out.
int Rely_SendReliable(int32_t slot, const char* address, int port, const uint8_t* data, int32_t size);
// The payload of a datagram a socket in reliable mode read (offset and length within it), or
// false when there is nothing to deliver.
bool Rely_ReceivePacket(int32_t slot, const uint8_t* datagram, int32_t length, const char* address, int port,
                        int32_t* payloadOffset);
// False for a sequence number the peer already sent.
bool Rely_RecordReceived(int32_t slot, const char* address, int port, uint32_t sequence);
// Acknowledgements due and resends due; at the end of the frame's poll, under "SocketMutex".
void Rely_Tick();
// Forgets every peer and resend entry (runner shutdown).
void Rely_Reset();
