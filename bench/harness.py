"""The benchmarks' harness: processes and their memory, the application, the
floor program, Chromium, the JACK server and the X screen. Measurements
(bench/measure_*.py) use it; bench/run-bench.py runs them and prints the
report (bench/report.py).

It expects what scripts/bench sets up around it, the same wrappers the tests
use: a private X display (tests/xvfb, DISPLAY), a network namespace with
loopback only (tests/offline) and a JACK server of its own
(tests/jack-dummy, JACK_DEFAULT_SERVER) in a private /dev/shm
(tests/private-shm).
"""
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CHROMIUM_FLAGS = ["--no-first-run", "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--disable-quic", "--no-sandbox", "--window-size=1200,800",
                  # No Web MIDI prompt taking the keyboard, no infobar taking height.
                  "--deny-permission-prompts", "--test-type"]


def log(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


def median(values):
    return statistics.median(values) if values else None


def quantile(values, q):
    if not values:
        return None
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


# ---------------------------------------------------------------- processes

def _stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.rfind(")") + 2:].split()


def session_pids(sid):
    return [int(e) for e in os.listdir("/proc") if e.isdigit() and (_stat(e) or [0] * 4)[3] == str(sid)]


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def rollup(pid):
    """(PSS, anonymous PSS) in KiB of one process."""
    pss = anon = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Pss_Anon:"):
                    anon = int(line.split()[1])
    except OSError:
        pass
    return pss, anon


def cpu_ms(pid):
    fields = _stat(pid)
    return None if fields is None else (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


WEBKIT_NAMES = ("WebKitWebProces", "WebKitNetworkPr", "quavrix", "quavrix-floor")
CHROMIUM_NAMES = ("chromium",)


class MemorySampler:
    """Peak of the summed PSS of every process in one session (the spawned
    process leads it, so reparented helpers still count), the anonymous part
    at that peak, the CPU time the session used, and how many outside
    processes of the same kind shared its libraries meanwhile (they lower
    PSS)."""

    def __init__(self, sid, names, period=0.1):
        self.sid, self.names, self.period = sid, names, period
        self.peak_kib, self.peak_anon_kib, self.peak_procs = 0, 0, []
        self.cpu, self.sharers = {}, 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _sharers(self):
        return sum(1 for e in os.listdir("/proc") if e.isdigit() and comm(e) in self.names
                   and (_stat(e) or [0] * 4)[3] != str(self.sid))

    def _run(self):
        rounds = 0
        while not self._stop.is_set():
            total = anon = 0
            procs = []
            for pid in session_pids(self.sid):
                pss, pss_anon = rollup(pid)
                total, anon = total + pss, anon + pss_anon
                procs.append((comm(pid), pss))
                used = cpu_ms(pid)
                if used is not None:
                    self.cpu[pid] = used
            if total > self.peak_kib:
                self.peak_kib, self.peak_anon_kib, self.peak_procs = total, anon, procs
            if rounds % 5 == 0:
                self.sharers = max(self.sharers, self._sharers())
            rounds += 1
            self._stop.wait(self.period)

    def stop(self):
        self._stop.set()
        self._thread.join()
        return {"pss_kib": self.peak_kib, "anon_kib": self.peak_anon_kib, "procs": self.peak_procs,
                "cpu_ms": sum(self.cpu.values()), "sharers": self.sharers}


def end_session(proc):
    """Ends what we spawned: the leader's process group, then any straggler
    of its session, each by id."""
    sid = proc.pid
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for target in [None] + session_pids(sid):
            try:
                os.killpg(sid, sig) if target is None else os.kill(target, sig)
            except ProcessLookupError:
                pass
        deadline = time.time() + 3
        while time.time() < deadline and (proc.poll() is None or session_pids(sid)):
            time.sleep(0.05)
        if proc.poll() is not None and not session_pids(sid):
            return


class State:
    """XDG folders of one run; keep() leaves them for a warm start."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="quavrix-bench-")
        for sub in ("data", "cache", "config", "runtime"):
            os.makedirs(os.path.join(self.dir, sub))
        os.chmod(os.path.join(self.dir, "runtime"), 0o700)

    def env(self, extra=None):
        env = dict(os.environ)
        d = self.dir
        env.update(XDG_DATA_HOME=f"{d}/data", XDG_CACHE_HOME=f"{d}/cache", XDG_CONFIG_HOME=f"{d}/config",
                   XDG_RUNTIME_DIR=f"{d}/runtime", GTK_A11Y="none", NO_AT_BRIDGE="1")
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra or {})
        return env

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def no_jack():
    """Environment naming a JACK server that does not exist."""
    return {"JACK_DEFAULT_SERVER": f"quavrix-bench-absent-{os.getpid()}"}


# ---------------------------------------------------------------- the screen

def window_of(pid, timeout=30):
    """The visible X window of a process (by _NET_WM_PID)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                             capture_output=True, text=True).stdout.split()
        if out:
            return out[0]
        time.sleep(0.1)
    raise RuntimeError(f"no window of process {pid}")


