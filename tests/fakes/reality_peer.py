#!/usr/bin/env python3
"""The two servers behind one real Xray VLESS + REALITY server of the tests.

- The REALITY target: a TLS 1.3 server with the test's certificate. REALITY hands it every
  client's ClientHello (and looks at it itself once it starts), so it notes each server name it
  is asked for, one a line, in --sni-log.
- The echo: the plain HTTP server that the Xray server hands everything it carries to. It answers
  with the Xray server's name (--name), 204 for /generate_204 (the connectivity check) after
  --check-delay-ms, so that servers differ in the delays Xray measures, and /bytes/N with N
  bytes, for the throughput figures. With --page, / is a small HTML page with the name on it.

Both listen on 127.0.0.1 at ports of the system's choice, printed as one JSON line on stdout.
"""
import argparse
import html
import http.server
import json
import socketserver
import ssl
import sys
import threading
import time


class Echo(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    name = ""
    check_delay = 0.0
    page = False

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.endswith("/generate_204"):
            time.sleep(self.check_delay)
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.startswith("/bytes/"):
            size = int(self.path[len("/bytes/"):])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            block = b"t" * 65536
            while size > 0:
                piece = block[: min(size, len(block))]
                self.wfile.write(piece)
                size -= len(piece)
            return
        body = (self.name + "\n").encode()
        kind = "text/plain"
        if self.page and self.path in ("/", "http://" + self.headers.get("Host", "") + "/"):
            body = PAGE.format(name=html.escape(self.name)).encode()
            kind = "text/html"
        self.send_response(200)
        self.send_header("Content-Type", kind + "; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Talvo-Server", self.name)
        self.end_headers()
        self.wfile.write(body)


PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{name}</title></head>
<body><h1>{name}</h1><p>This page came through the Talvo VPN demo server {name}.</p></body></html>
"""


class Page(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # REALITY looks at the target's first records after each handshake until the target closes
    # the connection: an idle one is closed soon, as busy sites do.
    timeout = 0.3

    def log_message(self, *args):
        pass

    def do_GET(self):
        body = b"<html><body>a site</body></html>"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Threaded(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # REALITY's own looks at the target end their handshakes as they please.
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--sni-log", required=True)
    parser.add_argument("--check-delay-ms", type=int, default=0)
    parser.add_argument("--page", action="store_true")
    args = parser.parse_args()

    handler = type("NamedEcho", (Echo,),
                   {"name": args.name, "check_delay": args.check_delay_ms / 1000,
                    "page": args.page})
    echo = Threaded(("127.0.0.1", 0), handler)

    lock = threading.Lock()

    def note_server_name(sock, server_name, context):
        with lock, open(args.sni_log, "a", encoding="utf-8") as log:
            log.write((server_name or "") + "\n")

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_3
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["h2", "http/1.1"])
    context.sni_callback = note_server_name
    target = Threaded(("127.0.0.1", 0), Page)
    # Each handshake in the connection's own thread, not one after another in accept().
    target.socket = context.wrap_socket(target.socket, server_side=True,
                                        do_handshake_on_connect=False)

    for server in (echo, target):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"echo": echo.server_address[1], "target": target.server_address[1]}),
          flush=True)
    # Ends with its parent: the test closes standard input.
    sys.stdin.read()


if __name__ == "__main__":
    main()
