"""The workflow's summaries from every plate's result file (analyze_plate.py):

summary.csv   one row per well of every analysed plate, and one row per plate that failed:
              plate, well, legend, level, qc, g1_positions, status, reason
summary.json  the same, grouped by plate
plates.csv    one row per plate: status, wells, wells with a level, flagged wells, the reference
              (2C) position and where it came from, its drift from the median of all plates (%)
report.html   both tables on one page that any browser shows without a network (`snakemake
              --report` makes a richer one where its page scripts can be downloaded)

Every file is written through a temporary file and a rename."""

import argparse
import csv
import html
import io
import json
import os
import statistics
import sys

from atomic_write import write_atomically

WELL_COLUMNS = ["plate", "well", "legend", "level", "qc", "g1_positions", "status", "reason"]
PLATE_COLUMNS = ["plate", "status", "wells", "called", "flagged", "reference_position", "reference_source",
                 "reference_drift_percent", "reason"]


def number(text):
    return "" if text is None else ("%.6g" % text if isinstance(text, float) else str(text))


def well_rows(result):
    plate = result["plate"]
    analysis = result.get("analysis") or {}
    if result.get("status") != "ok":
        return [{"plate": plate, "well": "", "legend": "", "level": "", "qc": "", "g1_positions": "",
                 "status": "failed", "reason": result.get("reason", "")}]
    rows = []
    for w in analysis.get("wells", []):
        level = w.get("ploidy_level")
        g1 = [p.get("g1") for p in w.get("populations") or [] if p.get("g1") is not None]
        rows.append({"plate": plate, "well": w.get("name", ""), "legend": w.get("legend", ""),
                     "level": "" if not level else str(level), "qc": ";".join(w.get("qc") or []),
                     "g1_positions": ";".join(number(float(x)) for x in g1), "status": "ok", "reason": ""})
    return rows


def reference(analysis):
    """The plate's 2C reference: its position and where it came from."""
    ref = analysis.get("reference")
    if isinstance(ref, dict):
        pos = ref.get("position")
        return (float(pos) if pos not in (None, "") else None), ref.get("source", "")
    pos = analysis.get("reference_2c")
    try:
        return float(pos), "given"
    except (TypeError, ValueError):
        return None, ""


def plate_rows(results):
    rows = []
    for r in results:
        analysis = r.get("analysis") or {}
        wells = analysis.get("wells", [])
        pos, source = reference(analysis) if r.get("status") == "ok" else (None, "")
        rows.append({"plate": r["plate"], "status": "ok" if r.get("status") == "ok" else "failed",
                     "wells": len(wells),
                     "called": sum(1 for w in wells if w.get("ploidy_level")),
                     "flagged": sum(1 for w in wells if w.get("qc")),
                     "reference_position": pos, "reference_source": source, "reference_drift_percent": None,
                     "reason": r.get("reason", "")})
    known = [row["reference_position"] for row in rows if row["reference_position"]]
    if known:
        centre = statistics.median(known)
        for row in rows:
            if row["reference_position"]:
                row["reference_drift_percent"] = 100.0 * (row["reference_position"] - centre) / centre
    return rows


def to_csv(columns, rows):
    out = io.StringIO()
    w = csv.DictWriter(out, fieldnames=columns, lineterminator="\n")
    w.writeheader()
    for row in rows:
        w.writerow({k: number(row.get(k)) if isinstance(row.get(k), float) else row.get(k, "") for k in columns})
    return out.getvalue()


def to_html(wells, plates):
    def table(columns, rows, flagged):
        head = "".join(f"<th>{html.escape(c)}</th>" for c in columns)
        body = []
        for row in rows:
            cls = ' class="flag"' if flagged(row) else ""
            cells = "".join(f"<td>{html.escape(number(row.get(c)) if isinstance(row.get(c), float) else str(row.get(c, '')))}</td>"
                            for c in columns)
            body.append(f"<tr{cls}>{cells}</tr>")
        return f"<table><thead><tr>{head}</tr></thead><tbody>{''.join(body)}</tbody></table>"

    failed = sum(1 for p in plates if p["status"] != "ok")
    flagged = sum(1 for w in wells if w["qc"])
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quorix plates</title><style>"
            "body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin-bottom:2em}"
            "td,th{border:1px solid #bbb;padding:2px 8px;text-align:left}th{background:#eef}"
            ".flag{background:#fde8e8}</style></head><body>"
            f"<h1>Quorix: {len(plates)} plates</h1>"
            f"<p>{len(plates) - failed} analysed, {failed} failed; {len(wells)} rows, {flagged} wells with quality flags "
            "(highlighted).</p><h2>Plates</h2>"
            + table(PLATE_COLUMNS, plates, lambda r: r["status"] != "ok" or bool(r.get("flagged")))
            + "<h2>Wells</h2>" + table(WELL_COLUMNS, wells, lambda r: r["status"] != "ok" or bool(r["qc"]))
            + "</body></html>\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--csv", required=True)
    p.add_argument("--json", required=True)
    p.add_argument("--plates", required=True)
    p.add_argument("--html", required=True)
    p.add_argument("results", nargs="*")
    a = p.parse_args()

    results = []
    for path in a.results:
        try:
            with open(path, encoding="utf-8") as f:
                results.append(json.load(f))
        except (OSError, ValueError) as e:
            name = os.path.basename(os.path.dirname(path))
            results.append({"plate": name, "status": "failed", "reason": f"no readable result ({e})"})
    results.sort(key=lambda r: r["plate"])
    wells = [row for r in results for row in well_rows(r)]
    plates = plate_rows(results)
    grouped = [{"plate": r["plate"], "folder": r.get("folder", ""), "status": r.get("status", "failed"),
                "reason": r.get("reason", ""), "wells": [w for w in wells if w["plate"] == r["plate"] and w["well"]]}
               for r in results]
    write_atomically(a.csv, to_csv(WELL_COLUMNS, wells))
    write_atomically(a.plates, to_csv(PLATE_COLUMNS, plates))
    write_atomically(a.html, to_html(wells, plates))
    write_atomically(a.json, json.dumps({"plates": grouped, "plate_summary": plates}, indent=1) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
