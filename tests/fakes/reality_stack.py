#!/usr/bin/env python3
"""Real Xray VLESS + REALITY servers on 127.0.0.1, outside the C++ fixture: the demo
(scripts/run --demo) and the package test (scripts/test-package) start them the way
tests/fakes/reality_server.cpp does, each with its own reality_peer.py behind it.

    reality_stack.py --xray PATH --links FILE [--echo-ports FILE] [--page] NAME...

Server i answers the connectivity probe i * 60 ms late, so their delays differ. Once every
server listens, their vless:// links are written to FILE, one a line (the file appears whole,
after the ports of the servers' echoes, which answer /generate_204 straight, without Xray).
Runs until a SIGTERM or SIGINT comes, then ends every process it
started; they also end if this one is killed outright (the kernel's parent-death signal).
"""
import argparse
import ctypes
import json
import os
import re
import secrets
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import uuid

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reality_peer.py")
PR_SET_PDEATHSIG = 1


def end_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def x25519(xray):
    out = subprocess.run([xray, "x25519"], capture_output=True, text=True, check=True).stdout
    private = re.search(r"Private ?[Kk]ey: *(\S+)", out).group(1)
    public = re.search(r"(?:Public ?[Kk]ey|Password[^:]*): *(\S+)", out).group(1)
    return private, public


def start_server(xray, name, delay_ms, page, folder, children):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    if not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                        "/CN=www.talvo.test", "-addext", "subjectAltName=DNS:www.talvo.test",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
    own = tempfile.mkdtemp(dir=folder)
    peer_args = [sys.executable, PEER, "--name", name, "--cert", cert, "--key", key,
                 "--sni-log", os.path.join(own, "sni.log"), "--check-delay-ms", str(delay_ms)]
    peer = subprocess.Popen(peer_args + (["--page"] if page else []), stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True, preexec_fn=end_with_parent)
    children.append(peer)
    ports = json.loads(peer.stdout.readline())

    private, public = x25519(xray)
    client_id, short_id, port = str(uuid.uuid4()), secrets.token_hex(4), free_port()
    config = {
        "log": {"loglevel": "warning"},
        "inbounds": [{
            "listen": "127.0.0.1", "port": port, "protocol": "vless",
            "settings": {"clients": [{"id": client_id, "flow": "xtls-rprx-vision"}],
                         "decryption": "none"},
            "streamSettings": {"network": "tcp", "security": "reality", "realitySettings": {
                "show": False, "target": "127.0.0.1:%d" % ports["target"], "xver": 0,
                "serverNames": ["www.talvo.test"], "privateKey": private,
                "shortIds": [short_id]}}}],
        # Whatever a client asks for goes to this server's own echo.
        "outbounds": [{"protocol": "freedom",
                       "settings": {"redirect": "127.0.0.1:%d" % ports["echo"]}}],
    }
    config_path = os.path.join(own, "server.json")
    with open(config_path, "w", encoding="utf-8") as out:
        json.dump(config, out)
    with open(os.path.join(own, "xray.log"), "w", encoding="utf-8") as log:
        server = subprocess.Popen([xray, "run", "-c", config_path], stdout=log,
                                  stderr=subprocess.STDOUT, preexec_fn=end_with_parent)
    children.append(server)
    deadline = time.monotonic() + 10
    while not accepts(port):
        if time.monotonic() > deadline or server.poll() is not None:
            raise RuntimeError("the Xray server of %s does not listen" % name)
        time.sleep(0.02)
    return ports["echo"], ("vless://%s@127.0.0.1:%d?type=tcp&security=reality&pbk=%s&sni=www.talvo.test"
            "&sid=%s&fp=chrome&flow=xtls-rprx-vision#%s" % (client_id, port, public, short_id,
                                                           name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--xray", required=True)
    parser.add_argument("--links", required=True)
    parser.add_argument("--echo-ports")
    parser.add_argument("--page", action="store_true")
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()

    done = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: done.set())
    children = []
    try:
        with tempfile.TemporaryDirectory(prefix="talvo-reality-") as folder:
            started = [start_server(args.xray, name, i * 60, args.page, folder, children)
                       for i, name in enumerate(args.names)]
            if args.echo_ports:
                with open(args.echo_ports, "w", encoding="utf-8") as out:
                    out.write("".join("%d\n" % port for port, _ in started))
            links = [link for _, link in started]
            with open(args.links + ".new", "w", encoding="utf-8") as out:
                out.write("\n".join(links) + "\n")
            os.replace(args.links + ".new", args.links)
            done.wait()
            for child in children:
                child.kill()
                child.wait()
    finally:
        for child in children:
            if child.poll() is None:
                child.kill()


if __name__ == "__main__":
    main()
