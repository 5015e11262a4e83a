#!/usr/bin/python3
"""The benchmark report: runs every measurement of DESIGN.md's budget table in
one go and prints one table (figure, budget, pass/miss). Called by
scripts/bench, which builds what this needs first.

  bench/run-bench.py --app build/bench/Quavrix/quavrix --stage DIR [--runs N]

Side by side in the same run: the application (a QUAVRIX_TEST_HOOKS build,
driven by the bench/*.js test scripts) and Debian's Chromium (`--app=` on the
same staged page, served here on 127.0.0.1 with bench/startup-hook.js put
first into index.html), both on one private Xvfb display. Only prints: no
figure here ever fails a test.
"""
import argparse
import glob
import http.server
import json
import os
import re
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
                  "--disable-sync", "--disable-quic", "--no-sandbox", "--window-size=1200,800"]
HOLD_S = 1.5  # both stay open this long after the first chord (memory keeps being sampled)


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

def session_pids(sid):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[3]) == sid:  # state ppid pgrp session
            pids.append(int(entry))
    return pids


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
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rfind(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


WEBKIT_NAMES = ("WebKitWebProces", "WebKitNetworkPr", "quavrix")
CHROMIUM_NAMES = ("chromium",)


def foreign_sharers(sid, names):
    """Processes outside our session that map the same libraries (other
    test runs): they lower our PSS by sharing its file pages."""
    count = 0
    for entry in os.listdir("/proc"):
        if entry.isdigit() and comm(int(entry)) in names:
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            if int(stat[stat.rfind(")") + 2:].split()[3]) != sid:
                count += 1
    return count


class MemorySampler:
    """Peak of the summed PSS of every process in one session (the spawned
    process is its leader, so helpers that are reparented still count), the
    anonymous part at that peak, the CPU time the session used, and how many
    outside processes shared its libraries meanwhile."""

    def __init__(self, sid, names, period=0.1):
        self.sid, self.names, self.period = sid, names, period
        self.peak_kib, self.peak_anon_kib, self.peak_procs = 0, 0, []
        self.cpu = {}
        self.sharers = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        rounds = 0
        while not self._stop.is_set():
            total = anon = 0
            procs = []
            for pid in session_pids(self.sid):
                pss, pss_anon = rollup(pid)
                total += pss
                anon += pss_anon
                procs.append((comm(pid), pss))
                used = cpu_ms(pid)
                if used is not None:
                    self.cpu[pid] = used
            if total > self.peak_kib:
                self.peak_kib, self.peak_anon_kib, self.peak_procs = total, anon, procs
            if rounds % 5 == 0:
                self.sharers = max(self.sharers, foreign_sharers(self.sid, self.names))
            rounds += 1
            self._stop.wait(self.period)

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.peak_kib

    def summary(self):
        return {"pss_kib": self.peak_kib, "anon_kib": self.peak_anon_kib, "procs": self.peak_procs,
                "cpu_ms": sum(self.cpu.values()), "sharers": self.sharers}


def end_session(proc):
    """Ends what we spawned: the leader's process group, then any straggler
    of its session, each by id."""
    sid = proc.pid
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(sid, sig)
        except ProcessLookupError:
            pass
        for pid in session_pids(sid):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.time() + 3
        while time.time() < deadline and (proc.poll() is None or session_pids(sid)):
            time.sleep(0.05)
        if proc.poll() is not None and not session_pids(sid):
            return


def fresh_state():
    state = tempfile.mkdtemp(prefix="quavrix-bench-")
    for sub in ("data", "cache", "config", "runtime"):
        os.makedirs(os.path.join(state, sub))
    os.chmod(os.path.join(state, "runtime"), 0o700)
    return state


def state_env(state, display):
    env = dict(os.environ)
    env.update(DISPLAY=display, XDG_DATA_HOME=f"{state}/data", XDG_CACHE_HOME=f"{state}/cache",
               XDG_CONFIG_HOME=f"{state}/config", XDG_RUNTIME_DIR=f"{state}/runtime",
               GTK_A11Y="none", NO_AT_BRIDGE="1")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def start_xvfb():
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return proc, ":" + number.decode().strip()


# ---------------------------------------------------------------- the application

def run_app(app, script, display, extra_env=None, timeout=90, sample=True, during=None):
    """Spawns the application once with a fresh state; returns (spawn time in
    ms since the epoch, report, MemorySampler.summary() or None)."""
    state = fresh_state()
    env = state_env(state, display)
    report_path = f"{state}/report.json"
    env.update(QUAVRIX_TEST_SCRIPT=os.path.join(HERE, script), QUAVRIX_TEST_REPORT=report_path)
    env.update(extra_env or {})
    stderr = open(f"{state}/stderr.txt", "w")
    try:
        spawned = time.time() * 1000
        proc = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=stderr, start_new_session=True)
        sampler = MemorySampler(proc.pid, WEBKIT_NAMES) if sample else None
        try:
            if during:
                during(proc)
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            log(f"{script}: the application did not finish in {timeout} s")
        finally:
            if sampler:
                sampler.stop()
            mem = sampler.summary() if sampler else None
            end_session(proc)
        stderr.close()
        if not os.path.exists(report_path):
            with open(f"{state}/stderr.txt") as f:
                tail = f.read()[-2000:]
            raise RuntimeError(f"{script}: no report (exit {proc.returncode}); stderr:\n{tail}")
        with open(report_path) as f:
            report = json.load(f)
        return spawned, report, mem
    finally:
        shutil.rmtree(state, ignore_errors=True)


