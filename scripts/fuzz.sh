#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them.
#   scripts/fuzz.sh [seconds] [target...]   each target for that long (default 60)
#   scripts/fuzz.sh --runs N [target...]     each target for N inputs
#   scripts/fuzz.sh --smoke                  replay seeds and regressions, then a
#                                            few seconds each (the test run's check)
# QNDT_FUZZ_DIR sets the build directory (default build/fuzz-clang);
# QNDT_FUZZ_ARGS adds libFuzzer options (-entropic=0 trades some guidance
# for speed on long runs). The
# growing corpus lives there; the seeds in fuzz/corpus stay as they are. A
# crash leaves its input in <dir>/crashes/: fix it, then keep the input in
# fuzz/regressions/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${QNDT_FUZZ_DIR:-$root/build/fuzz-clang}
mode=time limit=60
case "${1:-}" in
  --smoke) mode=smoke limit=${QNDT_FUZZ_SMOKE_SECONDS:-3}; shift ;;
  --runs) mode=runs limit=$2; shift 2 ;;
  [0-9]*) limit=$1; shift ;;
esac
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(codec transactions capture stationtypes decoder record largerecord)

[ "$mode" = smoke ] || "$root/scripts/setup.sh" --fuzz
# Configured every time (quick when nothing changed), so new targets appear.
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DQNDT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

# A smaller quarantine than the default keeps a run of millions of inputs
# within memory; use-after-free is still caught for the last 64 MB freed.
# Only the allocating call is kept with each allocation: the fast unwinder
# reads junk past the Qt libraries' frames, so deeper stacks all looked new,
# and their store grew without end and slowed a long run fourfold. Replay a
# crash input with a larger malloc_context_size for whole stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64:malloc_context_size=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
mkdir -p "$dir/crashes"
for t in "${targets[@]}"; do
  bin=$dir/fuzz/fuzz_$t
  seeds=$root/fuzz/corpus/$t
  regressions=$root/fuzz/regressions/$t
  # The large records are read in time that grows with the text alone: an
  # input that takes seconds is a failure (libFuzzer's timeout), not a wait.
  limits=()
  [ "$t" = largerecord ] && limits=(-timeout=10)
  # Every seed and every input that once broke something, once each.
  known=()
  for d in "$seeds" "$regressions"; do
    [ -d "$d" ] && while IFS= read -r f; do known+=("$f"); done < <(find "$d" -type f | sort)
  done
  if [ ${#known[@]} -gt 0 ]; then
    "$bin" "${limits[@]}" -runs=1 "${known[@]}" >"$dir/$t.replay.log" 2>&1 ||
      { tail -n 30 "$dir/$t.replay.log"; echo "fuzz_$t: a known input fails" >&2; exit 1; }
  fi
  if [ "$mode" = smoke ]; then
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
  else
    corpus=$dir/corpus/$t
    mkdir -p "$corpus"
  fi
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  case $mode in
    runs) budget=(-runs="$limit") ;;
    *) budget=(-max_total_time="$limit") ;;
  esac
  log=$dir/$t.log
  # shellcheck disable=SC2086
  if ! "$bin" "${budget[@]}" "${limits[@]}" ${QNDT_FUZZ_ARGS:-} -max_len=4096 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$dir/crashes/$t-" \
      "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz_$t: found a failure, input in $dir/crashes/" >&2
    exit 1
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  secs=$(awk '/stat::slowest_unit_time_sec/ {print $2}' "$log")
  echo "fuzz_$t: ${runs:-?} inputs, no failure (corpus $(find "$corpus" -type f | wc -l) files, slowest input ${secs:-?} s)"
  if [ "$mode" = smoke ]; then rm -rf "$corpus"; trap - EXIT; fi
done
