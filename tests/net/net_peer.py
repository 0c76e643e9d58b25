"""Loopback peers of the socket tests, driven by the test through arguments; each prints what it
saw, one line at a time, and ends by itself."""
import asyncio
import os
import socket
import ssl
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from peer_io import read_exactly, say  # noqa: E402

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
    # Two packets in one send, then one packet split after its header over two sends with a
    # pause between.
    conn.sendall(frame(b"abc") + frame(b"defg"))
    time.sleep(0.3)
    split = frame(b"0123456789")
    conn.sendall(split[:15])
    time.sleep(0.3)
    conn.sendall(split[15:])
    say("SENT")
    time.sleep(1.0)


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
    s.settimeout(10)
    data, _ = s.recvfrom(65536)
    say("LEN", len(data))


def raw_upgrade(port):
    conn = socket.create_connection(("127.0.0.1", int(port)))
    conn.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nconnection: Upgrade\r\n"
                 b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    say("CLOSED", len(read_to_end(conn)))


async def ws_client(port):
    import websockets
    async with websockets.connect("ws://127.0.0.1:%s/" % port, max_size=None) as ws:
        await ws.send("hello")
        await ws.send(b"m" * 126)
        await ws.send(b"n" * 65536)
        await ws.send([b"aa", b"bb", b"cc"])
        pong = await ws.ping(b"are you there")
        await asyncio.wait_for(pong, 5)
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
        await asyncio.wait_for(done, 30)
        await asyncio.sleep(0.5)


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "ws_client":
        asyncio.run(ws_client(*args))
    elif mode == "ws_server":
        asyncio.run(ws_server(*(args + [None, None])[:2]))
    else:
        globals()[mode](*args)


main()
