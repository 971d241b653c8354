#!/usr/bin/python3
# Runs the location search benchmark beside the standard implementation (Debian's
# python3-fuzzywuzzy on python3-levenshtein) on the same 10,000 titles: checks that both give
# the same scores and order for every search text, then prints the time per keystroke of each.
#
# Usage: bench/search_compare.py BUILD_DIR/bin/search_bench
import json
import subprocess
import sys
import time

from fuzzywuzzy import fuzz

bench = sys.argv[1]
keystrokes = ["g", "ger", "germany 17"]
# Checked for equal scores only: more typing, and texts in other scripts.
extra = ["germ", "frankfurt", "мос", "zürich", "東京", "\U0001F1E9\U0001F1EA", "sao paulo", "x"]


def run(*args):
    return subprocess.run([bench, *args], check=True, capture_output=True, text=True).stdout


titles = run("--titles").splitlines()
lowered = [t.lower() for t in titles]


def standard_search(text):
    # What the picker does: lower-case both texts, score every title, stable ascending sort by
    # score, then reversed.
    query = text.lower()
    scored = [(fuzz.WRatio(query, t, full_process=False), i) for i, t in enumerate(lowered)]
    ordered = sorted(scored, key=lambda pair: pair[0])
    ordered.reverse()
    return [(i, score) for score, i in ordered]


mismatches = 0
for text in keystrokes + extra:
    ours = [tuple(map(int, line.split("\t"))) for line in run("--order", text).splitlines()]
    theirs = standard_search(text)
    if ours != theirs:
        mismatches += 1
        diff = next(k for k in range(len(ours)) if ours[k] != theirs[k])
        print("DIFFERENT for %r at %d: ours %s, standard %s (title %r)"
              % (text, diff, ours[diff], theirs[diff], titles[theirs[diff][0]]))
print("scores and order identical for %d of %d search texts over %d titles"
      % (len(keystrokes + extra) - mismatches, len(keystrokes + extra), len(titles)))

report = json.loads(run("--benchmark_filter=keystroke", "--benchmark_format=json",
                        "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"))
ours_ms = {}
for entry in report["benchmarks"]:
    if entry.get("aggregate_name") == "median":
        index = int(entry["run_name"].split("/")[1])
        ours_ms[keystrokes[index]] = (entry["real_time"], entry["cpu_time"])

print("%-12s %7s %12s %12s %18s %9s" % ("text", "letters", "talvo wall", "talvo cpu",
                                         "fuzzywuzzy cpu", "speed-up"))
for text in keystrokes:
    runs = []
    for _ in range(3):
        start = time.process_time()
        standard_search(text)
        runs.append((time.process_time() - start) * 1000)
    standard = sorted(runs)[1]
    wall, cpu = ours_ms[text]
    print("%-12s %7d %9.2f ms %9.2f ms %15.1f ms %8.0fx" % (repr(text), len(text), wall, cpu,
                                                            standard, standard / cpu))
sys.exit(1 if mismatches else 0)
