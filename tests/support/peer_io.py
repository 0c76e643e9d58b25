"""What the loopback peers of the tests share: printing what they saw, one line at a time, and
reading an exact number of bytes from a stream socket."""


def say(*words):
    print(*words, flush=True)


def read_exactly(conn, count):
    """count bytes, or fewer when the peer closed first."""
    data = bytearray()
    while len(data) < count:
        more = conn.recv(count - len(data))
        if not more:
            break
        data += more
    return bytes(data)
