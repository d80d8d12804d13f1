#!/usr/bin/env python3
"""A local HTTP(S) server for the HTTP tests, on 127.0.0.1 only.

    http_test_server.py [--cert CERT --key KEY]

Binds a free port, prints it on the first line of standard output and
serves until standard input closes (the test ends it that way, or with a
signal). Routes:
    /echo            the request as JSON: method, headers, body (base64)
    /text            "hello from the server"
    /r301 /r302 /r307  a redirect chain ending at /text
    /missing         404 with the body "no such thing"
    /big?n=N         N bytes (byte i = i * 7 % 251 + 1), chunked, in 64 KiB pieces
    /gzip            a gzip-encoded text
    /stall           accepts, reads the request and never answers
    /endless         a chunked body that never ends
    /hugeheader      a header line of 2 MiB
    /file?name=F     the bytes of the file F in the folder given by --files
    /status?code=C   status C with the body "status C"
    /slowpng?name=F&delay=S  the file F after S seconds
"""
import base64
import gzip
import json
import os
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 512
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that give up (time-outs, refused certificates) are expected.
        pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    files = "."

    def log_message(self, *args):
        pass

    def send_body(self, code, body, ctype="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def chunk(self, data):
        self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def route(self):
        url = urlparse(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        path = url.path
        if path == "/echo":
            data = self.body()
            reply = {"method": self.command, "path": self.path,
                     "headers": [[k, v] for k, v in self.headers.items()],
                     "body": base64.b64encode(data).decode()}
            self.send_body(200, json.dumps(reply).encode(), "application/json", [("X-Test", "yes")])
        elif path == "/text":
            self.send_body(200, b"hello from the server", extra=[("X-Test", "one"), ("X-Test", "two")])
        elif path in ("/r301", "/r302", "/r307"):
            nxt = {"/r301": "/r302", "/r302": "/r307", "/r307": "/text"}[path]
            self.send_response(int(path[2:]))
            self.send_header("Location", nxt)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/missing":
            self.send_body(404, b"no such thing")
        elif path == "/status":
            code = int(query.get("code", "200"))
            self.send_body(code, b"status %d" % code)
        elif path == "/big":
            n = int(query.get("n", "0"))
            pattern = bytes(i * 7 % 251 + 1 for i in range(251))
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            sent = 0
            piece = 65536
            while sent < n:
                size = min(piece, n - sent)
                start = sent % 251
                block = (pattern[start:] + pattern)[:size]
                while len(block) < size:
                    block += pattern
                self.chunk(block[:size])
                sent += size
                if query.get("pace"):
                    time.sleep(float(query["pace"]))
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/gzip":
            text = ("gzip text " * 200).encode()
            packed = gzip.compress(text)
            self.send_body(200, packed, extra=[("Content-Encoding", "gzip")])
        elif path == "/stall":
            time.sleep(3600)
        elif path == "/endless":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            block = b"x" * 65536
            while True:
                self.chunk(block)
        elif path == "/hugeheader":
            self.send_response(200)
            self.send_header("X-Huge", "h" * (2 << 20))
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
        elif path in ("/file", "/slowfile"):
            if path == "/slowfile":
                time.sleep(float(query.get("delay", "0")))
            name = os.path.basename(query.get("name", ""))
            try:
                with open(os.path.join(Handler.files, name), "rb") as f:
                    data = f.read()
            except OSError:
                self.send_body(404, b"missing")
                return
            self.send_body(200, data, "application/octet-stream")
        else:
            self.send_body(404, b"unknown route")

    def handle_one(self):
        try:
            self.route()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_one


def main():
    args = sys.argv[1:]
    opts = {}
    while args:
        opts[args[0]] = args[1]
        args = args[2:]
    Handler.files = opts.get("--files", ".")
    server = Server(("127.0.0.1", 0), Handler)
    if "--cert" in opts:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(opts["--cert"], opts["--key"])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    # Ends when the test closes our standard input (or goes away).
    sys.stdin.read()
    server.shutdown()
    os._exit(0)


if __name__ == "__main__":
    main()
