#!/usr/bin/env bash
# Wall time of whole runs of the tagwell executable against /bin/true in the
# same run: `--version` (no start-up) and `about` (a full start of the add-in),
# each with its goal (within 5 ms and 10 ms of /bin/true), and the shared
# objects a start maps (libcurl, ICU and libzip are loaded only when a command
# uses them). Usage: bench/time_host.sh build/tagwell [runs]
set -euo pipefail
tagwell=${1:-build/tagwell}
runs=${2:-50}
export TAGWELL_CONFIG_DIR="$(mktemp -d)"
trap 'rm -rf "$TAGWELL_CONFIG_DIR"' EXIT
"$tagwell" about >/dev/null

# Mean wall time of one run of the command, in microseconds.
mean_us() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$@" >/dev/null; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}

# Process creation alone costs this much here; compare against it.
base=$(mean_us /bin/true)
echo "/bin/true (process baseline): $base us per run"
for pair in "--version:5000" "about:10000"; do
  args=${pair%%:*}
  goal=${pair##*:}
  mean=$(mean_us "$tagwell" $args)
  above=$(( mean - base ))
  verdict="met"
  [ "$above" -le "$goal" ] || verdict="NOT met"
  echo "tagwell $args: $mean us per run, $above us above the baseline (goal: within $goal us: $verdict; mean of $runs)"
done

# What the dynamic loader maps for a full start.
loaded=$(LD_DEBUG=libs "$tagwell" about 2>&1 >/dev/null | sed -n 's/.*calling init: //p' | xargs -rn1 basename | sort -u)
echo "shared objects of a full start: $(echo $loaded)"
late=$(grep -E '^lib(curl|icu|zip|crypto)' <<<"$loaded" || true)
[ -z "$late" ] || echo "loaded at start although only some commands use them: $(echo $late)"
