#!/usr/bin/env python3
"""Paired comparison of two builds of orvix_compressor_bench's whole-block benchmark.

    bench/compare_builds.py OLD_BENCH NEW_BENCH [--rounds 9] [--filter processBlock] [--callgrind]

Runs the two programs alternately (which one starts switches every round), each with a few
repetitions, and prints per case the fastest time per stereo frame of each build over all rounds,
the ratio new/old and in how many rounds the new build was the slower. A busy machine slows single
runs; the fastest of many alternating runs is what the two builds can do.

Where the program reports it, the fastest pass through its programme (each block at its fastest time
of the run) is printed below each case: interruptions by other load slow single blocks, which that
figure leaves out, so it moves far less than the whole-run times on a busy machine.

With --callgrind it also counts the instructions per stereo frame of each case under valgrind's
callgrind (the timed loops switch its instrumentation on), a figure no other load changes. Where
the kernel lets the program count instructions itself, its instr_per_frame column is printed too.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile


def run_once(binary, name_filter, repetitions, min_time):
    out = subprocess.run(
        [binary, f"--benchmark_filter={name_filter}", f"--benchmark_repetitions={repetitions}",
         f"--benchmark_min_time={min_time}", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        case = b["run_name"]
        entry = results.setdefault(case, {"ns": [], "instr": [], "pass": []})
        entry["ns"].append(b["per_frame"] * 1e9)
        if "fastest_pass_per_frame" in b:
            entry["pass"].append(b["fastest_pass_per_frame"] * 1e9)
        if "instr_per_frame" in b:
            entry["instr"].append(b["instr_per_frame"])
    return {case: {"ns": min(e["ns"]), "instr": min(e["instr"]) if e["instr"] else None,
                   "pass": min(e["pass"]) if e["pass"] else None}
            for case, e in results.items()}


def count_instructions(binary, case):
    """Instructions per frame of one case under callgrind, counted in the benchmark's thread."""
    with tempfile.TemporaryDirectory() as folder:
        profile = os.path.join(folder, "callgrind.out")
        out = subprocess.run(
            ["valgrind", "--tool=callgrind", "--instr-atstart=no", "--separate-threads=yes",
             f"--callgrind-out-file={profile}",
             binary, f"--benchmark_filter=^{re.escape(case)}$", "--benchmark_min_time=0.3",
             "--benchmark_format=json"],
            check=True, capture_output=True, text=True).stdout
        frames = json.loads(out)["benchmarks"][-1]["frames_measured"]
        # Thread 1 is the one that runs the blocks; the meters' and analysers' threads are left out.
        with open(profile + "-01") as f:
            totals = [line for line in f if line.startswith(("summary:", "totals:"))]
        return int(totals[-1].split()[1]) / frames


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", default="0.1")
    parser.add_argument("--filter", default="processBlock")
    parser.add_argument("--callgrind", action="store_true")
    args = parser.parse_args()

    builds = {"old": args.old, "new": args.new}
    fastest = {"old": {}, "new": {}}
    fastest_pass = {"old": {}, "new": {}}
    slower_rounds = {}
    for r in range(args.rounds):
        order = ["old", "new"] if r % 2 == 0 else ["new", "old"]
        this_round = {}
        for build in order:
            this_round[build] = run_once(builds[build], args.filter, args.repetitions, args.min_time)
            for case, result in this_round[build].items():
                best = fastest[build].get(case)
                if best is None or result["ns"] < best["ns"]:
                    fastest[build][case] = result
                if result["pass"] is not None:
                    fastest_pass[build][case] = min(result["pass"], fastest_pass[build].get(case, result["pass"]))
        for case in this_round["new"]:
            if case in this_round["old"]:
                slower = this_round["new"][case]["ns"] > this_round["old"][case]["ns"]
                slower_rounds[case] = slower_rounds.get(case, 0) + (1 if slower else 0)
        print(f"round {r + 1}/{args.rounds} done", file=sys.stderr)

    print(f"{'case':40} {'old ns/frame':>12} {'new ns/frame':>12} {'new/old':>8} {'new slower':>10}")
    for case in fastest["new"]:
        old = fastest["old"].get(case)
        new = fastest["new"][case]
        if old is None:
            continue
        print(f"{case:40} {old['ns']:12.2f} {new['ns']:12.2f} {new['ns'] / old['ns']:8.3f} "
              f"{slower_rounds.get(case, 0):>4}/{args.rounds}")
        if case in fastest_pass["old"] and case in fastest_pass["new"]:
            old_pass, new_pass = fastest_pass["old"][case], fastest_pass["new"][case]
            print(f"{'  fastest pass (each block its fastest)':40} {old_pass:12.2f} {new_pass:12.2f} {new_pass / old_pass:8.3f}")
        if old["instr"] is not None and new["instr"] is not None:
            print(f"{'  instructions per frame (perf)':40} {old['instr']:12.1f} {new['instr']:12.1f}")

    if args.callgrind:
        print(f"\n{'case':40} {'old instr/frame':>15} {'new instr/frame':>15}")
        for case in fastest["new"]:
            if case in fastest["old"]:
                print(f"{case:40} {count_instructions(args.old, case):15.1f} {count_instructions(args.new, case):15.1f}")


if __name__ == "__main__":
    main()
