"""What the loopback peers of the tests share: printing what they saw, one line at a time, reading
an exact number of bytes from a stream socket, sending bytes the other side reads on their own, and
knowing whether the test still wants them."""
import fcntl
import os
import select
import struct
import termios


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


def unread_by_other_side(conn):
    """How many bytes sent on conn the other side has not read: those its end has not taken in yet
    (this end's send queue, until the other end acknowledges them), then those waiting there
    unread (its receive queue, as the kernel's table of TCP connections says)."""
    unacknowledged = struct.unpack("i", fcntl.ioctl(conn.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0]
    if unacknowledged:
        return unacknowledged
    other_end, this_end = ":%04X" % conn.getpeername()[1], ":%04X" % conn.getsockname()[1]
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as rows:
            for row in rows.readlines()[1:]:
                fields = row.split()
                if fields[1].endswith(other_end) and fields[2].endswith(this_end):
                    return int(fields[4].split(":")[1], 16)
    return 0


def send_alone(conn, data):
    """Sends data and waits until the other side has read it, so that it comes in a read of its
    own however slow that side is, rather than joined with what is sent next."""
    conn.sendall(data)
    until(lambda: unread_by_other_side(conn) == 0, interval=0.01)


def wanted(wait=0.0):
    """Whether the test still wants this peer, after waiting up to wait seconds for it to say
    otherwise: it closes the peer's standard input once it no longer does (the runner the peer
    talks to has ended, or the test has)."""
    readable, _, _ = select.select([0], [], [], wait)
    return not readable or os.read(0, 1) != b""


def until(condition, interval=0.05):
    """condition's first true answer, asked again every interval seconds while the test wants
    this peer; however slow the other side, the test's deadline is the only bound."""
    while True:
        answer = condition()
        if answer:
            return answer
        if not wanted(interval):
            raise TimeoutError("the test no longer wants this peer")