class ScreenWatch:
    """bench/screen_change on one window: input → first changed pixels."""

    def __init__(self, helper, window):
        self.proc = subprocess.Popen([helper, window], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.region = self._read()

    def _read(self):
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("screen_change ended")
        return line.split()

    def _ask(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return self._read()

    def key(self, name):
        """(sent ms, changed ms or None)"""
        words = self._ask(f"key {name}")
        return float(words[0]), None if words[1] == "timeout" else float(words[1])

    def arm(self):
        self._ask("arm")

    def wait(self):
        words = self._ask("wait")
        return None if words[0] == "timeout" else float(words[0])

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.close()
        except OSError:
            pass
        self.proc.wait(timeout=5)


# ---------------------------------------------------------------- the application and the floor

class Running:
    """A spawned program in a session of its own, with its memory sampled."""

    def __init__(self, argv, env, names, sample=True, stderr=None):
        self.spawned = time.time() * 1000
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=stderr or subprocess.DEVNULL,
                                     start_new_session=True, text=True)
        self.sampler = MemorySampler(self.proc.pid, names) if sample else None
        self.memory = None

    def stop(self):
        if self.sampler:
            self.memory = self.sampler.stop()
        end_session(self.proc)
        return self.memory


def run_app(app, script, state=None, extra_env=None, timeout=90, sample=True, during=None):
    """Spawns the application once (fresh XDG folders unless a State is
    given) with a bench/*.js test script; returns (spawn ms, report,
    memory summary or None)."""
    own = state is None
    state = state or State()
    report_path = f"{state.dir}/report.json"
    if os.path.exists(report_path):
        os.remove(report_path)
    env = state.env({"QUAVRIX_TEST_SCRIPT": os.path.join(HERE, script), "QUAVRIX_TEST_REPORT": report_path,
                     **no_jack(), **(extra_env or {})})
    errors = open(f"{state.dir}/stderr.txt", "w")
    try:
        run = Running([app], env, WEBKIT_NAMES, sample, stderr=errors)
        try:
            if during:
                during(run.proc)
            run.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            log(f"{script}: the application did not finish in {timeout} s")
        finally:
            run.stop()
        errors.close()
        if not os.path.exists(report_path):
            with open(f"{state.dir}/stderr.txt") as f:
                tail = f.read()[-2000:]
            raise RuntimeError(f"{script}: no report (exit {run.proc.returncode}); stderr:\n{tail}")
        with open(report_path) as f:
            return run.spawned, json.load(f), run.memory
    finally:
        if own:
            state.remove()


def app_render_path(app):
    """"gpu" or "software": the path the application takes on this machine
    (it names it on stderr when QUAVRIX_RENDERER is set, "auto" included)."""
    forced = os.environ.get("QUAVRIX_RENDERER", "")
    if forced in ("gpu", "software"):
        return forced
    state = State()
    try:
        run_app(app, "quit.js", state, extra_env={"QUAVRIX_RENDERER": "auto"}, sample=False)
        with open(f"{state.dir}/stderr.txt") as f:
            return "gpu" if "quavrix: GPU rendering" in f.read() else "software"
    finally:
        state.remove()


def run_floor(floor, state, extra_env=None, timeout=60):
    """The floor program once: (spawn ms, its report, memory summary)."""
    run = Running([floor], state.env(extra_env), WEBKIT_NAMES)
    try:
        line = run.proc.stdout.readline()
        run.proc.wait(timeout=timeout)
    finally:
        run.stop()
    if not line.startswith("{"):
        raise RuntimeError(f"the floor program reported nothing (exit {run.proc.returncode})")
    return run.spawned, json.loads(line), run.memory


# ---------------------------------------------------------------- Chromium

class PageServer:
    """The staged page on 127.0.0.1, index.html with bench/startup-hook.js
    first in <head>; POST /__bench/startup delivers the hook's report."""

    TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
             ".mjs": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
             ".png": "image/png", ".svg": "image/svg+xml", ".woff2": "font/woff2",
             ".json": "application/json", ".txt": "text/plain; charset=utf-8"}

    def __init__(self, stage):
        with open(os.path.join(stage, "index.html")) as f:
            html = f.read()
        with open(os.path.join(HERE, "startup-hook.js")) as f:
            hook = f.read()
        index = html.replace("<head>", f"<head>\n<script>{hook}</script>", 1).encode()
        self.reports = []
        self.arrived = threading.Condition()
        outer = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **PageServer.TYPES}

            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=stage, **kwargs)

            def log_message(self, *args):
                pass

            def end_headers(self):
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def do_GET(self):
                if self.path.split("?")[0] in ("/", "/index.html"):
                    self.send_response(200)
                    self.send_header("Content-Type", PageServer.TYPES[".html"])
                    self.send_header("Content-Length", str(len(index)))
                    self.end_headers()
                    self.wfile.write(index)
                    return
                super().do_GET()

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                self.send_response(204)
                self.end_headers()
                with outer.arrived:
                    outer.reports.append(json.loads(body))
                    outer.arrived.notify_all()

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/index.html"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait_report(self, count, timeout):
        with self.arrived:
            self.arrived.wait_for(lambda: len(self.reports) >= count, timeout)
            return self.reports[count - 1] if len(self.reports) >= count else None

    def close(self):
        self.httpd.shutdown()


