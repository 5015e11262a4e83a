"""The benchmark table: the budget rows of bench/budgets.json joined with the
figures the measure modules reported ({id: {"value": v, "note": text}}).
Prints only; a figure never fails anything."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def load_rows(path=os.path.join(HERE, "budgets.json")):
    with open(path) as f:
        return json.load(f)["rows"]


def fmt(value, row):
    if value is None:
        return "n/a"
    if row["unit"] == "×":
        return f"{value:.2f}×"
    digits = row.get("digits", 0)
    return f"{value:.{digits}f} {row['unit']}"


def limit(row, figures):
    """(limit value or None, budget text, "max"/"min"/None)."""
    budget = row.get("budget")
    if not budget:
        return None, "reference", None
    kind = "max" if "max" in budget else "min"
    bound = budget[kind]
    sign = "≤" if kind == "max" else "≥"
    if isinstance(bound, str):
        other = (figures.get(bound) or {}).get("value")
        factor = budget.get("factor", 1.0)
        value = None if other is None else other * factor
        shown = f"{factor:g}× " if factor != 1.0 else ""
        return value, f"{sign} {shown}{bound}" + ("" if value is None else f" ({fmt(value, row)})"), kind
    return bound, f"{sign} {fmt(bound, row)}", kind


def table(rows, figures):
    """The rows as (what, figure, budget, result, how) tuples; figures no row
    names are appended as reference rows, so a new measurement shows even
    before it has a budget."""
    named = {r["id"] for r in rows}
    extra = [{"id": k, "what": k, "unit": v.get("unit", ""), "budget": None} for k, v in figures.items()
             if k not in named]
    out = []
    for row in rows + extra:
        figure = figures.get(row["id"]) or {}
        value = figure.get("value")
        bound, text, kind = limit(row, figures)
        if value is None or bound is None:
            verdict = "—"
        else:
            verdict = "pass" if (value <= bound if kind == "max" else value >= bound) else "MISS"
        out.append((row["what"], fmt(value, row), text, verdict, figure.get("note", "")))
    return out


def render(title, rows, figures):
    lines = table(rows, figures)
    head = ("what", "figure", "budget", "result", "how")
    widths = [max(len(r[i]) for r in lines + [head]) for i in range(5)]
    line = lambda r: "  ".join(r[i].ljust(widths[i]) for i in range(5)).rstrip()
    return "\n".join([title, line(head), line(tuple("-" * w for w in widths))] + [line(r) for r in lines])
