"""The practice journal's rows: opening the journal view with a ten-year
journal (500,000 entries) and the page-thread time of recording one quiz
answer, in the app and in Chromium. bench/journal-bench.mjs does the work
(seeding, two starts per side, bench/journal-page.js in the page); this
module reads its JSON."""
import json
import os
import subprocess
import tempfile

from harness import HERE, ROOT, log, median

ORDER = 50


def _rows(side, result):
    if not result:
        return {f"journal_open_{side}": {"value": None, "note": "not measured"},
                f"journal_record_{side}": {"value": None, "note": "not measured"}}
    drawn = [o["drawn"] for o in result["opens"] if o["drawn"] is not None]
    per_entry = result["perEntry"]
    return {
        f"journal_open_{side}": {"value": median(drawn),
                                 "note": f"{result['entries']} entries, {len(drawn)} opens, max {max(drawn):.1f} ms"},
        f"journal_record_{side}": {"value": median(per_entry),
                                   "note": f"batches of 20, max {max(per_entry):.3f} ms"},
    }


def measure(ctx):
    log("practice journal (500,000 entries per side: seeding takes a few minutes)")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "journal.json")
        done = subprocess.run(["node", os.path.join(HERE, "journal-bench.mjs"), "--app", ctx.app, "--json", out],
                              cwd=ROOT, capture_output=True, text=True, timeout=3600)
        if done.returncode != 0 or not os.path.exists(out):
            log(f"journal-bench.mjs failed:\n{done.stderr[-1500:]}")
            return {**_rows("app", None), **_rows("chromium", None)}
        with open(out) as f:
            results = json.load(f)
    return {**_rows("app", results.get("app")), **_rows("chromium", results.get("chromium"))}