def start_chromium(chromium, server, state):
    """Chromium --app on the served page; (Running, its first-chord report)."""
    seen = len(server.reports)
    run = Running([chromium, f"--app={server.url}", f"--user-data-dir={state.dir}/profile", *CHROMIUM_FLAGS],
                  state.env(), CHROMIUM_NAMES)
    report = server.wait_report(seen + 1, 60)
    if report is None:
        run.stop()
        raise RuntimeError("Chromium never reported the first chord")
    return run, report


# ---------------------------------------------------------------- JACK

def jack_connected(port):
    """True when the JACK port (client:port) has a connection."""
    out = subprocess.run(["jack_lsp", "-c"], capture_output=True, text=True).stdout.splitlines()
    for i, line in enumerate(out):
        if line.strip() == port:
            return i + 1 < len(out) and out[i + 1].startswith((" ", "\t"))
    return False


class JackPeer:
    """bench/midi-latency-peer.py: a MIDI keyboard on the benchmark's JACK
    server (tests/jack-dummy)."""

    def __init__(self, client="QxBench", port="keys"):
        self.port = f"{client}:{port}"
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "midi-latency-peer.py"), client, port],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     start_new_session=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the JACK peer did not start")

    def wait_connected(self, app_proc, timeout=20):
        deadline = time.time() + timeout
        while not jack_connected(self.port):
            if time.time() > deadline or app_proc.poll() is not None:
                raise RuntimeError("the application never connected to the JACK peer")
            time.sleep(0.5)

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def send(self, status, note, velocity):
        """Sends one message now; its send time in ms."""
        self.command(f"send {status} {note} {velocity}")
        return float(self.proc.stdout.readline().split()[1])

    def close(self):
        end_session(self.proc)
