#!/usr/bin/env python3
"""The whole replay beside gzip -d of its own output, timed in one run.

    python3 bench/replay_vs_gzip.py --tools BUILD_DIR [--reference OLD_BUILD_DIR]
                                    [--days 40] [--seed 1] [--runs 9] [--work DIR]

Writes a journal of DAYS working days of a shop (examples/shop_days.py, then
mfdwrite), replays it whole once (teskmfd out.txt j.mfd 0) and compresses
that output (gzip -c out.txt > out.txt.gz).  Then, RUNS rounds, each in a
different order, it times:

    replay        teskmfd out.txt j.mfd 0
    gzip -d       gzip -dc out.txt.gz > gunzip.txt
    listing       mfdinspect commands j.mfd > /dev/null
    one document  teskmfd one.txt j.mfd 2 COO COO 1   (a COO near the end)

and, with --reference, the same three tools of another build (the tree before
a change) in the same rounds.  It prints the median wall and CPU (user +
system) time of each, the output text per second, the ratios replay / gzip -d,
listing / replay and one document / replay, and the peak memory of one more
replay measured by GNU time (/usr/bin/time) when it is there.  Every timed
replay is compared with the first one.

Exit status 1 when a step fails or an output differs.  Python 3 standard
library only.
"""

import argparse
import filecmp
import os
import re
import statistics
import subprocess
import sys
import time

GNU_TIME = "/usr/bin/time"


def timed(args, cwd, stdout_path=None):
    """Runs a command: its exit code, wall seconds and CPU seconds."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        process = subprocess.Popen(args, cwd=cwd, stdout=out)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
    finally:
        if stdout_path:
            out.close()
    return os.waitstatus_to_exitcode(status), wall, usage.ru_utime + usage.ru_stime


def peak_mib(args, cwd):
    """The peak resident memory of a command by GNU time, or None."""
    if not os.path.exists(GNU_TIME):
        return None
    peak_file = os.path.join(cwd, ".peak")
    code = subprocess.call([GNU_TIME, "-f", "%M", "-o", peak_file] + list(args), cwd=cwd,
                           stdout=subprocess.DEVNULL)
    with open(peak_file) as f:
        kib = int(f.read().split()[-1])
    os.remove(peak_file)
    return kib / 1024.0 if code == 0 else None


def tool(directory, name):
    path = os.path.join(os.path.abspath(directory), name)
    if not os.path.exists(path):
        sys.exit(f"no {name} in {directory}")
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True, help="the build directory holding the tools")
    parser.add_argument("--reference", help="another build's directory, timed beside it")
    parser.add_argument("--days", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--work", default="replay_vs_gzip")
    args = parser.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    generator = os.path.join(here, "..", "examples", "shop_days.py")
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    builds = [("", args.tools)] + ([("old ", args.reference)] if args.reference else [])

    # The journal and the text to decompress.
    script = os.path.join(work, "days.mfdscript")
    with open(script, "wb") as f:
        if subprocess.call([sys.executable, generator, str(args.days), "--seed", str(args.seed)],
                           stdout=f) != 0:
            sys.exit("shop_days.py failed")
    journal = os.path.join(work, "j.mfd")
    if subprocess.call([tool(args.tools, "mfdwrite"), script, journal], cwd=work,
                       stdout=subprocess.DEVNULL) != 0:
        sys.exit("mfdwrite failed")
    first = os.path.join(work, "first.txt")
    if subprocess.call([tool(args.tools, "teskmfd"), first, journal, "0"], cwd=work) != 0:
        sys.exit("teskmfd failed")
    with open(first + ".gz", "wb") as f:
        if subprocess.call(["gzip", "-c", first], stdout=f) != 0:
            sys.exit("gzip failed")
    with open(first, "rb") as f:
        coos = re.findall(rb"COO:(\d{6})", f.read())
    if not coos:
        sys.exit("no COO in the replay")
    coo = str(max(1, int(coos[-1]) - 5))

    cases = [("gzip -d", ["gzip", "-dc", first + ".gz"], "gunzip.txt", None)]
    for label, directory in builds:
        teskmfd = tool(directory, "teskmfd")
        mfdinspect = tool(directory, "mfdinspect")
        cases += [
            (label + "replay", [teskmfd, "out.txt", journal, "0"], None, "out.txt"),
            (label + "listing", [mfdinspect, "commands", journal], None, None),
            (label + "one document", [teskmfd, "one.txt", journal, "2", coo, coo, "1"], None, None),
        ]

    walls = {name: [] for name, *_ in cases}
    cpus = {name: [] for name, *_ in cases}
    for run in range(args.runs):
        # Each round starts with a different case.
        shift = run % len(cases)
        for name, command, stdout_name, output in cases[shift:] + cases[:shift]:
            stdout_path = os.path.join(work, stdout_name) if stdout_name else None
            code, wall, cpu = timed(command, work, stdout_path)
            if code != 0:
                sys.exit(f"{name}: exit {code}")
            if output and not filecmp.cmp(first, os.path.join(work, output), shallow=False):
                print(f"{name}: the output differs from the first replay")
                return 1
            walls[name].append(wall)
            cpus[name].append(cpu)

    wall = {name: statistics.median(v) for name, v in walls.items()}
    cpu = {name: statistics.median(v) for name, v in cpus.items()}
    text_mb = os.path.getsize(first) / 1e6
    journal_mb = (os.path.getsize(journal) - 524288) / 1e6
    print(f"journal: {args.days} days, {journal_mb:.1f} MB of cells; output text {text_mb:.1f} MB; "
          f"one document: COO {coo}; {args.runs} rounds")
    print(f"{'':<18}{'wall (median)':>14}{'cpu (median)':>14}{'text MB/s':>11}")
    for name, *_ in cases:
        rate = f"{text_mb / wall[name]:.0f}" if "one document" not in name and "listing" not in name else ""
        print(f"{name:<18}{wall[name]:>12.3f} s{cpu[name]:>12.3f} s{rate:>11}")
    for label, _ in builds:
        replay = label + "replay"
        print(f"{label}replay / gzip -d      {wall[replay] / wall['gzip -d']:6.2f} wall"
              f"  {cpu[replay] / cpu['gzip -d']:6.2f} cpu")
        print(f"{label}listing / replay      {wall[label + 'listing'] / wall[replay]:6.2f} wall"
              f"  {cpu[label + 'listing'] / cpu[replay]:6.2f} cpu")
        print(f"{label}one document / replay {wall[label + 'one document'] / wall[replay]:6.3f} wall"
              f"  {cpu[label + 'one document'] / cpu[replay]:6.3f} cpu")
    if args.reference:
        print(f"old replay / replay     {wall['old replay'] / wall['replay']:6.2f} wall"
              f"  {cpu['old replay'] / cpu['replay']:6.2f} cpu")
        print(f"old listing / listing   {wall['old listing'] / wall['listing']:6.2f} wall"
              f"  {cpu['old listing'] / cpu['listing']:6.2f} cpu")
    for label, directory in builds:
        peak = peak_mib([tool(directory, "teskmfd"), "peak.txt", journal, "0"], work)
        if peak is not None:
            print(f"{label}replay peak memory    {peak:.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