# ---------------------------------------------------------------- Chromium

class PageServer:
    """The staged page on 127.0.0.1, index.html with the start-up hook first
    in <head>; POST /__bench/startup delivers the hook's report."""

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


def run_chromium(chromium, server, display, timeout=60):
    state = fresh_state()
    env = state_env(state, display)
    profile = f"{state}/profile"
    try:
        seen = len(server.reports)
        spawned = time.time() * 1000
        proc = subprocess.Popen([chromium, f"--app={server.url}", f"--user-data-dir={profile}", *CHROMIUM_FLAGS],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        sampler = MemorySampler(proc.pid, CHROMIUM_NAMES)
        try:
            report = server.wait_report(seen + 1, timeout)
            if report is not None:
                time.sleep(HOLD_S)
        finally:
            sampler.stop()
            end_session(proc)
        if report is None:
            raise RuntimeError("Chromium never reported the first chord")
        return spawned, report, sampler.summary()
    finally:
        shutil.rmtree(state, ignore_errors=True)


# ---------------------------------------------------------------- JACK

class JackServer:
    def __init__(self, period):
        self.name = f"quavrix-bench-{os.getpid()}"
        self.env = dict(os.environ, JACK_DEFAULT_SERVER=self.name, JACK_NO_AUDIO_RESERVATION="1")
        self.period = period
        self.proc = subprocess.Popen(["jackd", "-n", self.name, "-S", "-d", "dummy", "-r", "48000",
                                      "-p", str(period)], env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.time() + 15
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("jackd exited")
            if subprocess.run(["jack_lsp"], env=self.env, capture_output=True).returncode == 0:
                return
            time.sleep(0.2)
        raise RuntimeError("jackd did not come up")

    def connected(self, port):
        out = subprocess.run(["jack_lsp", "-c"], env=self.env, capture_output=True, text=True).stdout.splitlines()
        for i, line in enumerate(out):
            if line.strip() == port:
                return i + 1 < len(out) and out[i + 1].startswith((" ", "\t"))
        return False

    def close(self):
        end_session(self.proc)


def midi_run(app, display, pairs, interval, period):
    jack = JackServer(period)
    peer = None
    try:
        peer = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "midi-latency-peer.py"), "QxBench", "keys"],
                                env=jack.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                start_new_session=True)
        if peer.stdout.readline().strip() != "ready":
            raise RuntimeError("the JACK peer did not start")
        sent = []

        def drive(proc):
            deadline = time.time() + 20
            while not jack.connected("QxBench:keys"):
                if time.time() > deadline or proc.poll() is not None:
                    raise RuntimeError("the application never connected to the JACK peer")
                time.sleep(0.2)
            time.sleep(0.5)
            peer.stdin.write(f"go {pairs} {interval}\n")
            peer.stdin.flush()
            for line in peer.stdout:
                words = line.split()
                if words == ["end"]:
                    break
                sent.append((float(words[1]), words[2], int(words[3])))

        _, report, _ = run_app(app, "midi-latency.js", display, extra_env={"JACK_DEFAULT_SERVER": jack.name},
                                  timeout=90 + pairs * 2 * interval, sample=False, during=drive)
        return sent, report
    finally:
        if peer:
            end_session(peer)
        jack.close()


