#!/usr/bin/env python3
"""Loopback HTTP server for the request tests. Prints its port, then serves until stdin closes.
Each line read from stdin releases one request held at /hold."""
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

released = threading.Semaphore(0)
held = []
held_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self, status, data, headers=(), length=True):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length is True:
            self.send_header("Content-Length", str(len(data)))
        elif length is not None:
            self.send_header("Content-Length", length)
        if length is not True:
            self.close_connection = True
        self.end_headers()
        self.wfile.write(data)

    def echo(self):
        size = int(self.headers.get("Content-Length", "0") or "0")
        data = self.rfile.read(size) if size > 0 else b""
        text = self.requestline.encode() + b"\r\n" + bytes(self.headers) + data
        self.body(200, text)

    def do_GET(self):
        path = self.path
        if path == "/slow":
            data = bytes(i % 251 for i in range(300000))
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("X-Twice", "first")
            self.send_header("X-Twice", "second")
            self.end_headers()
            for at in range(0, len(data), 30000):
                self.wfile.write(data[at:at + 30000])
                self.wfile.flush()
                time.sleep(0.05)
        elif path == "/nolength":
            self.body(200, b"x" * 1000, length=None)
        elif path.startswith("/length/"):
            self.body(200, b"y" * 100, length=path[len("/length/"):])
        elif path == "/longer":
            # announces fewer bytes than it sends
            self.body(200, b"z" * 500, length="10")
        elif path == "/missing":
            self.body(404, b"not here")
        elif path == "/redirect":
            self.body(302, b"", headers=[("Location", "/final"), ("X-First", "redirect")])
        elif path == "/final":
            self.body(200, b"final", headers=[("X-Final", "yes")])
        elif path.startswith("/hold"):
            released.acquire()
            self.body(200, b"held")
        else:
            self.echo()

    do_POST = echo
    do_PUT = echo
    do_post = echo


finished = threading.Event()


def feed():
    for _ in sys.stdin:
        released.release()
    for _ in range(100):
        released.release()
    finished.set()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
threading.Thread(target=feed, daemon=True).start()
threading.Thread(target=server.serve_forever, daemon=True).start()
finished.wait()
