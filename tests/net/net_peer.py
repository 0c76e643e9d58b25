"""Loopback peers of the socket tests, driven by the test through arguments; each prints what it
saw, one line at a time, and ends by itself. None gives the test a fixed time: the test's deadline
bounds every wait."""
import asyncio
import os
import socket
import ssl
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from peer_io import read_exactly, say, send_alone, wanted  # noqa: E402

REPLY = struct.pack("<IIII", 0xCAFEBABE, 0xDEADB00B, 16, 0)


def frame(payload):
    return struct.pack("<III", 0xDEADC0DE, 12, len(payload)) + payload


def read_to_end(conn):
    data = b""
    while True:
        more = conn.recv(4096)
        if not more:
            return data
        data += more


def framed_client(port, case):
    conn = socket.create_connection(("127.0.0.1", int(port)))
    greeting = read_exactly(conn, 18)
    if case == "refused":
        say("GOT", (greeting + read_to_end(conn)).decode("latin-1"))
        say("EOF")
        return
    say("GREETING", greeting[:17].decode())
    if case == "wrong_reply":
        conn.sendall(b"x" * 16)
        say("CLOSED", len(read_to_end(conn)))
        return
    conn.sendall(REPLY)
    confirmation = read_exactly(conn, 12)
    say("CONFIRMED", len(confirmation))
    # Two packets in one send, then one packet split after its header over two sends, each read
    # on its own.
    send_alone(conn, frame(b"abc") + frame(b"defg"))
    split = frame(b"0123456789")
    send_alone(conn, split[:15])
    conn.sendall(split[15:])
    say("SENT")
    time.sleep(1.0)


def handshake_as_client(conn):
    read_exactly(conn, 18)
    conn.sendall(REPLY)
    read_exactly(conn, 12)


def handshake_as_server(conn):
    conn.sendall(b"TQ:Studio-Connect\0")
    read_exactly(conn, 16)
    conn.sendall(struct.pack("<III", 0xDEAFBEAD, 0xF00DBEEB, 12))


def upgrade_as_client(conn):
    conn.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    head = b""
    while b"\r\n\r\n" not in head:
        more = conn.recv(1)
        if not more:
            break
        head += more


def read_ws_message(conn):
    """The payload of the next (unmasked, unfragmented) frame, or None at the end."""
    head = read_exactly(conn, 2)
    if len(head) < 2:
        return None
    length = head[1] & 0x7F
    if length == 126:
        length = struct.unpack(">H", read_exactly(conn, 2))[0]
    elif length == 127:
        length = struct.unpack(">Q", read_exactly(conn, 8))[0]
    return read_exactly(conn, length)


def read_packet(conn, kind):
    """The next packet's payload, or None at the end; raw streams come back as they arrive."""
    if kind == "raw":
        return conn.recv(1 << 20) or None
    data = read_ws_message(conn) if kind == "ws" else read_exactly(conn, 12)
    if data is None or len(data) < 12:
        return None
    magic, size, length = struct.unpack("<III", data[:12])
    if (magic, size) != (0xDEADC0DE, 12):
        return b"?"
    return data[12:] if kind == "ws" else read_exactly(conn, length)


def compress(sizes):
    """Sizes as "size" or "sizexcount" runs joined by commas."""
    runs = []
    for size in sizes:
        if runs and runs[-1][0] == size:
            runs[-1][1] += 1
        else:
            runs.append([size, 1])
    return ",".join(str(s) if n == 1 else "%dx%d" % (s, n) for s, n in runs)


def read_late(conn, kind, go):
    """Once the file `go` exists, reads packets up to the closing b"END" and says their sizes;
    packet i must be all bytes i % 256."""
    say("READY")
    while not os.path.exists(go):
        time.sleep(0.01)
    packets = []
    if kind == "raw":
        data = bytearray()
        while not data.endswith(b"END"):
            more = read_packet(conn, kind)
            if more is None:
                break
            data += more
        data = bytes(data[:-3] if data.endswith(b"END") else data)
        # The stream cut back into its runs of one byte value.
        import re
        at = 0
        while at < len(data):
            value = data[at]
            other = re.compile(b"[^" + re.escape(bytes([value])) + b"]").search(data, at)
            end = other.start() if other else len(data)
            packets.append(data[at:end])
            at = end
    else:
        while True:
            packet = read_packet(conn, kind)
            if packet is None or packet == b"END":
                break
            packets.append(packet)
    for i, packet in enumerate(packets):
        if packet != bytes([i % 256]) * len(packet):
            say("BAD", i)
            break
    say("SIZES", compress(len(p) for p in packets))


def late_client(port, kind, go):
    conn = socket.create_connection(("127.0.0.1", int(port)))
    if kind == "framed":
        handshake_as_client(conn)
    elif kind == "ws":
        upgrade_as_client(conn)
    read_late(conn, kind, go)


