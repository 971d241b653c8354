#!/usr/bin/env python3
"""Drives the window program to each screen under Xvfb and saves one PNG per screen and language.

Each picture comes from talvovpn-screens, the window program with one screen opened once it is
up (built beside talvovpn, never installed); everything else is the program's normal behaviour
on the sample data set up here.
"""
import argparse
import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import uuid

LANGUAGES = {"ru": "Русский", "en": "English"}
WINDOW_TITLE = "Talvo VPN"
INSTALLER = "WINDOWS_TalvoVPN_1.5.0.exe"
SAMPLE_LINK = ("vless://5f6b3b9e-0c4d-4c1e-9f7a-2b6d8e0a4c11@192.0.2.10:443?type=tcp&security=reality"
               "&pbk=public-key&sid=ab12&fp=chrome&sni=www.example.com&flow=xtls-rprx-vision#Germany")


def sample_link(number, title):
    return SAMPLE_LINK.replace("192.0.2.10", "192.0.2.%d" % number).replace("#Germany", "#" + title)


# Sample keys for the VPN tab: one server; several servers (one without a known country) from a
# subscription; a title far too long for the card.
ONE_SERVER = {"title": "My VPN key", "links": [SAMPLE_LINK]}
SEVERAL = {"title": "Office", "links": [sample_link(21, "Nowhere 7"), sample_link(22, "Finland 1 Helsinki"),
                                        sample_link(23, "Austria Vienna")],
           "subscription": "https://sub.example.net/s/8f2c"}
LONG_TITLE = {"title": "A key with a title much too long for one line " * 20, "links": [SAMPLE_LINK],
              "sni": "a-very-long-mask-name.cdn.subdomain.example-masking-site.com"}
# A firewall error far longer than the error dialog: it must scroll from its first word to its last.
LONG_ERROR = ("Error: the firewall rules could not be renewed. " +
              " ".join("netsh advfirewall firewall add rule name=TalvoVPN-%d dir=out action=allow "
                       "program=lib_win\\xray.exe failed with 0x80070005 (access denied)." % i
                       for i in range(1, 13)) +
              " End of the error.")
MASKS = ["%s.example.%s" % (name, top) for name in ("www", "cdn", "static", "img", "api", "media", "files",
                                                    "video", "news", "shop", "mail", "docs")
         for top in ("com", "net")]


def version(number, **flags):
    record = {"version": number, "os": "windows", "download_urls": [], "is_stable": True,
              "has_beta": False, "is_beta": False, "is_forbidden": False, "is_undesired": False,
              "is_deprecated": False, "user_message": None}
    record.update(flags)
    return record


