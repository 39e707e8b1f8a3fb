#!/usr/bin/env bash
# Checks that a benchmark program takes Google Benchmark's output flags as any Google Benchmark program does (JSON or
# CSV on its standard output, a --benchmark_out file beside the console table) and still exits 1 when a check
# failed, and that it refuses a GRINDLOW_BENCH_SKIP naming a case, side or step it does not have (exit 2, a line
# naming it), running nothing. Runs bench_HashBench's name-hash pair briefly.
#   CheckBenchFlags.sh <folder of the bench_* programs>
set -euo pipefail
if [[ $# -ne 1 || ! -x "$1/bench_HashBench" ]]; then
  echo "usage: CheckBenchFlags.sh <folder of the bench_* programs>" >&2
  exit 2
fi
program=$1/bench_HashBench
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-flags.XXXXXX")
trap 'rm -rf "$work"' EXIT

# GRINDLOW_BENCH_SKIP, the output flags, the exit status wanted, then what must be found: "json" (a JSON document on
# the standard output), "json-error" (one whose run stopped with an error), "csv" (CSV rows), "file-json-error" (the
# --benchmark_out file is such a document, the standard output the console table), or "refused:<name>" (the error
# stream names it, nothing ran).
cases=(
  "|--benchmark_format=json|0|json"
  "NameHash.engine.names|--benchmark_format=json|1|json-error"
  "|--benchmark_format=csv|0|csv"
  "NameHash.engine.names|--benchmark_out=OUT --benchmark_out_format=json|1|file-json-error"
  "NameHash.baseline.fold|--benchmark_format=json|0|json"
  "NameHash.engnie.names|--benchmark_format=json|2|refused:NameHash.engnie.names"
  "NameHsh.engine.names||2|refused:NameHsh.engine.names"
  "namehash.engine.names||2|refused:namehash.engine.names"
  "NameHash.engine.nmes||2|refused:NameHash.engine.nmes"
  "NameHash.engine.fold||2|refused:NameHash.engine.fold"
  "NameHash.engine.names,NameHash.baseline.fod||2|refused:NameHash.baseline.fod"
  "NameHash.engine||2|refused:NameHash.engine"
)

problems=0
for row in "${cases[@]}"; do
  IFS='|' read -r skip flags want check <<<"$row"
  read -r -a args <<<"${flags//OUT/$work/out}"
  rm -f "$work/out"
  status=0
  GRINDLOW_BENCH_SKIP="$skip" "$program" --benchmark_filter='^BM_Engine_NameHash$' --benchmark_min_time=0.01 \
    "${args[@]}" >"$work/stdout" 2>"$work/stderr" || status=$?
  problem=""
  json_ok() { [[ $(head -c 1 "$1") == "{" && $(tail -n 1 "$1") == "}" ]] && grep -q '"benchmarks": \[' "$1"; }
  case $check in
    json) json_ok "$work/stdout" && ! grep -q '"error_occurred": true' "$work/stdout" || problem="no JSON without errors on stdout" ;;
    json-error) json_ok "$work/stdout" && grep -q '"error_occurred": true' "$work/stdout" || problem="no JSON with the error on stdout" ;;
    csv) [[ $(head -n 1 "$work/stdout") == name,iterations,* ]] && grep -q '^"BM_Engine_NameHash",' "$work/stdout" ||
      problem="no CSV on stdout" ;;
    file-json-error)
      [[ -f $work/out ]] && json_ok "$work/out" && grep -q '"error_occurred": true' "$work/out" &&
        grep -q '^BM_Engine_NameHash .*ERROR OCCURRED' "$work/stdout" || problem="no console table, or no JSON with the error in the file" ;;
    refused:*)
      grep -q "GRINDLOW_BENCH_SKIP: \"${check#refused:}\"" "$work/stderr" && [[ ! -s $work/stdout ]] ||
        problem="no refusal naming ${check#refused:}, or something ran" ;;
  esac
  if [[ $status -ne $want || -n $problem ]]; then
    echo "GRINDLOW_BENCH_SKIP=\"$skip\" $flags: exit status $status (wanted $want)${problem:+; $problem}"
    sed 's/^/  stdout: /' "$work/stdout" | head -n 5
    sed 's/^/  stderr: /' "$work/stderr" | head -n 5
    problems=$((problems + 1))
  fi
done
if [[ $problems -ne 0 ]]; then
  echo "$problems of ${#cases[@]} cases failed"
  exit 1
fi
echo "all ${#cases[@]} cases pass"
