"""The practice journal's rows: opening the journal view with a ten-year
journal (500,000 entries), the page-thread time of recording one quiz
answer, and the longest task of the page during a 200,000-row CSV import, in
the app and in Chromium. bench/journal-bench.mjs does the work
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


def _import_row(side, result):
    if not result:
        return {f"journal_import_task_{side}": {"value": None, "note": "not measured"}}
    note = (f"{result['imported']} entries in {result['seconds']:.1f} s; longest during \"{result['longestDuring']}\"; "
            f"{result['over50']} gaps over 50 ms")
    if result.get("longTasks"):
        note += f"; the engine's long tasks: {len(result['longTasks'])}, max {max(result['longTasks'])} ms"
    return {f"journal_import_task_{side}": {"value": result["longestTask"], "note": note}}


def measure(ctx):
    log("practice journal (500,000 entries per side: seeding takes a few minutes)")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "journal.json")
        done = subprocess.run(["node", os.path.join(HERE, "journal-bench.mjs"), "--app", ctx.app, "--json", out],
                              cwd=ROOT, capture_output=True, text=True, timeout=3600)
        if done.returncode != 0 or not os.path.exists(out):
            log(f"journal-bench.mjs failed:\n{done.stderr[-1500:]}")
            return {**_rows("app", None), **_rows("chromium", None), **_import_row("app", None),
                    **_import_row("chromium", None)}
        with open(out) as f:
            results = json.load(f)
    return {**_rows("app", results.get("app")), **_rows("chromium", results.get("chromium")),
            **_import_row("app", results.get("appImport")), **_import_row("chromium", results.get("chromiumImport"))}
