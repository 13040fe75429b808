"""One plate of the workflow: runs `quorix-cli analyze PLATE --json --out DIR [flags]` and keeps
what it said in one JSON file, also when it failed, so that one bad plate never stops the others.

The result file: {"plate", "folder", "status": "ok" | "failed", "reason", "exit_code",
"analysis": the program's JSON or null}. Written through a temporary file and a rename."""

import argparse
import json
import os
import subprocess
import sys

from atomic_write import write_atomically


def last_line(text):
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    return lines[-1] if lines else ""


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--plate", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--result", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("flags", nargs="*")
    a = p.parse_args()

    name = os.path.basename(os.path.normpath(a.plate))
    result = {"plate": name, "folder": a.plate, "status": "failed", "reason": "", "exit_code": None,
              "analysis": None}
    command = [a.cli, "analyze", a.plate, "--json", "--out", a.out] + a.flags
    stderr = ""
    try:
        run = subprocess.run(command, capture_output=True, text=True, errors="replace")
        stderr = run.stderr
        result["exit_code"] = run.returncode
        if run.returncode == 0:
            try:
                result["analysis"] = json.loads(run.stdout)
                result["status"] = "ok"
            except ValueError as e:
                result["reason"] = f"quorix-cli printed no readable JSON ({e})"
        else:
            result["reason"] = last_line(stderr) or f"quorix-cli ended with status {run.returncode}"
    except OSError as e:
        result["reason"] = f"cannot run {a.cli}: {e.strerror or e}"
    write_atomically(a.log, " ".join(command) + "\n" + stderr)
    write_atomically(a.result, json.dumps(result, indent=1) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
