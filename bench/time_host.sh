#!/usr/bin/env bash
# Wall time of whole runs of the tagwell executable: `--version` (no start-up)
# and `about` (a full start of the add-in). Usage: bench/time_host.sh build/tagwell [runs]
set -euo pipefail
tagwell=${1:-build/tagwell}
runs=${2:-50}
export TAGWELL_CONFIG_DIR="$(mktemp -d)"
trap 'rm -rf "$TAGWELL_CONFIG_DIR"' EXIT
"$tagwell" about >/dev/null
# Process creation alone costs this much here; compare against it.
start=$(date +%s%N)
for _ in $(seq "$runs"); do /bin/true; done
end=$(date +%s%N)
base=$(( (end - start) / runs / 1000 ))
echo "/bin/true (process baseline): $base us per run"
for args in "--version" "about"; do
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$tagwell" $args >/dev/null; done
  end=$(date +%s%N)
  mean=$(( (end - start) / runs / 1000 ))
  echo "tagwell $args: $mean us per run, $(( mean - base )) us above the baseline (mean of $runs)"
done
