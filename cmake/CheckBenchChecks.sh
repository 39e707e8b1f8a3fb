#!/usr/bin/env bash
# Shows that the checks of the like-for-like benchmark pairs can fail: each pair runs once as it is (both sides must
# finish without an error, and the program exit 0), then once for every step its sides can leave out
# (GRINDLOW_BENCH_SKIP, see Bench/BenchSkip.h; the steps are listed in Bench/BenchSteps.txt), where that side must
# stop with an error and the program exit 1. The programs get a virtual X server of their own of the game's size
# (cmake/StartXvfb.sh, as scripts/bench.sh gives them).
#   CheckBenchChecks.sh <folder of the bench_* programs>
# GRINDLOW_BENCH_CHECKS_ONLY=<regular expression> runs only the pairs whose case it matches (e.g. "^Upload").
set -euo pipefail
if [[ $# -ne 1 || ! -d "$1" ]]; then
  echo "usage: CheckBenchChecks.sh <folder of the bench_* programs>" >&2
  exit 2
fi
bench_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-checks.XXXXXX")
# shellcheck source=cmake/StartXvfb.sh
source "$(dirname "$0")/StartXvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
if ! start_xvfb "$work/xvfb.log"; then
  echo "$xvfb_error"
  exit 1
fi
export DISPLAY=$xvfb_display
# The board benchmark fills its million-entry boards once and copies them in every later run.
export GRINDLOW_BENCH_BOARDS_KEPT=$work/boards
unset SDL_VIDEODRIVER

# The pairs and their sides' steps (Bench/BenchSteps.txt: program, case, then per side "<side>:<step>,..."). A step
# "everysecond" leaves its work out of every second iteration (Bench/BenchSkip.h): it runs each benchmark for 0.5 s,
# so that one whose iterations are shorter runs two; "repeat", "middle" and "vertex" do too, so that a slow frame's
# run holds a third iteration and one that is neither the first nor the last.
steps_table="$(dirname "$0")/../Bench/BenchSteps.txt"
mapfile -t pairs < <(grep -v -e '^#' -e '^[[:space:]]*$' "$steps_table")
if [[ ${#pairs[@]} -eq 0 ]]; then
  echo "CheckBenchChecks.sh: no pairs in $steps_table" >&2
  exit 2
fi

problems=0
# Runs the benchmarks of one program that match the filter, once each for at least the minimum time (seconds; 0.01
# unless given), with the steps left out (5 minutes at most); prints how many ran, how many of them reported an
# error, and the program's exit status.
run() {
  local program=$1 filter=$2 skip=$3 min_time=${4:-0.01} json="$work/out.json" status=0
  rm -f "$json"
  GRINDLOW_BENCH_SKIP="$skip" timeout 300 "$bench_dir/bench_$program" --benchmark_filter="$filter" --benchmark_repetitions=1 \
    --benchmark_min_time="$min_time" --benchmark_out="$json" --benchmark_out_format=json >"$work/log" 2>&1 ||
    status=$?
  local ran=0 failed=0
  if [[ -f "$json" ]]; then
    ran=$(grep -c '"run_type": "iteration"' "$json" || true)
    failed=$(grep -c '"error_occurred": true' "$json" || true)
  fi
  echo "$ran $failed $status"
}

for pair in "${pairs[@]}"; do
  read -r program case sides <<<"$pair"
  [[ -n ${GRINDLOW_BENCH_CHECKS_ONLY:-} && ! $case =~ $GRINDLOW_BENCH_CHECKS_ONLY ]] && continue
  echo "$case ($SECONDS s)"
  # Each side runs once, or once for each of its arguments.
  read -r ran failed status <<<"$(run "$program" "^BM_(Engine|Baseline)_${case}(/|\$)" "")"
  if [[ $ran -lt 2 || $((ran % 2)) -ne 0 || $failed -ne 0 || $status -ne 0 ]]; then
    echo "$case: $ran runs of the two sides, $failed with an error, exit status $status: $(tail -c 600 "$work/log")"
    problems=$((problems + 1))
  fi
  for side_steps in $sides; do
    side=${side_steps%%:*}
    Side=${side^}
    IFS=, read -r -a steps <<<"${side_steps#*:}"
    for step in "${steps[@]}"; do
      filter="^BM_${Side}_${case}(/|\$)"
      [[ $step == *@* ]] && filter="^BM_${Side}_${case}/${step#*@}"
      step=${step%%@*}
      min_time=0.01
      [[ $step == everysecond || $step == repeat || $step == middle || $step == vertex ]] && min_time=0.5
      read -r ran failed status <<<"$(run "$program" "$filter" "$case.$side.$step" "$min_time")"
      # A program whose check failed exits 1, having run to its end.
      if [[ $ran -lt 1 || $failed -ne $ran || $status -ne 1 ]]; then
        echo "$case.$side.$step: the $side side's check did not fail without that step ($ran ran, $failed errors," \
          "exit status $status)"
        problems=$((problems + 1))
      fi
    done
  done
done
if [[ $problems -ne 0 ]]; then
  echo "$problems problem(s)"
  exit 1
fi
echo "every pair passes as it is and fails each step left out"