class Fakes(http.server.ThreadingHTTPServer):
    """The version check (answer chosen per screen through the path), the installer downloads
    and a subscription host that never answers."""

    daemon_threads = True
    block_on_close = False

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.answers = {}
        self.refuse_qr = set()
        self.domains = {}
        self.qr_keys = {}
        self.stop = threading.Event()
        # Listens without ever accepting: connections open and then hear nothing.
        self.silent = socket.socket()
        self.silent.bind(("127.0.0.1", 0))
        self.silent.listen(16)
        self.silent_port = self.silent.getsockname()[1]

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server_address[1], path)

    def secure_url(self, path):
        """The same answers over TLS: the program fetches installers from HTTPS addresses only."""
        return "https://127.0.0.1:%d%s" % (self.secure.server_address[1], path)

    def start_secure(self, root):
        """A TLS twin on another port, its certificate made here; `cert_dir` is a certificate
        folder that holds only it, for the program to trust in place of the system's."""
        self.cert_dir = os.path.join(root, "certs")
        os.makedirs(self.cert_dir)
        cert, key = os.path.join(self.cert_dir, "screens.pem"), os.path.join(root, "screens-key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["openssl", "rehash", self.cert_dir], check=True)
        self.secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.secure.daemon_threads = True
        self.secure.block_on_close = False
        self.secure.stop = self.stop
        self.secure.answers = self.answers
        self.secure.refuse_qr = self.refuse_qr
        self.secure.domains = self.domains
        self.secure.qr_keys = self.qr_keys
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.secure.socket = context.wrap_socket(self.secure.socket, server_side=True)
        threading.Thread(target=self.secure.serve_forever, daemon=True).start()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        screen = self.path.split("/")[1]
        answer = self.server.answers.get(screen)
        if self.path.endswith("/new_qr_connect/") and screen in self.server.refuse_qr:
            self._send(403, b"{}", [("Content-Type", "application/json")])
        elif self.path.endswith("/get_allowed_domain/") and screen in self.server.domains:
            body = json.dumps({"domains": self.server.domains[screen]}).encode()
            self._send(200, body, [("Content-Type", "application/json")])
        elif self.path.endswith("/get_qr_connect/") and screen in self.server.qr_keys:
            # Late enough for the domain list to be in, so that the key counts as foreign.
            time.sleep(1.0)
            body = json.dumps({"key_name": "From the phone", "key_value": self.server.qr_keys[screen]})
            self._send(200, body.encode(), [("Content-Type", "application/json")])
        elif self.path.endswith("/get_qr_connect/"):
            # The phone never sends a key: the screen keeps waiting.
            self._send(425, b"{}", [("Content-Type", "application/json")])
        elif answer is None:
            self._send(404)
        else:
            self._send(200, json.dumps(answer).encode(), [("Content-Type", "application/json")])

    def do_GET(self):
        if self.path.startswith("/slow/"):
            # 63 % of the installer, then nothing until the program goes away.
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 630)
            self.wfile.flush()
            self.server.stop.wait(60)
        elif self.path == "/generate_204":
            self._send(204)
        elif self.path.startswith("/hang/"):
            self.server.stop.wait(60)
        else:
            self._send(404)


# The location picker's sample servers: title, country, tags, the delay the fake Xray reports
# (the picker shows half of it; None: not measured yet; 99999999: unreachable).
SEVERAL_SERVERS = [
    ("Germany 1 Frankfurt", "Germany", ["fast", "p2p"], 174),
    ("Finland 2 Helsinki", "Finland", [], 82),
    ("Netherlands 3 Amsterdam", "Netherlands", ["streaming"], None),
    ("Austria 4 Vienna", "Austria", [], 99999999),
    ("Japan 5 Tokyo", "Japan", ["gaming"], 310),
    ("USA 6 New York", "USA", [], 244),
    ("Sweden 7 Stockholm", "Sweden", [], 120),
]
LONG_TAGS = ["netflix", "youtube", "torrents allowed", "gaming", "4K streaming", "10 Gbit/s",
             "IPv6", "no logs", "residential"]
TAGGED_SERVERS = [
    ("Germany 1 Frankfurt", "Germany", LONG_TAGS, 174),
    ("Finland 2 Helsinki", "Finland", ["fast"], 82),
    ("Netherlands 3 Amsterdam", "Netherlands", LONG_TAGS[:2], 96),
]


