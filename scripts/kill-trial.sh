#!/usr/bin/env bash
# Kill trial of Write: a folder of real songs (lame, tagged by mutagen) is read
# into a list, every title is edited (and the ID3v1 title of the songs that have
# a trailer), and `tagwell write LIST --all` is killed with SIGKILL at a random
# moment, RUNS times, each time on a fresh copy of the folder and the list. After
# each kill the folder is judged as the kill left it and again after a Read
# (which recovers what the kill left): per song old, new or in between, songs
# without their .mp3 name, songs whose content no file holds any more, and files
# left beside the songs. Prints one line per run and the totals.
#
#   scripts/kill-trial.sh [TAGWELL] [SONGS] [RUNS]     defaults: build/tagwell 300 60
#
# Needs lame and Debian's /usr/bin/python3 with mutagen and openpyxl. Exit status
# 1 when a song was in between, lost its name after the Read, or was lost.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
tagwell=$(realpath "${1:-$here/build/tagwell}")
songs=${2:-300}
runs=${3:-60}
helper="$here/tests/cli/helpers/song_lists.py"
command -v lame >/dev/null || { echo "lame is missing"; exit 1; }
/usr/bin/python3 -c "import mutagen, openpyxl" 2>/dev/null || { echo "mutagen/openpyxl are missing"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
export TAGWELL_STATE_DIR="$work/state"
music="$work/music"

echo "making $songs songs ..."
/usr/bin/python3 "$helper" make "$work/pristine" "$songs" || exit 1
cp -a "$work/pristine" "$music"
"$tagwell" read "$music" -o "$work/list.xlsx" 2>/dev/null >/dev/null || { echo "read failed"; exit 1; }
/usr/bin/python3 "$helper" edit "$work/list.xlsx" || exit 1
cp "$work/list.xlsx" "$work/list.pristine.xlsx"
/usr/bin/python3 "$helper" views "$music" >"$work/old.json"
start=$(date +%s.%N)
"$tagwell" write "$work/list.xlsx" --all 2>/dev/null >/dev/null || { echo "write failed"; exit 1; }
full=$(/usr/bin/python3 -c "print(f'{$(date +%s.%N) - $start:.3f}')")
/usr/bin/python3 "$helper" views "$music" >"$work/new.json"
echo "a whole write takes ${full}s; killing at random moments within it"

: >"$work/results.jsonl"
for run in $(seq 1 "$runs"); do
  rm -rf "$music" "$TAGWELL_STATE_DIR"
  cp -a "$work/pristine" "$music"
  cp "$work/list.pristine.xlsx" "$work/list.xlsx"
  delay=$(/usr/bin/python3 -c "import random; print(f'{random.uniform(0, $full):.3f}')")
  "$tagwell" write "$work/list.xlsx" --all 2>/dev/null >/dev/null &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null && killed=yes || killed=no
  wait "$pid" 2>/dev/null
  sides=$(find "$music" -type f ! -name '*.mp3' | wc -l)
  before=$(/usr/bin/python3 "$helper" judge "$work/old.json" "$work/new.json" "$music")
  "$tagwell" read "$music" -o "$work/after.xlsx" --force 2>"$work/read.err" >/dev/null
  recovered=$(grep -c "interrupted" "$work/read.err")
  after=$(/usr/bin/python3 "$helper" judge "$work/old.json" "$work/new.json" "$music" "$work/after.xlsx")
  echo "{\"run\": $run, \"delay\": $delay, \"killed\": \"$killed\", \"side_files\": $sides, \"recovered\": $recovered, \"before_read\": $before, \"after_read\": $after}" >>"$work/results.jsonl"
  /usr/bin/python3 - "$work/results.jsonl" <<'PY'
import json, sys
r = json.loads(open(sys.argv[1]).read().splitlines()[-1])
b, a = r["before_read"], r["after_read"]
print(f"run {r['run']:3d}: killed {r['killed']:3s} at {r['delay']:6.3f}s: {a['old']:4d} old {a['new']:4d} new "
      f"{len(a['between'])} between; before the Read {r['side_files']} side files, {len(b['nameless'])} without "
      f"name, {len(b['lost'])} lost; the Read recovered {r['recovered']}; after it {len(a['nameless'])} without "
      f"name, {len(a['left'])} left, {a['listed']} listed")
PY
done
/usr/bin/python3 - "$work/results.jsonl" "$songs" <<'PY'
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
songs = int(sys.argv[2])
killed = sum(r["killed"] == "yes" for r in rows)
t = lambda key, part: sum(len(r[part][key]) if isinstance(r[part][key], list) else r[part][key] for r in rows)
print(f"\n{len(rows)} runs of a write of {songs} songs, {killed} killed before the end")
print(f"per song after the Read: {t('old', 'after_read')} old, {t('new', 'after_read')} new, "
      f"{t('between', 'after_read')} in between (of {len(rows) * songs})")
print(f"before the Read: {sum(r['side_files'] for r in rows)} side files, {t('nameless', 'before_read')} songs "
      f"without their name, {t('lost', 'before_read')} songs lost; the Read recovered {sum(r['recovered'] for r in rows)}")
print(f"after the Read: {t('nameless', 'after_read')} songs without their name, {t('lost', 'after_read')} lost, "
      f"{t('left', 'after_read')} files left behind, "
      f"{sum(r['after_read']['listed'] != songs for r in rows)} lists missing a song")
bad = t('between', 'after_read') + t('nameless', 'after_read') + t('lost', 'after_read') + t('lost', 'before_read')
sys.exit(1 if bad else 0)
PY