def late_server(kind, go):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    say("PORT", listener.getsockname()[1])
    conn, _ = listener.accept()
    if kind == "framed":
        handshake_as_server(conn)
    read_late(conn, kind, go)


def silent_client(port):
    conn = socket.create_connection(("127.0.0.1", int(port)))
    say("CONNECTED")
    while wanted(1.0):
        pass
    conn.close()


def silent_server():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    say("PORT", listener.getsockname()[1])
    conn, _ = listener.accept()
    time.sleep(3)
    conn.close()


def udp_send(port, size, source):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((source, 0))
    say("FROM", s.getsockname()[1])
    s.sendto(b"u" * int(size), ("127.0.0.1", int(port)))


def udp_recv():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    say("PORT", s.getsockname()[1])
    data, _ = s.recvfrom(65536)
    say("LEN", len(data))


def raw_upgrade(port):
    conn = socket.create_connection(("127.0.0.1", int(port)))
    conn.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nconnection: Upgrade\r\n"
                 b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    say("CLOSED", len(read_to_end(conn)))


def accept_ws_client(cert=None, cert_key=None):
    """Listens, says the port, and upgrades one client (over TLS with the certificate and key when
    given); the connection."""
    import base64
    import hashlib
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    say("PORT", listener.getsockname()[1])
    conn, _ = listener.accept()
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, cert_key)
        conn = context.wrap_socket(conn, server_side=True)
    head = b""
    while b"\r\n\r\n" not in head:
        head += conn.recv(4096)
    key = [line.split(b":", 1)[1].strip() for line in head.split(b"\r\n")
           if line.lower().startswith(b"sec-websocket-key:")][0]
    accept = base64.b64encode(hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
    conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    return conn


def ws_silent_server(cert=None, cert_key=None):
    """Upgrades one client and never reads from it again."""
    conn = accept_ws_client(cert, cert_key)
    say("UPGRADED")
    time.sleep(60)
    conn.close()


def bad_ws_server(case):
    """Upgrades one client, sends it "before", then a frame no server may send, and says the
    status of the client's close."""
    conn = accept_ws_client()
    conn.sendall(b"\x81\x06before")
    if case == "opcode":
        # Its first two payload bytes would read as status 4000.
        conn.sendall(b"\x83\x05\x0f\xa0xyz")
    else:
        mask = b"\x01\x02\x03\x04"
        conn.sendall(b"\x81\x85" + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(b"after")))
    head = read_exactly(conn, 2)
    payload = read_exactly(conn, 4 + (head[1] & 0x7F)) if len(head) == 2 else b""
    status = bytes(b ^ payload[i % 4] for i, b in enumerate(payload[4:]))
    say("CLOSE", head[0] & 0x0F if head else -1, struct.unpack(">H", status[:2])[0] if len(status) >= 2 else -1)


async def ws_round_trips(count):
    """Serves one client: sends a message, waits for it to come back, count times; says the median
    round trip in milliseconds."""
    import websockets
    done = asyncio.get_running_loop().create_future()

    async def serve(ws):
        times = []
        for _ in range(int(count)):
            start = time.perf_counter()
            await ws.send(b"ping")
            await ws.recv()
            times.append((time.perf_counter() - start) * 1000)
        say("MEDIAN", int(sorted(times)[len(times) // 2]))
        done.set_result(True)

    async with websockets.serve(serve, "127.0.0.1", 0) as server:
        say("PORT", server.sockets[0].getsockname()[1])
        await done


async def ws_client(port):
    import websockets
    async with websockets.connect("ws://127.0.0.1:%s/" % port, max_size=None) as ws:
        await ws.send("hello")
        await ws.send(b"m" * 126)
        await ws.send(b"n" * 65536)
        await ws.send([b"aa", b"bb", b"cc"])
        pong = await ws.ping(b"are you there")
        await pong
        say("PONG")
        await ws.send(b"after")
        await asyncio.sleep(1.0)


async def ws_server(cert, key):
    import websockets
    context = None
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
    done = asyncio.get_running_loop().create_future()

    async def serve(ws):
        for text in ("one", "two", "three"):
            await ws.send(text)
        await ws.send(b"z" * 10000)
        said = await ws.recv()
        say("HEARD", said if isinstance(said, str) else said.decode("latin-1"))
        await ws.close()
        done.set_result(True)

    async with websockets.serve(serve, "127.0.0.1", 0, ssl=context, max_size=None) as server:
        say("PORT", server.sockets[0].getsockname()[1])
        await done
        await asyncio.sleep(0.5)


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "ws_client":
        asyncio.run(ws_client(*args))
    elif mode == "ws_round_trips":
        asyncio.run(ws_round_trips(*args))
    elif mode == "ws_server":
        asyncio.run(ws_server(*(args + [None, None])[:2]))
    else:
        globals()[mode](*args)


main()
