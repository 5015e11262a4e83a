"""The benchmarks that are programs of their own: the asset request
(bench/asset*.sh or a built bench/asset_request) and the update
verification (bench/update_verify.sh)."""
import glob
import os
import re
import subprocess

from harness import HERE, ROOT, log

ORDER = 40


def _run(cmd, timeout=600):
    try:
        out = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True, timeout=timeout)
        return out.stdout + out.stderr
    except (OSError, subprocess.TimeoutExpired) as e:
        return f"failed: {e}"


def _asset():
    candidates = sorted(glob.glob(os.path.join(HERE, "asset*.sh"))) + sorted(
        p for p in glob.glob(os.path.join(ROOT, "build", "*", "bench", "asset*")) if os.access(p, os.X_OK))
    for path in candidates:
        text = _run([path])
        m = re.search(r"median[ =:]*([0-9.]+)\s*(ms|us|µs|ns)", text)
        if m:
            value = float(m.group(1)) * {"ms": 1, "us": 1e-3, "µs": 1e-3, "ns": 1e-6}[m.group(2)]
            return {"value": value, "note": os.path.relpath(path, ROOT)}
        log(f"{path}: no median in its output:\n{text[-800:]}")
    return {"value": None, "note": "no bench/asset* benchmark built"}


def _verify():
    text = _run([os.path.join(HERE, "update_verify.sh")])
    m = re.search(r"median ([0-9.]+) MB/s", text)
    if not m:
        log(f"update_verify.sh output:\n{text[-800:]}")
        return {"value": None, "note": "update_verify.sh printed no median"}
    return {"value": float(m.group(1)), "note": "bench/update_verify.sh, 7 runs"}


def measure(ctx):
    log("asset request and update verification")
    return {"asset_request": _asset(), "update_verify": _verify()}
