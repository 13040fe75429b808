"""The many-plate workflow end to end: three simulated plates and a broken folder through
Snakemake give a summary whose calls equal separate `quorix-cli analyze` runs, the broken plate is
a "failed" row, and after a fourth plate is added a dry run has exactly one plate job to do.
Exit status 77 (skipped) when Snakemake is not installed."""

import argparse
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
FLAGS = {"reference_2c": "90"}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        fail(f"{' '.join(cmd)} ended with {r.returncode}:\n{r.stdout}\n{r.stderr}")
    return r


def snakemake(args, cli, snakefile, plates, results, extra=()):
    config = [f"plates={plates}", f"results={results}", f"quorix_cli={cli}"]
    config += [f"{k}={v}" for k, v in FLAGS.items()]
    return run(["snakemake", "-s", snakefile, "--cores", "2", *extra, "--config", *config], cwd=os.path.dirname(results))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--snakefile", required=True)
    a = p.parse_args()
    a.cli, a.snakefile = os.path.abspath(a.cli), os.path.abspath(a.snakefile)
    if not shutil.which("snakemake"):
        print("snakemake is not installed (scripts/install-deps.sh installs it): skipped")
        return SKIP

    with tempfile.TemporaryDirectory() as tmp:
        plates = os.path.join(tmp, "plates")
        results = os.path.join(tmp, "results")
        for seed in (11, 12, 13):
            run([a.cli, "simulate", os.path.join(plates, f"plate{seed}"), "--wells", "96", "--events", "1500",
                 "--seed", str(seed)])
        broken = os.path.join(plates, "broken")
        os.makedirs(broken)
        with open(os.path.join(broken, "broken_A01.fcs"), "w") as f:
            f.write("not an FCS file")
        snakemake([], a.cli, a.snakefile, plates, results)

        with open(os.path.join(results, "summary.csv"), newline="") as f:
            rows = list(csv.DictReader(f))
        failed = [r for r in rows if r["plate"] == "broken"]
        if len(failed) != 1 or failed[0]["status"] != "failed" or not failed[0]["reason"]:
            fail(f"the broken plate should be one failed row with a reason: {failed}")
        for seed in (11, 12, 13):
            name = f"plate{seed}"
            mine = {r["well"]: r for r in rows if r["plate"] == name}
            flags = []
            for k, v in FLAGS.items():
                flags += ["--" + k.replace("_", "-"), v]
            alone = json.loads(run([a.cli, "analyze", os.path.join(plates, name), "--json", *flags]).stdout)
            if len(mine) != len(alone["wells"]) or not mine:
                fail(f"{name}: {len(mine)} rows in the summary, {len(alone['wells'])} wells analysed alone")
            for w in alone["wells"]:
                row = mine.get(w["name"])
                level = str(w["ploidy_level"]) if w["ploidy_level"] else ""
                if row is None or row["level"] != level or row["status"] != "ok":
                    fail(f"{name} {w['name']}: summary {row} against level {level!r} alone")
                if row["qc"] != ";".join(w.get("qc") or []):
                    fail(f"{name} {w['name']}: qc {row['qc']!r} against {w.get('qc')!r}")
        with open(os.path.join(results, "plates.csv"), newline="") as f:
            plate_rows = {r["plate"]: r for r in csv.DictReader(f)}
        if set(plate_rows) != {"broken", "plate11", "plate12", "plate13"} or plate_rows["broken"]["status"] != "failed":
            fail(f"plates.csv: {plate_rows}")

        run([a.cli, "simulate", os.path.join(plates, "plate14"), "--wells", "96", "--events", "1500", "--seed", "14"])
        dry = snakemake([], a.cli, a.snakefile, plates, results, extra=["--dry-run"])
        jobs = re.search(r"^analyze_plate\s+(\d+)", dry.stdout, re.M)
        if not jobs or jobs.group(1) != "1":
            fail("a dry run after adding one plate should have one plate job:\n" + dry.stdout)
    print("workflow: summary equals separate runs; broken plate failed; one new job after adding a plate")
    return 0


if __name__ == "__main__":
    sys.exit(main())
