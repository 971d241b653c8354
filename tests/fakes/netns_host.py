#!/usr/bin/env python3
"""A host of the VPN-mode tests, and the requests they make, inside their network namespaces.

  serve --bind ADDRESS... --log FILE
      An HTTP server on one port at every address, printed as {"port": N} on stdout. Each
      connection that reaches it is noted in --log (its peer's address, one a line) before a byte
      is read, so even one that never sends a request counts. It answers "direct". Ends when its
      standard input closes.
  get URL
      One GET, never through a proxy; prints the answer's body, or "error: WHY" and exits 1.
  hold URL
      A GET of a long download: reads its first bytes, prints "holding" and keeps the connection
      open until its standard input closes.
"""
import argparse
import http.server
import socket
import socketserver
import sys
import threading
import urllib.parse
import urllib.request


class Direct(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        body = b"direct\n"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def serve(args):
    lock = threading.Lock()

    class Noting(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

        def server_bind(self):
            # Not HTTPServer's: it looks the address up by name, and no name server is ours.
            socketserver.TCPServer.server_bind(self)
            self.server_name, self.server_port = self.server_address[:2]

        def get_request(self):
            connection, peer = super().get_request()
            with lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(peer[0] + "\n")
            return connection, peer

    port = 0
    for address in args.bind:
        kind = type("Server", (Noting,),
                    {"address_family": socket.AF_INET6 if ":" in address else socket.AF_INET})
        server = kind((address, port), Direct)
        port = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print('{"port": %d}' % port, flush=True)
    sys.stdin.read()


def get(args):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        with opener.open(args.url, timeout=10) as answer:
            sys.stdout.write(answer.read().decode())
    except Exception as error:  # every failure is an answer here
        print("error: %s" % error)
        sys.exit(1)


def hold(args):
    url = urllib.parse.urlsplit(args.url)
    with socket.create_connection((url.hostname, url.port), timeout=10) as connection:
        connection.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\n\r\n" %
                            (url.path, url.netloc)).encode())
        if not connection.recv(1024):
            print("error: closed")
            sys.exit(1)
        print("holding", flush=True)
        sys.stdin.read()


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    serving = commands.add_parser("serve")
    serving.add_argument("--bind", action="append", required=True)
    serving.add_argument("--log", required=True)
    serving.set_defaults(run=serve)
    for name, run in (("get", get), ("hold", hold)):
        command = commands.add_parser(name)
        command.add_argument("url")
        command.set_defaults(run=run)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
