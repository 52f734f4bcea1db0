#!/usr/bin/env bash
# Whole commands as a user runs them, each beside its peer in one run, on the
# ~2000-file benchmark corpus (made by bench_read_files): median wall times of
# alternating runs, and the ratio to each goal (the Write of an unchanged list
# also counts the mp3 files it opens, with strace). The machine may be shared:
# read the ratios, not the times. Usage: bench/speed_table.sh [BUILD_DIR] [RUNS] [--no-xlsx]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
corpus=/tmp/tagwell-bench-corpus-$(id -u)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" TAGWELL_STATE_DIR="$work/state"

# The corpus is made (or checked and reused) by the reading benchmark.
"$build/bench_read_files" --benchmark_filter=BM_BareSystemCalls --benchmark_min_time=0.01 >/dev/null 2>&1 ||
  "$build/bench_read_files" --benchmark_filter=BM_BareSystemCalls >/dev/null

# The write job's files: a copy of the corpus read into a list whose "Title v2"
# and "Comment v2" are edited on every row; each run starts from the same copy.
cp -a --sparse=always "$corpus" "$work/pristine"
"$build/tagwell" read "$work/pristine" -o "$work/list.xlsx" --force >/dev/null
cp -a --sparse=always "$work/pristine" "$work/pristine.orig"
# The unchanged list: the corpus read as it is (its files are old enough for
# their times to vouch for them), and a copy without the baseline sheet; both
# saved by openpyxl, so that the two lists differ in that sheet alone.
"$build/tagwell" read "$corpus" -o "$work/read.xlsx" --force >/dev/null
/usr/bin/python3 - "$work/read.xlsx" "$work/unchanged.xlsx" "$work/nobaseline.xlsx" <<'PY'
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
book.save(sys.argv[2])
del book["tagwell baseline"]
book.save(sys.argv[3])
PY
/usr/bin/python3 - "$work/list.xlsx" "$work/edited.xlsx" <<'PY'
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
for header in sheet.iter_rows(max_row=10):
    names = {c.value: c.column for c in header if c.value}
    if "Full file name" in names:
        break
for row in range(header[0].row + 1, sheet.max_row + 1):
    if sheet.cell(row, names["Full file name"]).value:
        sheet.cell(row, names["Title v2"]).value = "Edited title %d" % row
        sheet.cell(row, names["Comment v2"]).value = "Edited comment of row %d" % row
book.save(sys.argv[2])
PY

/usr/bin/python3 - "$build" "$corpus" "$work" "$here" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time
build, corpus, work, here, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
tw = os.path.join(build, "tagwell")
files = sum(1 for _, _, names in os.walk(corpus) for n in names if n.lower().endswith(".mp3"))

def restore():
    # The edited list points at work/pristine; put the unedited files back.
    subprocess.run(["cp", "-a", "--sparse=always", "--no-target-directory",
                    os.path.join(work, "pristine.orig"), os.path.join(work, "pristine")], check=True)
    shutil.copyfile(os.path.join(work, "edited.xlsx"), os.path.join(work, "run.xlsx"))

def median_times(commands, prepare=None):
    """Runs the commands alternately, `runs` times each after one warm-up; medians in seconds."""
    times = [[] for _ in commands]
    for round_ in range(runs + 1):
        for i, command in enumerate(commands):
            if prepare: prepare()
            start = time.perf_counter()
            subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            if round_: times[i].append(time.perf_counter() - start)
    return [statistics.median(t) for t in times]

def row(what, ours, peer, ratio, goal):
    print("| %s | %.0f ms | %.0f ms | %s | %s |" % (what, ours * 1000, peer * 1000, ratio, goal))

print("files: %d, runs: %d (medians)\n" % (files, runs))
print("| what | tagwell | peer | ratio | goal |")
print("|---|---|---|---|---|")
taglib = os.path.join(build, "taglib_walk")
bare = os.path.join(build, "bare_walk")
info = [tw, "info", corpus]
if os.path.exists(taglib):
    ours, peer = median_times([info, [taglib, corpus]])
    row("`tagwell info DIR` vs TagLib MPEG::File walk", ours, peer, "%.2fx faster" % (peer / ours), ">= 3x faster")
ours, peer = median_times([info, [bare, corpus]])
row("`tagwell info DIR` vs the bare system calls", ours, peer, "%.2fx the limit" % (ours / peer), "<= 1.5x the limit")
out = os.path.join(work, "read.xlsx")
if os.path.exists(taglib):
    ours, peer = median_times([[tw, "read", corpus, "-o", out, "--force"], [taglib, corpus]])
    row("`tagwell read DIR -o list.xlsx` vs TagLib's walk", ours, peer, "%.2fx TagLib's time" % (ours / peer),
        "<= 0.5x")
version, about, true = median_times([[tw, "--version"], [tw, "about"], ["/bin/true"]])
row("`tagwell --version` vs /bin/true", version, true, "+%.1f ms" % ((version - true) * 1000), "<= +5 ms")
row("`tagwell about` vs /bin/true", about, true, "+%.1f ms" % ((about - true) * 1000), "<= +10 ms")
run = os.path.join(work, "run.xlsx")
ours, peer = median_times([[tw, "write", run, "--all"],
                           ["/usr/bin/python3", os.path.join(here, "peers", "openpyxl_mutagen_write.py"), run]],
                          prepare=restore)
row("`tagwell write LIST --all` (Title, Comment edited) vs openpyxl + mutagen", ours, peer,
    "%.0f vs %.0f files/s: %.2fx" % (files / ours, files / peer, peer / ours), ">= 2.5x")

# A Write of a list that changes nothing: the list as Read left it (its rows'
# baselines trusted) beside the same list without its baseline sheet (every
# file read to find that nothing changed). Each run starts from fresh copies,
# as a Write renews the entries it could not trust and saves the list.
def fresh_lists():
    shutil.copyfile(os.path.join(work, "unchanged.xlsx"), os.path.join(work, "run-trusted.xlsx"))
    shutil.copyfile(os.path.join(work, "nobaseline.xlsx"), os.path.join(work, "run-read.xlsx"))
trusted, reading = os.path.join(work, "run-trusted.xlsx"), os.path.join(work, "run-read.xlsx")
ours, peer = median_times([[tw, "write", trusted, "--all"], [tw, "write", reading, "--all"]], prepare=fresh_lists)
fresh_lists()
opened = "?"
if shutil.which("strace"):
    trace = os.path.join(work, "trace")
    subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=open,openat", tw, "write", trusted, "--all"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    opened = sum(1 for line in open(trace) if ".mp3\"" in line)
row("`tagwell write LIST --all` of an unchanged list vs the same list without its baselines", ours, peer,
    "%.2fx faster; %s mp3 files opened" % (peer / ours, opened), "no mp3 file opened")
PY
if [ "${3:-}" != "--no-xlsx" ]; then
  echo
  "$here/xlsx_peers.sh" "$build"
fi