def screens(fakes):
    """name -> what the sandbox holds. Version answers are keyed by the screen's name."""
    current = version("1.4.7")
    newer = version("1.5.0", download_urls=[fakes.secure_url("/slow/" + INSTALLER)])
    missing = version("1.5.0", download_urls=[fakes.secure_url("/missing/" + INSTALLER)])
    return {
        "main": {"version": {"current_version": current}},
        "main-update-banner": {"version": {"current_version": current, "new_version": newer}},
        "about": {"open": "about", "version": {"current_version": current}},
        "settings": {"open": "settings", "version": {"current_version": current}},
        "settings-beta-return": {
            "open": "settings",
            "version": {"current_version": version("1.4.7", is_stable=False, is_beta=True, has_beta=True),
                        "old_version": version("1.4.6", download_urls=[fakes.secure_url("/slow/" + INSTALLER)])}},
        "beta-notice": {
            "open": "update-banner", "beta": True,
            "version": {"current_version": version("1.4.7", has_beta=True),
                        "new_version": version("1.5.0-beta", is_stable=False, is_beta=True,
                                               download_urls=[fakes.secure_url("/slow/" + INSTALLER)])}},
        "update-dialog": {"open": "update-banner", "settle": 1.0,
                          "version": {"current_version": current, "new_version": newer}},
        "update-error": {"open": "update-banner", "settle": 1.0,
                         "version": {"current_version": current, "new_version": missing}},
        "forbidden": {"version": {"current_version": version("1.4.7", is_forbidden=True),
                                  "new_version": newer}},
        "connecting": {"open": "connect", "key": True, "version": {"current_version": current}},
        "forbidden-over-connecting": {
            "open": "connect", "key": True,
            "version": {"current_version": version("1.4.7", is_forbidden=True), "new_version": newer}},
        "picker-one-server": {"open": "picker", "key": True, "version": {"current_version": current},
                              "servers": [("Finland 1 Helsinki", "Finland", [], 82)]},
        "picker-delays": {"open": "picker-auto", "key": True, "version": {"current_version": current},
                          "servers": SEVERAL_SERVERS, "active": 1},
        "picker-pinned": {"open": "picker", "key": True, "version": {"current_version": current},
                          "servers": SEVERAL_SERVERS, "active": 1},
        "picker-long-tags": {"open": "picker-auto", "key": True, "version": {"current_version": current},
                             "servers": TAGGED_SERVERS, "active": 0},
        "picker-sort": {"open": "picker-sort", "key": True, "version": {"current_version": current},
                        "servers": SEVERAL_SERVERS, "active": 1},
        "picker-search": {"open": "picker-search", "key": True, "version": {"current_version": current},
                          "servers": SEVERAL_SERVERS, "active": 1},
        "key-migration": {"legacy": True, "version": {"current_version": current}},
        "cards": {"keys": [ONE_SERVER, SEVERAL, LONG_TITLE], "version": {"current_version": current}},
        "card-connected": {"open": "connected", "keys": [ONE_SERVER, SEVERAL],
                           "version": {"current_version": current}},
        "card-second-connected": {"open": "connected-second", "keys": [ONE_SERVER, SEVERAL],
                                  "version": {"current_version": current}},
        "card-pinned": {"open": "connected-pinned", "keys": [SEVERAL, ONE_SERVER],
                        "version": {"current_version": current}},
        "no-keys": {"version": {"current_version": current}},
        "mask-dialog": {"open": "mask-dialog", "keys": [dict(ONE_SERVER, sni=MASKS[7])], "snis": MASKS,
                        "version": {"current_version": current}},
        "mask-dialog-top": {"open": "mask-dialog", "keys": [dict(ONE_SERVER, sni=MASKS[1])], "snis": MASKS,
                            "version": {"current_version": current}},
        "mask-help": {"open": "mask-help", "keys": [ONE_SERVER], "version": {"current_version": current}},
        "key-page": {"open": "key-page", "version": {"current_version": current}},
        "key-page-valid": {"open": "key-page-valid", "version": {"current_version": current}},
        "key-page-invalid": {"open": "key-page-invalid", "version": {"current_version": current}},
        "key-page-required": {"open": "key-page-required", "version": {"current_version": current}},
        "key-page-alien": {"open": "key-page-alien", "version": {"current_version": current}},
        "key-page-edit": {"open": "key-page-edit", "key": True, "version": {"current_version": current}},
        "key-page-delete": {"open": "key-page-delete", "key": True, "version": {"current_version": current}},
        "qr": {"open": "qr", "version": {"current_version": current}},
        "qr-error": {"open": "qr-error", "refuse_qr": True, "version": {"current_version": current}},
        "qr-spent": {"open": "qr-spent", "domains": ["talvo.example"], "qr_key": SAMPLE_LINK,
                     "version": {"current_version": current}},
        "firewall-error": {"native": {"CheckFirewallRule": "Error: the firewall service is not running"},
                           "version": {"current_version": current}},
        "firewall-error-long": {"native": {"CheckFirewallRule": LONG_ERROR},
                                "version": {"current_version": current}},
    }


def wait_for(probe, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.05)
    return probe()


