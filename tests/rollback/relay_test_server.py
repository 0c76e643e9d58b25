#!/usr/bin/env python3
"""A relay server for the rollback tests, on the loopback interface.

usage: relay_test_server.py RELAY_VALUE JOIN_A JOIN_B TOKEN [reject]

Prints its port, then waits for one join request. It checks the request against the layout it
builds itself (magic, version 1.3.0, type 1, id 0, the three values, the token's 16 bytes) and
prints "join <length> <same|different>". It then sends a connection-rejected answer from a second
socket (which the client must ignore), acknowledges the request and answers with response-info:
two players, the client being player index 1; with "reject", it refuses the client instead
(connection-rejected, reason 2). A start-game request is printed as "start <mask>", acknowledged
and answered with start-game for that mask. Answers are repeated while requests keep coming, for
as long as the test wants the server.
"""
import os
import socket
import struct
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from peer_io import wanted  # noqa: E402

relay_value, join_a, join_b = (int(v) for v in sys.argv[1:4])
token = uuid.UUID(sys.argv[4]).bytes
reject = sys.argv[5:] == ["reject"]
expected = b"wqzrelay" + bytes([1, 3, 0, 1]) + struct.pack("<IIII", 0, relay_value, join_a, join_b) + token

server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind(("127.0.0.1", 0))
stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
stranger.bind(("127.0.0.1", 0))
print(server.getsockname()[1], flush=True)

def header(kind, message_id):
    return b"wqzrelay" + bytes([1, 3, 0, kind]) + struct.pack("<I", message_id)

server.settimeout(0.2)
reported = False
while wanted():
    try:
        data, client = server.recvfrom(2048)
    except socket.timeout:
        continue
    if data[:8] != b"wqzrelay":
        continue
    if data[11] == 7:
        message_id, mask = struct.unpack("<II", data[12:20])
        print("start %d" % mask, flush=True)
        server.sendto(header(6, 0) + struct.pack("<I", message_id), client)
        server.sendto(header(8, 2) + struct.pack("<I", mask), client)
        continue
    if data[11] != 1:
        continue
    if not reported:
        print("join %d %s" % (len(data), "same" if data == expected else "different"), flush=True)
        reported = True
    message_id = struct.unpack("<I", data[12:16])[0]
    server.sendto(header(6, 0) + struct.pack("<I", message_id), client)
    if reject:
        server.sendto(header(2, 1) + bytes([2]), client)
    else:
        stranger.sendto(header(2, 7) + bytes([2]), client)
        server.sendto(header(3, 1) + bytes([2, 1]), client)
