#!/usr/bin/env bash
# Runs each reader's fuzz target for SECONDS and prints one line per target.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
#
# Everything a run makes stays under BUILD_DIR/fuzz-runs: seeds/ (rewritten each
# time), corpus/ (grows from run to run), artifacts/ (inputs that crashed, leaked or
# hung) and logs/. Targets run side by side, FUZZ_JOBS at a time (the number of
# cores by default). Exits non-zero when any target found something.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2
jobs=${FUZZ_JOBS:-$(nproc)}
readers=(sms usms esms xml)
out=$build/fuzz-runs

# Sizes far beyond a day's messages add nothing but slower runs.
max_len=65536
rss_limit_mb=2048
timeout=25

# Every input is written to a scratch file before it is read; in memory that costs a
# third of the time it takes on disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# UBSan already aborts (-fno-sanitize-recover); the stack makes its report useful.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

rm -rf "$out/seeds"
"$build/fuzz/fuzz_seed_writer" "$out/seeds" || { echo "fuzz: writing the seeds failed" >&2; exit 1; }
mkdir -p "$out/logs"
stamp=$out/logs/.started
touch "$stamp"

run_target() {
  local reader=$1
  mkdir -p "$out/corpus/$reader" "$out/artifacts/$reader"
  "$build/fuzz/${reader}_reader_fuzzer" \
    -max_total_time="$seconds" -max_len=$max_len -rss_limit_mb=$rss_limit_mb -timeout=$timeout \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$reader/" \
    "$out/corpus/$reader" "$out/seeds/$reader" >"$out/logs/$reader.log" 2>&1
  echo $? >"$out/logs/$reader.rc"
}

for reader in "${readers[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  echo "fuzz: $reader for ${seconds}s (log: $out/logs/$reader.log)"
  run_target "$reader" &
done
wait

status=0
for reader in "${readers[@]}"; do
  log=$out/logs/$reader.log
  rc=$(cat "$out/logs/$reader.rc" 2>/dev/null || echo "?")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -1)
  found=$(find "$out/artifacts/$reader" -type f -newer "$stamp" \
            \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  count=$(printf '%s' "$found" | grep -c . || true)
  printf '%-5s runs: %s (%s/s)  %s  crashes: %s  exit: %s\n' \
    "$reader" "${runs:-?}" "${secs:-?}" "${cov:-cov: ?}" "$count" "$rc"
  if [ "$count" -gt 0 ] || [ "$rc" != 0 ]; then
    status=1
    [ -n "$found" ] && printf '      %s\n' $found
  fi
done
[ $status -eq 0 ] || echo "fuzz: findings above; copy each input into fuzz/regressions/<reader>/" >&2
exit $status
