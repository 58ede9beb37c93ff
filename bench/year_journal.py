#!/usr/bin/env python3
"""A journal of a shop's working days, written and replayed whole, with figures.

    python3 bench/year_journal.py --tools BUILD_DIR --out DIR [--days 365] [--seed 1]

Writes DIR/year.mfdscript (examples/shop_days.py), plays it with mfdwrite into
DIR/year.mfd and DIR/year.live.txt, replays the whole journal with teskmfd into
DIR/year.replay.txt and checks that the replay equals the live print.  Prints
the journal's size, the commands, the wall time and peak memory of the writer
and of the replay (also into DIR/year.figures.txt).  Exit status 1 when a step fails or the replay differs.
Python 3 standard library only.
"""

import argparse
import filecmp
import os
import subprocess
import sys
import time


GNU_TIME = "/usr/bin/time"


def run(args, cwd, stdout=None):
    """Runs a command; its exit code, wall seconds and peak resident memory.

    The peak of a child of this process counts this process's own memory,
    which the child had until it started the command: with GNU time, which
    is small, the command's peak is measured instead; without, the figure is
    an upper bound (marked "at most")."""
    measure = os.path.exists(GNU_TIME)
    peak_file = os.path.join(cwd, ".peak")
    if measure:
        args = [GNU_TIME, "-f", "%M", "-o", peak_file] + list(args)
    start = time.monotonic()
    process = subprocess.Popen(args, cwd=cwd, stdout=stdout)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if measure:
        with open(peak_file) as f:
            peak = f"{int(f.read().split()[-1]) / 1024.0:.1f} MiB"
        os.remove(peak_file)
    else:
        peak = f"at most {usage.ru_maxrss / 1024.0:.1f} MiB"
    return code, seconds, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True, help="the build directory holding mfdwrite and teskmfd")
    parser.add_argument("--out", required=True)
    parser.add_argument("--days", type=int, default=365)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--name", default="year")
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    generator = os.path.join(here, "..", "examples", "shop_days.py")
    os.makedirs(args.out, exist_ok=True)
    out = os.path.abspath(args.out)
    tools = os.path.abspath(args.tools)
    script = os.path.join(out, args.name + ".mfdscript")
    journal = os.path.join(out, args.name + ".mfd")
    live = os.path.join(out, args.name + ".live.txt")
    replay = os.path.join(out, args.name + ".replay.txt")

    with open(script, "wb") as f:
        code, gen_seconds, _ = run([sys.executable, generator, str(args.days), "--seed", str(args.seed)], out, f)
    if code != 0:
        print(f"shop_days.py failed ({code})")
        return 1
    commands = 0
    with open(script, "rb") as f:
        for line in f:
            if line.startswith(b"cmd "):
                commands += 1

    code, write_seconds, write_peak = run(
        [os.path.join(tools, "mfdwrite"), script, journal, "--print", live], out)
    if code != 0:
        print(f"mfdwrite exit {code}")
        return 1
    code, replay_seconds, replay_peak = run(
        [os.path.join(tools, "teskmfd"), replay, journal, "0"], out)
    if code != 0:
        print(f"teskmfd exit {code}")
        return 1
    same = filecmp.cmp(live, replay, shallow=False)

    journal_bytes = os.path.getsize(journal) - 524288
    rows = [
        ("working days", f"{args.days}"),
        ("script", f"{os.path.getsize(script) / 1e6:.1f} MB, written in {gen_seconds:.1f} s"),
        ("commands", f"{commands}"),
        ("journal", f"{journal_bytes / 1e6:.1f} MB of cells ({journal_bytes // 8} cells)"),
        ("live print", f"{os.path.getsize(live) / 1e6:.1f} MB"),
        ("mfdwrite", f"{write_seconds:.1f} s, {commands / write_seconds / 1e3:.0f} k commands/s, "
                     f"peak {write_peak}"),
        ("replay (teskmfd, whole journal)", f"{replay_seconds:.1f} s, peak {replay_peak}"),
        ("replay equals the live print", "yes" if same else "NO"),
    ]
    width = max(len(name) for name, _ in rows)
    text = "".join(f"{name:<{width}}  {value}\n" for name, value in rows)
    sys.stdout.write(text)
    with open(os.path.join(out, args.name + ".figures.txt"), "w") as f:
        f.write(text)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
