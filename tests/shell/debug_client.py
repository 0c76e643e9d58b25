"""An editor's side of the remote debugger on loopback, driven by the test through arguments; it
prints what it saw, one line at a time, and ends by itself. It waits for the runner as long as the
runner runs (the test closes its standard input once the runner has ended), never for a fixed time:
a slow machine makes the runner slower, not the test wrong."""
import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from peer_io import read_exactly, say, send_alone, until, wanted  # noqa: E402

MAGIC = 0xBE11C0DE
ANSWER = struct.pack("<III", 0xCAFEBABE, 0xDEADB00B, 16)


def request(command, body=b"", word=44):
    return struct.pack("<IIII", MAGIC, word, 16 + len(body), command) + body


def reply(conn):
    head = read_exactly(conn, 8)
    if len(head) < 8:
        raise EOFError("the runner closed the connection")
    magic, size = struct.unpack("<II", head)
    return head + read_exactly(conn, size - 8)


def connect(port):
    """A connection to the runner's debugger port, tried again until the runner listens."""
    while True:
        try:
            return socket.create_connection(("127.0.0.1", int(port)))
        except OSError:
            if not wanted(0.05):
                raise


def login(port):
    conn = connect(port)
    greeting = read_exactly(conn, 18)
    say("GREETING", greeting[:-1].decode())
    conn.sendall(ANSWER)
    say("CONFIRMED", len(read_exactly(conn, 12)))
    return conn


def breakpoints(entries=()):
    body = struct.pack("<I", len(entries))
    for address, enabled, condition in entries:
        body += struct.pack("<QII", address, enabled, len(condition)) + condition
    return request(9, body)


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def string(self):
        count = self.take("I")
        text = self.data[self.at:self.at + count - 1].decode("latin-1")
        self.at += count
        return text


def game_data(conn):
    """Command 2: prints each section's tag and count, and the code addresses by name."""
    conn.sendall(request(2))
    data = reply(conn)
    r = Reader(data, 8)
    say("COMMAND", r.take("I"), "SIZE_OK", struct.unpack_from("<I", data, 4)[0] == len(data))
    assert r.take("I") == 0x5645525F
    say("VER_", *r.take("II"))
    assert r.take("I") == 0x434F4445
    codes = {}
    for _ in range(r.take("I")):
        index = r.take("I")
        codes[index] = r.string()
    say("CODE", len(codes))
    assert r.take("I") == 0x4F424A5F
    addresses = {}
    objects = r.take("I")
    for _ in range(objects):
        r.take("IIIIII")
        name = r.string()
        events = []
        for event_type in range(15):
            for _ in range(r.take("I")):
                subtype, index, address = r.take("IIQ")
                addresses[r.string()] = address
                events.append(event_type)
        say("OBJ_", name, *events)
    assert r.take("I") == 0x53435254
    for _ in range(r.take("I")):
        index = r.take("I")
        if index != 0xFFFFFFFF:
            start, end = r.take("QQ")
            addresses["script"] = start
        say("SCRT", r.string())
    assert r.take("I") == 0x46554E43
    builtins = [r.string() for _ in range(r.take("I"))]
    variables = {}
    for _ in range(r.take("i")):
        ident = r.take("i")
        variables[r.string()] = ident
    say("FUNC", "show_debug_message" in builtins, len(variables) == len(set(variables.values())))
    assert r.take("I") == 0x43434F44
    for _ in range(r.take("I")):
        room = r.string()
        if r.take("I") != 0xFFFFFFFF:
            r.take("Q")
        for _ in range(r.take("I")):
            r.take("IQ")
            say("CCOD", room, r.string(), r.take("I"))
    assert r.take("I") == 0x544D4C4E
    timelines = r.take("I")
    moments = []
    for _ in range(timelines):
        moments.append(r.string())
        for _ in range(r.take("I")):
            time, index, address = r.take("IIQ")
            moments += [time, address != 0]
    say("TMLN", timelines, *moments, "END", r.at == len(data))
    return addresses


def status(conn, flags=0, token=7):
    conn.sendall(request(1, struct.pack("<Ii", token, flags)))
    return reply(conn)


def events(data):
    """The event log of a status reply: (number, text) pairs."""
    r = Reader(data, 12)
    r.take("II")  # paused, token
    rates = r.take("I")
    r.at += 4 * rates + 4  # the frame rates, then the game's rate
    r.take("IQ")  # memory
    return [(r.take("H"), r.string()) for _ in range(r.take("H"))]


