// The benchmark programs' shared main, the reporter wrapper that notes errors and the check of GRINDLOW_BENCH_SKIP's
// names (Bench/BenchMain.h).
#include "Bench/BenchMain.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text of Bench/BenchSteps.txt: per pair, its program, its case and the steps of each side.
constexpr const char* gc_pSTEPS_TABLE =
#include "BenchSteps.inc"
    ;

// The reporter the flags chose (console, JSON or CSV on the standard output), noting every run that stopped with an
// error (a check that failed); everything it is given goes on to that reporter. The file reporter of
// --benchmark_out is Google Benchmark's own, given the same runs.
class CBenchErrorWatch : public benchmark::BenchmarkReporter {
 public:
  explicit CBenchErrorWatch(benchmark::BenchmarkReporter* pShown) : m_pShown(pShown) {}
  bool ReportContext(const Context& context) override { return m_pShown->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) ++m_iErrors;
    }
    m_pShown->ReportRuns(runs);
  }
  void Finalize() override {
    m_pShown->Finalize();
    if (m_iErrors > 0) {
      m_pShown->GetErrorStream() << m_iErrors << (m_iErrors == 1 ? " run" : " runs") << " stopped with an error\n";
    }
  }
  int errors() const { return m_iErrors; }

 private:
  benchmark::BenchmarkReporter* m_pShown;
  int m_iErrors = 0;
};

// Made on first use, after Initialize has read the flags.
CBenchErrorWatch& watch() {
  static CBenchErrorWatch s_watch(benchmark::CreateDefaultDisplayReporter());
  return s_watch;
}

// The items of sText between the separator cSeparator, empty ones included.
std::vector<std::string> split(const std::string& sText, char cSeparator) {
  std::vector<std::string> items;
  std::istringstream in(sText + cSeparator);
  for (std::string item; std::getline(in, item, cSeparator);) items.push_back(item);
  return items;
}

// The names of a list, joined for a message.
template <typename TNames>
std::string listed(const TNames& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

// The steps the table gives sProgram's pairs: case, then side, then its steps ("step@argument" taken as "step").
using CProgramSteps = std::map<std::string, std::map<std::string, std::vector<std::string>>>;
CProgramSteps programSteps(const std::string& sProgram) {
  CProgramSteps steps;
  std::istringstream table(gc_pSTEPS_TABLE);
  for (std::string line; std::getline(table, line);) {
    std::istringstream words(line);
    std::string program;
    std::string sCase;
    if (!(words >> program >> sCase) || program != sProgram) continue;
    for (std::string sideSteps; words >> sideSteps;) {
      const size_t uiColon = sideSteps.find(':');
      std::vector<std::string>& sideList = steps[sCase][sideSteps.substr(0, uiColon)];
      for (const std::string& step : split(sideSteps.substr(uiColon + 1), ',')) {
        sideList.push_back(step.substr(0, step.find('@')));
      }
    }
  }
  return steps;
}

// Empty when every name of the list (GRINDLOW_BENCH_SKIP's text) is a step the table gives one of this program's
// pairs, on that side; else why the first that is not was refused.
std::string unknownSkip(const std::string& sList, const std::string& sProgram) {
  const CProgramSteps steps = programSteps(sProgram);
  for (const std::string& name : split(sList, ',')) {
    if (name.empty()) continue;
    const std::vector<std::string> parts = split(name, '.');
    const std::string quoted = "\"" + name + "\"";
    if (parts.size() != 3) return quoted + " is not <case>.<engine|baseline>.<step>";
    const auto found = steps.find(parts[0]);
    if (found == steps.end()) {
      std::vector<std::string> cases;
      for (const auto& [sCase, sides] : steps) cases.push_back(sCase);
      return quoted + ": " + sProgram + " has no case \"" + parts[0] + "\" with steps (its cases: " + listed(cases) +
             ")";
    }
    if (parts[1] != "engine" && parts[1] != "baseline") {
      return quoted + ": the side is engine or baseline, not \"" + parts[1] + "\"";
    }
    const auto side = found->second.find(parts[1]);
    const std::vector<std::string> none;
    const std::vector<std::string>& known = side != found->second.end() ? side->second : none;
    bool bKnown = false;
    for (const std::string& step : known) bKnown = bKnown || step == parts[2];
    if (!bKnown) {
      return quoted + ": the " + parts[1] + " side of " + parts[0] + " has no step \"" + parts[2] +
             "\" (its steps: " + listed(known) + ")";
    }
  }
  return std::string();
}

}  // namespace

benchmark::BenchmarkReporter* benchErrorWatch() {
  const char* pList = std::getenv("GRINDLOW_BENCH_SKIP");
  const std::string refused = pList != nullptr ? unknownSkip(pList, GRINDLOW_BENCH_PROGRAM) : std::string();
  if (!refused.empty()) {
    std::cerr << "bench_" GRINDLOW_BENCH_PROGRAM ": GRINDLOW_BENCH_SKIP: " << refused << "\n";
    std::exit(2);
  }
  return &watch();
}

int benchExitStatus() { return watch().errors() > 0 ? 1 : 0; }

int benchMain(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return benchExitStatus();
}
