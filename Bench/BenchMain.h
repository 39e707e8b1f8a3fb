// Read ahead of every benchmark program's own source (grindlow_benchmark): a program's run shows through the reporter
// Google Benchmark chooses for the flags given (--benchmark_format, --benchmark_out alike), wrapped so that it notes
// each run that stopped with an error, and a program whose run had one exits with status 1, so that whatever runs
// it alone is told; the table of scripts/bench.sh still marks the rows from the JSON. Before it runs, a program
// refuses a GRINDLOW_BENCH_SKIP that names a case, side or step it does not have (Bench/BenchSteps.txt lists them):
// a line naming it on the error stream, exit status 2.
#pragma once

#include <benchmark/benchmark.h>

// Refuses GRINDLOW_BENCH_SKIP's unknown names (exit 2), then gives the reporter the run shows through: the one the
// flags chose, noting errors. Called after benchmark::Initialize.
benchmark::BenchmarkReporter* benchErrorWatch();
// 1 when a run of the benchmarks stopped with an error, else 0: what a program's main returns.
int benchExitStatus();
// BENCHMARK_MAIN's work with benchExitStatus() as the exit status.
int benchMain(int argc, char** argv);

// A program's run of the benchmarks (BENCHMARK_MAIN's or its own main's) shows through the reporter above.
#define RunSpecifiedBenchmarks() RunSpecifiedBenchmarks(::benchErrorWatch())
#undef BENCHMARK_MAIN
#define BENCHMARK_MAIN()                                           \
  int main(int argc, char** argv) { return benchMain(argc, argv); } \
  int main(int, char**)