def case_tables(port):
    conn = login(port)
    game_data(conn)
    conn.sendall(request(21))
    data = reply(conn)
    say("ZQDEBUG", len(data), data[:12].hex() if len(data) == 12 else data[8:12].decode("latin-1"))
    # A status request: its size word is its length, and it ends with the profile record.
    data = status(conn, flags=1)
    say("STATUS", struct.unpack_from("<I", data, 4)[0] == len(data), struct.unpack_from("<I", data, 8)[0])
    # Two requests in one send give two replies in order; one split over two sends gives one.
    conn.sendall(request(15) + request(19, struct.pack("<i", 0)))
    say("FIRST", struct.unpack_from("<I", reply(conn), 8)[0])
    second = reply(conn)
    say("SECOND", *struct.unpack_from("<II", second, 8))
    split = request(19, struct.pack("<i", 0))
    send_alone(conn, split[:14])
    conn.sendall(split[14:])
    say("SPLIT", len(reply(conn)))
    # Not served: a second word other than 44, command 5, and a length word below 16.
    # Each goes in a read of its own: bytes that do not start a request are handed on whole.
    for data in (request(19, struct.pack("<i", 0), word=45), request(5), struct.pack("<IIII", MAGIC, 44, 12, 19),
                 request(15)):
        send_alone(conn, data)
    say("NEXT", struct.unpack_from("<I", reply(conn), 8)[0])
    # A second editor is refused.
    other = connect(port)
    say("OTHER", read_exactly(other, 18 + 6)[-6:].decode())
    other.close()
    # The game waits for the breakpoint list (an empty one counts) before it runs.
    conn.sendall(breakpoints())
    conn.close()


def case_ping(port, udp):
    pings = udp_socket(int(udp))
    data = first_ping(pings)
    say("PING", len(data), *struct.unpack_from("<III", data), data[12:].decode())
    conn = login(port)
    conn.sendall(breakpoints())
    drain(pings)
    time.sleep(1.5)
    pings.settimeout(0.1)
    try:
        pings.recvfrom(100)
        say("LATE PING")
    except socket.timeout:
        say("NO MORE PINGS")
    conn.close()


def udp_socket(port):
    pings = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    pings.bind(("127.0.0.1", port))
    return pings


def first_ping(pings):
    """The first datagram, however long the runner takes to start."""
    pings.settimeout(0.05)

    def one():
        try:
            return pings.recvfrom(100)[0]
        except socket.timeout:
            return None
    return until(one)


def drain(pings):
    pings.settimeout(0.6)
    try:
        while True:
            pings.recvfrom(100)
    except socket.timeout:
        pass



INSTANCE = "<II11fIffIfIfff12I" + "IffIfff" + "ffIfIiI" + "4f4f" + "IIffffffffIffIIffI" + "IIffI"


def items(conn, entries):
    """One batch (command 19) of (item, body) pairs; the reply past the count and the first type."""
    body = struct.pack("<i", len(entries))
    for item, fields in entries:
        body += struct.pack("<i", item) + fields
    conn.sendall(request(19, body))
    return reply(conn)


def case_items(port):
    conn = login(port)
    conn.sendall(breakpoints())
    wait_room_started(conn)
    # Buffers 0 (3,000 bytes) and 1 (empty).
    data = items(conn, [(16, struct.pack("<iiIiI", 2, 0, 1000, 1, 0))])
    r = Reader(data, 12)
    r.take("III")
    for _ in range(2):
        index, size, kind, alignment, position, offset, length = r.take("IIIIIII")
        r.at += length
        say("BUFFER", index, size, offset, length)
    # Lists 0 (50 elements) and 1 (51), grids 0 (20 x 20) and 1 (30 x 30), all from start -1.
    data = items(conn, [(13, struct.pack("<I" + "IIi" * 4, 4, 0, 0, -1, 0, 1, -1, 5, 0, -1, 5, 1, -1))])
    r = Reader(data, 12)
    r.take("III")
    for _ in range(4):
        kind, index, start = r.take("III")
        if kind == 0:
            total, count = r.take("II")
            values = [r.take("Id")[1] for _ in range(count)]
            say("LIST", index, total, count, values[-1] if values else "-")
        else:
            width, height, columns = r.take("III")
            r.at += columns * height * 12
            say("GRID", index, width, height, columns)
    # The instance placed in the room has no path and no timeline record.
    data = items(conn, [(7, struct.pack("<Ii", 1, 100001))])
    r = Reader(data, 12)
    r.take("III")
    assert r.take("II") == (100001, 1)
    fields = struct.unpack_from(INSTANCE, data, r.at)
    say("INSTANCE", fields[0], fields[29], fields[-3])
    # Made-up addresses: no object, and an array without elements.
    made_up = 0x1234000000000005
    data = items(conn, [(8, struct.pack("<IQ", 1, made_up)), (12, struct.pack("<IQi", 1, made_up, 0))])
    say("MADE_UP", *struct.unpack_from("<IIIIQIIIQIII", data, 8))
    # A texture and a surface that do not exist.
    data = items(conn, [(18, struct.pack("<iiIiI", 2, 9999, 1, 9999, 0))])
    say("IMAGES", *struct.unpack_from("<Iii", data, 20))
    # The game ends once its list 2 holds 1.
    data = items(conn, [(17, struct.pack("<IIIIId", 0, 2, 0, 0, 0, 1.0))])
    say("SET", struct.unpack_from("<I", data, 20)[0])
    conn.close()


