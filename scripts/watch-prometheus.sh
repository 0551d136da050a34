#!/usr/bin/env bash
# End to end, in real time: Debian's Prometheus, on 127.0.0.1, scrapes a watch
# of the simulated installation with the example alerting rules loaded, and
# its HTTP API must show station 01's request count growing. Installs
# Prometheus first if it is missing (scripts/setup.sh --prometheus); stops
# everything it started. Not part of the default test run: it takes about
# half a minute of real time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QNDT_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/setup.sh" --prometheus
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target qndt-cli -j2 >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "watch-prometheus: $*" >&2
  for log in "$work"/*.log; do echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; done
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
within() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}

# A free TCP port on 127.0.0.1 for Prometheus (the watch takes any with :0).
prometheus_port=
for port in $(seq 19090 19190); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then prometheus_port=$port; break; fi
done
[ -n "$prometheus_port" ] || fail "no free port between 19090 and 19190"

"$build/qndt-cli" watch --port sim --listen 127.0.0.1:0 >"$work/watch.log" 2>&1 &
pids+=($!)
within 10 grep -q 'metrics at http://' "$work/watch.log" || fail "the watch did not start"
target=$(sed -n 's|.*metrics at http://\([^/]*\)/metrics.*|\1|p' "$work/watch.log")

cat >"$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $root/docs/watch-alerts.yml
scrape_configs:
  - job_name: qndt-watch
    static_configs:
      - targets: ['$target']
YAML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
  --web.listen-address="127.0.0.1:$prometheus_port" --log.level=warn >"$work/prometheus.log" 2>&1 &
pids+=($!)
api=http://127.0.0.1:$prometheus_port
within 30 curl -fs "$api/-/ready" -o /dev/null || fail "Prometheus did not get ready"

# The one value of an instant query, or nothing.
query() {
  curl -fs "$api/api/v1/query" --data-urlencode "query=$1" |
    sed -n 's/.*"value":\[[^,]*,"\([^"]*\)"\].*/\1/p'
}
requests='sum(qndt_watch_requests_total{bus="device",address="01",kind="station_status"})'
has_requests() { first=$(query "$requests"); [ -n "$first" ]; }
within 20 has_requests || fail "Prometheus has no request count for station 01"
grows() { now=$(query "$requests"); [ -n "$now" ] && [ "${now%.*}" -gt "${first%.*}" ]; }
within 20 grows || fail "station 01's request count stayed at $first"
[ "$(query 'up{job="qndt-watch"}')" = 1 ] || fail "Prometheus does not see the watch up"
curl -fs "$api/api/v1/rules" | grep -q '"QuentaDeviceStoppedAnswering"' || fail "the alerting rules are not loaded"
replies=$(query 'sum(qndt_watch_replies_total{bus="device",address="01",kind="station_status"})')
echo "watch-prometheus: ok; Prometheus on 127.0.0.1:$prometheus_port scraped the watch at $target:" \
     "station 01 requests $first, then $now ($replies replies); rules loaded"