def midi_latencies(sent, report):
    """Pairs every sent message with the first later redraw that shows its
    effect (note on n: held {n}; note off: held {}), in order."""
    # Both page clocks tick in whole milliseconds in WebKitGTK; Date.now()
    # floors, so its midpoint (+ 0.5) is the unbiased estimate.
    entries = [(d + 0.5, held) for _, d, held in report.get("log", [])]
    lat, j, lost = [], 0, 0
    for t, kind, note in sent:
        want = str(note) if kind == "on" else ""
        k = j
        while k < len(entries) and not (entries[k][1] == want and entries[k][0] >= t - 1.0):
            k += 1
        if k == len(entries):
            lost += 1
            continue
        lat.append(entries[k][0] - t)
        j = k + 1
    return lat, lost, "page clock Date.now() (1 ms tick)"


# ---------------------------------------------------------------- others' benchmarks

def run_tool(cmd, timeout=600):
    try:
        out = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True, timeout=timeout)
        return out.stdout + out.stderr
    except (OSError, subprocess.TimeoutExpired) as e:
        return f"failed: {e}"


def asset_bench():
    candidates = sorted(glob.glob(os.path.join(HERE, "asset*.sh"))) + sorted(
        p for p in glob.glob(os.path.join(ROOT, "build", "*", "bench", "asset*")) if os.access(p, os.X_OK))
    for path in candidates:
        text = run_tool([path])
        m = re.search(r"median[ =:]*([0-9.]+)\s*(ms|us|µs|ns)", text)
        if m:
            value = float(m.group(1)) * {"ms": 1, "us": 1e-3, "µs": 1e-3, "ns": 1e-6}[m.group(2)]
            return value, os.path.relpath(path, ROOT)
        log(f"{path}: no median in its output:\n{text[-800:]}")
    return None, "no bench/asset* benchmark yet"


def update_bench():
    path = os.path.join(HERE, "update_verify.sh")
    if not os.path.exists(path):
        return None, "no bench/update_verify.sh yet"
    text = run_tool([path])
    m = re.search(r"median ([0-9.]+) MB/s", text)
    if not m:
        log(f"update_verify.sh output:\n{text[-800:]}")
        return None, "update_verify.sh printed no median"
    return float(m.group(1)), "bench/update_verify.sh, 7 runs"


def click_placement(app, seconds):
    """bench/click-placement.py under its own sound server: its table rows."""
    with tempfile.TemporaryDirectory(prefix="quavrix-bench-clicks-") as tmp:
        rows = os.path.join(tmp, "rows.json")
        proc = subprocess.run([os.path.join(ROOT, "tests", "sound-server"), sys.executable,
                               os.path.join(HERE, "click-placement.py"), "--app", app,
                               "--seconds", str(seconds), "--rows", rows], stdout=subprocess.DEVNULL)
        if proc.returncode != 0 or not os.path.exists(rows):
            return [("click placement", "n/a", "≤ 0.5 ms", "—", f"bench/click-placement.py failed ({proc.returncode})")]
        with open(rows) as f:
            return [tuple(r) for r in json.load(f)]