def wait_room_started(conn):
    """Waits until the room's instance 100001 is there, and with it what the create events made."""
    until(lambda: struct.unpack_from("<I", items(conn, [(7, struct.pack("<Ii", 1, 100001))]), 28)[0] == 1)


def held(conn):
    """Item 11: (code address, offset, reply) where the game is held, or None while it runs."""
    conn.sendall(request(11, struct.pack("<i", 0)))
    data = reply(conn)
    if struct.unpack_from("<I", data, 12)[0] != 1:
        return None
    return struct.unpack_from("<QI", data, 28) + (data,)


def wait_held(conn):
    return until(lambda: held(conn))


def case_breakpoint(port, first, second):
    """Breakpoints on the step event's first and second instructions with the conditions the
    test made (hexadecimal), and one inside the first's operand, which is ignored."""
    conn = login(port)
    step = game_data(conn)["step"]
    conn.sendall(breakpoints([(step, 1, bytes.fromhex(first)), (step + 4, 1, b""), (step + 8, 1, bytes.fromhex(second))]))
    address, pc, _ = wait_held(conn)
    say("HELD", address == step, pc)
    # Going away while the game is held lets it run on without breakpoints.
    conn.close()


def case_lines(port, companion, call_at, *records):
    """With the companion file: its bytes as they stand, and a step over the line at call_at of
    the step event, which calls a script, after the watch records have been evaluated there."""
    conn = login(port)
    step = game_data(conn)["step"]
    conn.sendall(request(21))
    data = reply(conn)
    with open(companion, "rb") as f:
        say("ZQDEBUG", data[8:] == f.read(), struct.unpack_from("<I", data, 4)[0] == len(data))
    conn.sendall(breakpoints([(step + int(call_at), 1, b"")]))
    address, pc, _ = wait_held(conn)
    say("HELD", address == step, pc)
    watches(conn, records)
    conn.sendall(request(6, struct.pack("<I", 1)))
    address, pc, _ = wait_held(conn)
    say("STEPPED", address == step, pc)
    conn.close()


def case_callstack(port):
    """Held at the script's first instruction: the call stack names the step event as it stood
    when it called the script."""
    conn = login(port)
    addresses = game_data(conn)
    conn.sendall(breakpoints([(addresses["script"], 1, b"")]))
    say("HELD", wait_held(conn)[0] == addresses["script"])
    conn.sendall(request(11, struct.pack("<i", 0x40)))
    r = Reader(reply(conn), 40)
    self_ref, other_ref, locals_count, self_flag, arguments, entries = r.take("IIIIII")
    assert 0xFFFFFFFF not in (self_ref, other_ref), "the test holds the game in an instance's event"
    address, pc = r.take("QI")
    say("CALLER", entries, address == addresses["step"], pc)
    conn.close()


def case_restart(port):
    """A restart while held at a breakpoint: the game runs, and holds there again afterwards."""
    conn = login(port)
    step = game_data(conn)["step"]
    conn.sendall(breakpoints([(step, 1, b"")]))
    say("HELD", wait_held(conn)[0] == step)
    conn.sendall(request(14))
    say("HELD AGAIN", wait_held(conn)[0] == step)
    say("LOGGED", b"Game restarted" in status(conn))
    conn.close()


def images(conn, surface):
    """Command 18 for one surface: its texture index, then id, width and height when it has one."""
    conn.sendall(request(18, struct.pack("<iII", 1, surface, 0)))
    data = reply(conn)
    texture = struct.unpack_from("<i", data, 16)[0]
    return (texture,) if texture == -1 else (texture,) + struct.unpack_from("<iII", data, 20)


