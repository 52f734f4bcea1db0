#!/usr/bin/env bash
# How a whole Read grows with the size of the collection: 10,000, 30,000 and
# 100,000 files (or the counts given) made as sparse copies of the benchmark
# corpus's files (distinct files: the walk lists a hard-linked file once), each
# read into a saved list under GNU time. Prints wall time, files per second and
# peak memory per count. Usage: bench/read_scale.sh [BUILD_DIR] [COUNT...]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 30000 100000)
corpus=/tmp/tagwell-bench-corpus-$(id -u)
scale=/tmp/tagwell-bench-scale-$(id -u)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg" TAGWELL_STATE_DIR="$work/state"
[ -d "$corpus" ] || "$build/bench_read_files" --benchmark_filter=BM_BareSystemCalls >/dev/null

# Grows the shared scale folder to the largest count: 100 files per album folder,
# 10 albums per artist, each file a sparse copy of a corpus file (its data
# stretches written, its holes left as holes).
max=$(printf '%s\n' "${counts[@]}" | sort -n | tail -1)
/usr/bin/python3 - "$corpus" "$scale" "$max" <<'PY'
import os, sys
corpus, scale, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
sources = sorted(os.path.join(d, n) for d, _, ns in os.walk(corpus) for n in ns if n.endswith(".mp3"))
def stretches(path):
    with open(path, "rb") as f:
        fd, size, pos, out = f.fileno(), os.fstat(f.fileno()).st_size, 0, []
        while pos < size:
            try:
                data = os.lseek(fd, pos, os.SEEK_DATA)
            except OSError:
                break
            hole = os.lseek(fd, data, os.SEEK_HOLE)
            out.append((data, os.pread(fd, hole - data, data)))
            pos = hole
        return size, out
templates = [stretches(p) for p in sources[:50]]
made = 0
for i in range(count):
    folder = os.path.join(scale, "artist %03d" % (i // 1000), "album %02d" % (i // 100 % 10))
    path = os.path.join(folder, "%02d track %06d.mp3" % (i % 100, i))
    if os.path.exists(path):
        continue
    os.makedirs(folder, exist_ok=True)
    size, parts = templates[i % len(templates)]
    with open(path, "wb") as f:
        for offset, data in parts:
            f.seek(offset)
            f.write(data)
        f.truncate(size)
    made += 1
print("scale folder: %d files made, %d asked" % (made, count), file=sys.stderr)
PY

# Each count reads the first count // 1000 artist folders (1,000 files each)
# through a folder of symbolic links (the walk follows links to folders).
printf '| files | wall | files/s | peak memory |\n|---|---|---|---|\n'
for count in "${counts[@]}"; do
  view="$work/view-$count"
  mkdir -p "$view"
  for ((a = 0; a < count / 1000; a++)); do ln -s "$scale/$(printf 'artist %03d' "$a")" "$view/"; done
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$build/tagwell" read "$view" -o "$work/list-$count.xlsx" --force \
    >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt"; exit 1; }
  read -r wall kib <"$work/time.txt"
  printf '| %s | %s s | %s | %s MB |\n' "$count" "$wall" \
    "$(/usr/bin/python3 -c "print(round($count / max($wall, 0.001)))")" "$((kib / 1024))"
done
