#!/usr/bin/env bash
# Long run: starts the tool on a virtual display (Xvfb) against the simulated
# installation on the real clock, starts a local scan and lets it run, and
# records the tool's resident memory and CPU share every ten seconds.
#   scripts/soak.sh [minutes] [csv]     defaults: 60 minutes, build/soak.csv
# Env: QNDT_BIN picks the binary (default build/qndt). Run it niced; it
# prints a summary at the end and leaves the samples in the CSV.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-60}
csv=${2:-$root/build/soak.csv}
bin=${QNDT_BIN:-$root/build/qndt}
interval=10
[ -x "$bin" ] || { "$root/scripts/setup.sh"; "$root/scripts/build.sh" >/dev/null; }

. "$root/scripts/xvfb-tool.sh"
start_tool "$bin"

main=$(window "Norvel Quenta Diagnostic Tool Rev 1.21")
sleep 0.5
click "$main" 40 26; sleep 0.5; xdotool key End Return; sleep 0.5   # "Demo (simulated installation)"
click "$main" 150 104                                                 # local scan
scan=$(window "Norvel Quenta Diagnostic Tool - Local Scan")
sleep 4                                                               # discovery
click "$scan" 60 24; sleep 0.3                                        # Start
click "$scan" 38 86                                                   # station 01 on view
sleep 2
screenshot "$scan" "${csv%.csv}.png"                                  # what ran, for the record

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$tool/stat"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$tool/status"; }

echo "seconds,rss_kb,cpu_percent" >"$csv"
start=$(date +%s.%N)
prev_t=$start
prev_c=$(cpu_ticks)
end=$(awk -v s="$(date +%s)" -v m="$minutes" 'BEGIN { printf "%d", s + m * 60 }')
while [ "$(date +%s)" -lt "$end" ]; do
  sleep "$interval"
  kill -0 "$tool" 2>/dev/null || { echo "the tool ended during the run" >&2; exit 1; }
  now=$(date +%s.%N)
  c=$(cpu_ticks)
  line=$(awk -v t="$now" -v s="$start" -v pt="$prev_t" -v c="$c" -v pc="$prev_c" -v hz="$ticks" -v r="$(rss_kb)" \
    'BEGIN { printf "%.0f,%d,%.2f", t - s, r, 100 * (c - pc) / hz / (t - pt) }')
  echo "$line" >>"$csv"
  prev_t=$now
  prev_c=$c
done

screenshot "$scan" "${csv%.csv}-end.png"                              # still scanning?
awk -F, 'NR == 2 { first = $2 } NR > 1 { last = $2; if ($2 > max) max = $2; cpu += $3; n++; if ($3 > peak) peak = $3 }
  END { printf "samples %d; RSS first %d kB, last %d kB, max %d kB, growth %d kB; CPU mean %.2f %%, peak %.2f %%\n",
        n, first, last, max, last - first, cpu / n, peak }' "$csv"