def case_thread(port, folder):
    """While the game's input dialog is open (the dialog program notes "asked" and waits for
    "done"), the debugger's thread answers; images only the main thread reads back."""
    conn = login(port)
    conn.sendall(breakpoints())
    asked, done = os.path.join(folder, "asked"), os.path.join(folder, "done")
    until(lambda: os.path.exists(asked))
    say("THREAD IMAGES", *images(conn, 0))
    open(done, "w").close()

    def drawn():
        answer = images(conn, 0)
        return answer if answer[0] != -1 else None
    answer = until(drawn, interval=0.1)
    say("MAIN IMAGES", *answer[1:])
    conn.close()


def case_error(port):
    """A runtime error while connected holds the game with the error in the game state; resuming
    lets the report go on."""
    conn = login(port)
    conn.sendall(breakpoints())
    data = wait_held(conn)[2]
    say("HELD ON ERROR", b"boom" in data)
    time.sleep(0.3)
    say("STILL HELD", held(conn) is not None)
    conn.sendall(request(4))
    stay(conn)


def watches(conn, records):
    """Item 10 with the watch records the test made (hexadecimal); prints each answer."""
    body = struct.pack("<I", len(records)) + b"".join(bytes.fromhex(r) for r in records)
    conn.sendall(request(10, body))
    r = Reader(reply(conn), 12)
    for _ in range(r.take("I")):
        ident, kind = r.take("II")
        say("WATCH", ident, kind, r.take("d") if kind == 0 else r.string() if kind == 1 else "-")


def case_watch(port, *records):
    """Item 10 with the watch records the test made, while the game is paused."""
    conn = login(port)
    conn.sendall(breakpoints())
    wait_room_started(conn)
    conn.sendall(request(3))
    watches(conn, records)
    conn.sendall(request(4))
    conn.close()


def case_held_watch(port, offsets, stops, *records):
    """Breakpoints at the step event's instructions at the offsets (comma-separated); at each of
    the first stops where the game is held, evaluates the watch records there twice and resumes;
    then goes away and lets the game run on."""
    conn = login(port)
    step = game_data(conn)["step"]
    conn.sendall(breakpoints([(step + int(offset), 1, b"") for offset in offsets.split(",")]))
    for _ in range(int(stops)):
        say("HELD", wait_held(conn)[1])
        watches(conn, records)
        watches(conn, records)
        conn.sendall(request(4))
    conn.close()


def case_state(port, colour):
    """Item 11 with the render state and the texture and surface lists, while the game is paused."""
    conn = login(port)
    conn.sendall(breakpoints())
    wait_room_started(conn)
    conn.sendall(request(3))
    conn.sendall(request(11, struct.pack("<i", 6)))
    data = reply(conn)
    # The render state is the 38-word block whose 36th word is the draw colour the game set.
    at = next(i for i in range(12, len(data) - 156)
              if struct.unpack_from("<I", data, i)[0] == 38
              and struct.unpack_from("<I", data, i + 4 + 35 * 4)[0] & 0xFFFFFF == int(colour))
    r = Reader(data, at + 4 + 35 * 4)
    drawn, alpha, spare = r.take("IfI")
    say("RENDER", drawn & 0xFFFFFF, "%.2f" % alpha, spare)
    textures, surfaces = r.take("II")
    listed = [r.take("i") for _ in range(textures)]
    for _ in range(surfaces):
        ident, texture = r.take("ii")
        say("SURFACE", ident, texture in listed)
    say("ERROR", repr(r.string()))
    conn.sendall(request(4))
    conn.close()


def case_events(port, last):
    """Prints the events the status replies carry, in order, until one whose text begins with
    last has come."""
    conn = login(port)
    conn.sendall(breakpoints())

    def logged_last():
        logged = events(status(conn))
        for number, text in logged:
            say("EVENT", number, text)
        return any(text.startswith(last) for _, text in logged)
    until(logged_last)
    conn.close()


def case_stay(port):
    """Lets the game run and stays connected until it ends."""
    conn = login(port)
    conn.sendall(breakpoints())
    stay(conn)
    say("GONE")


def case_late(port):
    """Connects a second after it starts, then as stay: a game that does not wait has ended by then."""
    time.sleep(1.0)
    case_stay(port)


def stay(conn):
    """Reads until the game closes the connection."""
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


if __name__ == "__main__":
    globals()["case_" + sys.argv[1]](*sys.argv[2:])