def window_id(env, pid):
    """The viewable top-level window of process `pid` titled WINDOW_TITLE, or None."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"%s"' % WINDOW_TITLE not in line:
            continue
        wid = line.split()[0]
        owner = subprocess.run(["xprop", "-id", wid, "_NET_WM_PID"], env=env, capture_output=True, text=True).stdout
        if not owner.strip().endswith(" %d" % pid):
            continue
        info = subprocess.run(["xwininfo", "-id", wid], env=env, capture_output=True, text=True).stdout
        if "IsViewable" in info:
            return wid
    return None


def picker_servers(key, setup, lib_win):
    """Gives the key the screen's servers and scripts the fake Xray's delays and balancer."""
    template = key["vlessStatics"][0]
    servers, delays = [], []
    for number, (title, country, tags, delay) in enumerate(setup["servers"]):
        server = dict(template, tag=str(uuid.uuid4()), title=title, location=country, tags=tags,
                      address="192.0.2.%d" % (number + 10))
        servers.append(server)
        if delay is not None:
            delays.append({"tag": server["tag"], "delay": delay})
    key["vlessStatics"] = servers
    script = {"delays": delays}
    if "active" in setup:
        script["principleTarget"] = [servers[setup["active"]]["tag"]]
    with open(os.path.join(lib_win, "fake_xray.json"), "w") as f:
        json.dump(script, f)


def sandbox(root, build, fakes, name, setup, lang):
    home = os.path.join(root, name + "-" + lang)
    work = os.path.join(home, "work")
    lib_win = os.path.join(work, "lib_win")
    prefs_dir = os.path.join(home, ".local", "share", "Talvo", "talvovpn")
    for d in (lib_win, prefs_dir, os.path.join(home, "Documents")):
        os.makedirs(d, exist_ok=True)
    shutil.copy(os.path.join(build, "bin", "fakes", "libtalvo_fake_native_full.so"),
                os.path.join(lib_win, "libtalvovpn.so"))
    with open(os.path.join(lib_win, "fake_native_script.json"), "w") as f:
        json.dump(setup.get("native", {}), f)
    prefs = {"talvo-locale": LANGUAGES[lang]}
    if setup.get("beta"):
        prefs["isReceiveBetaVersion"] = "true"
    samples = setup.get("keys") or ([ONE_SERVER] if setup.get("key") else [])
    if samples:
        shutil.copy(os.path.join(build, "bin", "fakes", "fake_xray"), os.path.join(lib_win, "xray"))
        shutil.copy(os.path.join(build, "bin", "fakes", "fake_sing_box"), os.path.join(lib_win, "sing-box"))
        keys = []
        for sample in samples:
            parsed = subprocess.run([os.path.join(build, "bin", "talvovpn-cli"), "parse", "\n".join(sample["links"])],
                                    capture_output=True, text=True, env={**os.environ, "HOME": home})
            key = json.loads(parsed.stdout)
            key["title"] = sample["title"]
            if sample.get("subscription"):
                key["subscriptionLink"] = sample["subscription"]
            if sample.get("sni"):
                key["overrideSni"] = sample["sni"]
            keys.append(key)
        if setup.get("servers"):
            picker_servers(keys[0], setup, lib_win)
        prefs["vpn-keys-new"] = json.dumps(keys)
        prefs["Connecting-mode"] = "proxy"
    if setup.get("snis"):
        prefs["snis"] = json.dumps(setup["snis"])
    if setup.get("legacy"):
        # A subscription host that takes the connection and never answers the TLS greeting.
        prefs["Vpn-keys"] = json.dumps([{"title": "Old key",
                                         "access": "https://127.0.0.1:%d/sub" % fakes.silent_port}])
    with open(os.path.join(prefs_dir, "shared_preferences.json"), "w") as f:
        json.dump(prefs, f, ensure_ascii=False)
    fakes.answers[name] = setup.get("version")
    if setup.get("refuse_qr"):
        fakes.refuse_qr.add(name)
    if setup.get("domains"):
        fakes.domains[name] = setup["domains"]
    if setup.get("qr_key"):
        fakes.qr_keys[name] = setup["qr_key"]
    deployment = {
        "versionCheckUrl": fakes.url("/%s/api/app_version/check" % name),
        "appSecret": "sample",
        "connectivityCheckUrl": fakes.url("/generate_204"),
        "buyKeyUrl": "https://example.net/buy",
        "controlPanelUrl": "https://example.net/ru/cabinet",
        "supportChatUrl": "https://example.net/support",
        "telegramChannelUrl": "https://example.net/news",
        "privacyUrl": "https://example.net/privacy-policy",
        "termsOfUseUrl": "https://example.net/terms-and-conditions",
        "faqUrl": "https://example.net/faq",
        "supportContact": "@talvo_support",
        "maskingExampleSite": "www.example.com",
        "subscriptionMirrorHosts": ["127.0.0.1"],
        # The QR transfer's backend: registration and polling under the screen's own path.
        "baseUrls": [fakes.url("/%s/api/" % name)],
        "qrSecretCode": "0" * 128,
    }
    if setup.get("domains"):
        # Without it the domain list is never asked for, and every key counts as the service's.
        deployment["listsSecretCode"] = "sample"
    path = os.path.join(home, "deployment.json")
    with open(path, "w") as f:
        json.dump(deployment, f)
    env = dict(os.environ)
    env.update({
        "HOME": home, "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DOCUMENTS_DIR": os.path.join(home, "Documents"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "TALVOVPN_DEPLOYMENT": path, "QT_QPA_PLATFORM": "xcb",
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return work, env


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def shoot(build, out_dir, root, fakes, display, name, setup, lang):
    work, env = sandbox(root, build, fakes, name, setup, lang)
    env["DISPLAY"] = display
    command = [os.path.join(build, "bin", "talvovpn-screens"), "--paste", SAMPLE_LINK,
               setup.get("open", "main")]
    if os.geteuid() == 0:
        # The TLS twin's certificate is trusted by this program alone: its own mount namespace
        # shows the twin's certificate folder as the system's. (Without root the downloads of
        # the update pictures fail the certificate check.)
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount --bind "$0" /etc/ssl/certs && exec "$@"', fakes.cert_dir] + command
    app = subprocess.Popen(command, cwd=work, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        # The program says when the named screen is open (for "main": the first frame's work
        # and the version check are done).
        line = app.stdout.readline()
        if "ready" not in line:
            return "no screen (%s)" % line.strip()
        wid = wait_for(lambda: window_id(env, app.pid), 20)
        if not wid:
            return "no window"
        if setup.get("settle"):
            # Download progress has no "ready" of its own.
            time.sleep(setup["settle"])
        target = os.path.join(out_dir, "%s-%s.png" % (name, lang))
        subprocess.run(["import", "-window", wid, target], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return None
    finally:
        # The program leaves the way Quit does (a second's pause); the next one starts meanwhile.
        if app.poll() is None:
            app.send_signal(signal.SIGTERM)
        leaving.append(app)


leaving = []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("only", nargs="*")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    out_dir = os.path.join(build, "screenshots")
    os.makedirs(out_dir, exist_ok=True)
    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="talvo-screens-")
    fakes = Fakes()
    threading.Thread(target=fakes.serve_forever, daemon=True).start()
    fakes.start_secure(root)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "600x900x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    failures = []
    try:
        display = ":" + xvfb.stdout.readline().strip()
        table = screens(fakes)
        for name, setup in table.items():
            if args.only and name not in args.only:
                continue
            for lang in LANGUAGES:
                problem = shoot(build, out_dir, root, fakes, display, name, setup, lang)
                print("%-28s %s  %s" % (name, lang, problem or "ok"), flush=True)
                if problem:
                    failures.append("%s-%s: %s" % (name, lang, problem))
    finally:
        for app in leaving:
            stop(app)
        fakes.stop.set()
        fakes.shutdown()
        fakes.server_close()
        fakes.secure.shutdown()
        fakes.secure.server_close()
        fakes.silent.close()
        stop(xvfb)
        shutil.rmtree(root, ignore_errors=True)
    print("%d pictures in %s, %.0f s" % (len(os.listdir(out_dir)), out_dir, time.monotonic() - started))
    if failures:
        print("failed: " + "; ".join(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