def chromium_redraw():
    text = run_tool(["node", os.path.join(HERE, "staff-redraw.mjs"), "2000"])
    m = re.search(r"median ([0-9.]+) ms", text)
    if not m:
        log(f"staff-redraw.mjs output:\n{text[-800:]}")
        return None
    return float(m.group(1))


# ---------------------------------------------------------------- the table

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--stage", required=True, help="the staged page (tools/stage-page.mjs)")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", 7)))
    parser.add_argument("--chromium", default=os.environ.get("QUAVRIX_CHROMIUM", "/usr/bin/chromium"))
    parser.add_argument("--midi-pairs", type=int, default=250)
    parser.add_argument("--midi-interval", type=float, default=0.02)
    parser.add_argument("--jack-period", type=int, default=64)
    parser.add_argument("--json", help="also write every raw figure here")
    parser.add_argument("--click-seconds", type=float, default=60, help="each metronome recording")
    args = parser.parse_args()
    app = os.path.abspath(args.app)
    raw = {"load_before": os.getloadavg()}

    xvfb, display = start_xvfb()
    server = PageServer(os.path.abspath(args.stage))
    try:
        # Cold start and memory, alternating so that load drifts hit both.
        app_start, chr_start, app_mem, chr_mem, late = [], [], [], [], 0
        for i in range(args.runs):
            log(f"start-up run {i + 1}/{args.runs}")
            spawned, report, mem = run_app(app, "startup-app.js", display)
            app_start.append(report["chordAt"] - spawned)
            app_mem.append(mem)
            late += bool(report.get("late"))
            spawned, report, mem = run_chromium(args.chromium, server, display)
            chr_start.append(report["chordAt"] - spawned)
            chr_mem.append(mem)
        raw.update(app_start_ms=app_start, chromium_start_ms=chr_start, app_memory=app_mem,
                   chromium_memory=chr_mem, app_chord_before_hook=late)

        log("redraw and list_midi_ports (no JACK server) in the application")
        _, redraw, _ = run_app(app, "webkit-redraw.js", display, sample=False,
                                  extra_env={"JACK_DEFAULT_SERVER": f"quavrix-bench-absent-{os.getpid()}"})
        if "error" in redraw:
            raise RuntimeError("webkit-redraw.js: " + redraw["error"])
        log("redraw in Chromium (bench/staff-redraw.mjs)")
        chr_redraw = chromium_redraw()
        log(f"MIDI latency through JACK (period {args.jack_period} frames at 48 kHz)")
        sent, midi = midi_run(app, display, args.midi_pairs, args.midi_interval, args.jack_period)
        lat, lost, clock = midi_latencies(sent, midi)
        raw.update(redraw=redraw, chromium_redraw_ms=chr_redraw, midi_latency_ms=lat, midi_lost=lost,
                   midi_clock=clock, list_ports_jack=midi.get("listPorts"))
    finally:
        server.close()
        end_session(xvfb)

    log("asset request and update verification")
    asset_ms, asset_src = asset_bench()
    verify, verify_src = update_bench()
    log("metronome click placement (bench/click-placement.py)")
    click_rows = click_placement(app, args.click_seconds)
    raw["load_after"] = os.getloadavg()

    rows = []

    def row(what, value, fmt, budget, ok, note=""):
        shown = "n/a" if value is None else fmt.format(value)
        verdict = "—" if ok is None or value is None else ("pass" if ok(value) else "MISS")
        rows.append((what, shown, budget, verdict, note))

    n = args.runs
    mib = lambda runs, key: [r[key] / 1024 for r in runs]
    cpu = lambda runs: median([r["cpu_ms"] for r in runs])
    sharing = lambda runs: max(r["sharers"] for r in runs)
    a, c = median(app_start), median(chr_start)
    row("start → first chord, app (cold)", a, "{:.0f} ms", "≤ 800 ms", lambda v: v <= 800,
        f"median of {n}; spread {min(app_start):.0f}–{max(app_start):.0f}; CPU {cpu(app_mem):.0f} ms"
        + (f"; {late} seen late" if late else ""))
    row("start → first chord, Chromium --app", c, "{:.0f} ms", "reference", None,
        f"median of {n}; spread {min(chr_start):.0f}–{max(chr_start):.0f}; CPU {cpu(chr_mem):.0f} ms")
    row("  ratio app / Chromium", a / c, "{:.2f}×", "≤ 0.60×", lambda v: v <= 0.6, "ratio of the medians")
    a, c = median(mib(app_mem, "pss_kib")), median(mib(chr_mem, "pss_kib"))
    row("peak PSS, app (host + WebKit processes)", a, "{:.0f} MiB", "≤ 160 MiB", lambda v: v <= 160,
        f"median of {n} peaks, {len(app_mem[0]['procs'])} processes; anonymous "
        f"{median(mib(app_mem, 'anon_kib')):.0f} MiB; {sharing(app_mem)} outside WebKit processes sharing")
    row("peak PSS, Chromium --app (all processes)", c, "{:.0f} MiB", "reference", None,
        f"median of {n} peaks, {len(chr_mem[0]['procs'])} processes; anonymous "
        f"{median(mib(chr_mem, 'anon_kib')):.0f} MiB; {sharing(chr_mem)} outside Chromium processes sharing")
    row("  ratio app / Chromium", a / c, "{:.2f}×", "≤ 0.45×", lambda v: v <= 0.45, "ratio of the medians")
    times = redraw["redraw"]["times"]
    row("grand-staff redraw, WebKitGTK (app)", median(times), "{:.3f} ms", "≤ 0.5 ms", lambda v: v <= 0.5,
        f"median of {len(times)} batches of {redraw['redraw']['batch']}; timer tick {redraw['timerTickMs']:.3g} ms")
    row("grand-staff redraw, Chromium", chr_redraw, "{:.3f} ms", "reference", None,
        "bench/staff-redraw.mjs, 100 batches of 20 (headless)")
    row("JACK peer → live staff redrawn, median", median(lat), "{:.2f} ms", "≤ 5 ms", lambda v: v <= 5,
        f"{len(lat)} messages, {lost} unmatched; JACK period {args.jack_period}/48 kHz; {clock}")
    row("JACK peer → live staff redrawn, p99", quantile(lat, 0.99), "{:.2f} ms", "≤ 16 ms", lambda v: v <= 16,
        f"max {max(lat):.2f} ms" if lat else "")
    lp = (midi.get("listPorts") or {})
    row("list_midi_ports via bridge, JACK server", median(lp.get("times", [])), "{:.3f} ms", "≤ 5 ms",
        lambda v: v <= 5, f"median of {len(lp.get('times', []))} batches of {lp.get('batch')}; "
                          f"{len(lp.get('ports') or [])} port(s)")
    lp = redraw["listPorts"]
    row("list_midi_ports via bridge, no server", median(lp["times"]), "{:.3f} ms", "≤ 5 ms", lambda v: v <= 5,
        f"median of {len(lp['times'])} batches of {lp['batch']}; first calls "
        + ", ".join(f"{t:.1f}" for t in lp["first"]) + " ms")
    row("asset request /index.html", asset_ms, "{:.3f} ms", "≤ 0.5 ms", lambda v: v <= 0.5, asset_src)
    row("update verify (100 MB, BLAKE2b-512 + Ed25519)", verify, "{:.0f} MB/s", "≥ 400 MB/s",
        lambda v: v >= 400, verify_src)
    rows.extend(click_rows)

    la, lb = raw["load_before"], raw["load_after"]
    head = ("what", "figure", "budget", "result", "how")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(5)]
    line = lambda r: "  ".join(r[i].ljust(widths[i]) for i in range(5)).rstrip()
    print(f"Quavrix benchmark — {time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs, load average "
          f"{la[0]:.2f} before, {lb[0]:.2f} after; app {os.path.relpath(app, ROOT)}")
    print(line(head))
    print(line(tuple("-" * w for w in widths)))
    for r in rows:
        print(line(r))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(raw, f, indent=1)


if __name__ == "__main__":
    main()
