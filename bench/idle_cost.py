#!/usr/bin/env python3
"""The idle cost of a connection: the CPU time `talvovpn-cli connect` spends while connected to
the fake cores, the 10-second poll running (a connectivity check against a local HTTP server,
two gRPC calls to the fake Xray). Run by scripts/bench:

    bench/idle_cost.py BUILD/bin [SECONDS]

Prints the process's CPU time over the window, its share of one core and the CPU per poll.
The fake cores and the fake helper library stand in for the real ones, as in the tests; their
own CPU is not counted."""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

BIN = os.path.abspath(sys.argv[1])
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
POLL = 10.0
TARGET = 0.1  # per cent of one core


class Check(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def main():
    work = tempfile.mkdtemp(prefix="talvo-idle-")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Check)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        lib_win = os.path.join(work, "lib_win")
        os.makedirs(lib_win)
        shutil.copy(os.path.join(BIN, "fakes", "fake_xray"), os.path.join(lib_win, "xray"))
        shutil.copy(os.path.join(BIN, "fakes", "fake_sing_box"), os.path.join(lib_win, "sing-box"))
        shutil.copy(os.path.join(BIN, "fakes", "libtalvo_fake_native_full.so"),
                    os.path.join(lib_win, "libtalvovpn.so"))
        deployment = os.path.join(work, "deployment.json")
        with open(deployment, "w") as f:
            json.dump({"connectivityCheckUrl":
                       f"http://127.0.0.1:{server.server_port}/generate_204"}, f)
        env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"), TALVOVPN_DEPLOYMENT=deployment)
        links = "\n".join(
            f"vless://u-{i}@127.0.0.1:{20000 + i}?type=tcp&pbk=P&sid=S&fp=chrome"
            f"&flow=xtls-rprx-vision#{country} {i}"
            for i, country in enumerate(["Germany", "Finland", "Japan", "Sweden", "Poland"]))
        cli = os.path.join(BIN, "talvovpn-cli")
        key_id = subprocess.run([cli, "keys", "add", "-"], input=links.encode(), env=env,
                                cwd=work, check=True, capture_output=True).stdout.decode().strip()

        proc = subprocess.Popen([cli, "connect", key_id, "--mode", "proxy"], env=env, cwd=work,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        for line in proc.stdout:
            event = json.loads(line)
            if event.get("event") == "state" and event.get("state") == "connect":
                break
        else:
            sys.exit("the connection did not come up")
        # Events keep coming after every poll: read them so the pipe never fills.
        threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True).start()
        # The start (cores, first readings, the first pin) is over after one poll.
        time.sleep(POLL + 1)
        start_cpu, start = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(SECONDS)
        cpu, wall = cpu_seconds(proc.pid) - start_cpu, time.monotonic() - start
        proc.stdin.write(b"quit\n")
        proc.stdin.close()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
        share = 100 * cpu / wall
        polls = wall / POLL
        print(f"talvovpn-cli connect, connected, {wall:.1f} s: {cpu * 1000:.0f} ms of CPU, "
              f"{share:.3f} % of one core (target < {TARGET} %: "
              f"{'met' if share < TARGET else 'MISSED'}), {cpu * 1000 / polls:.2f} ms per "
              f"{POLL:.0f}-second poll")
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


main()
