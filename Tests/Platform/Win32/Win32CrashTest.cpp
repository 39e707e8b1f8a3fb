#include "Platform/Win32/Win32Crash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "Tests/Support/KvTestSupport.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool gc_bSanitizer = true;
#else
constexpr bool gc_bSanitizer = false;
#endif

size_t occurrences(const std::string& text, const std::string& part) {
  size_t uiCount = 0;
  for (size_t uiAt = text.find(part); uiAt != std::string::npos; uiAt = text.find(part, uiAt + 1)) {
    ++uiCount;
  }
  return uiCount;
}

// A crash that no translator takes says on the standard error what it was, on which thread, and where (the
// backtrace names the crashing function); the process still ends by the same signal. A sanitizer's handler, where
// there is one, keeps reporting the faults itself.
TEST(Win32Crash, CrashWithoutTranslatorIsReportedAndEndsByItsSignal) {
  struct SCase {
    const char* pMode;
    int iSignal;
    const char* pReport;    // the report's first lines, as a regular expression
    const char* pFunction;  // the crashing function, which the backtrace names
  };
  const SCase aCases[] = {
      {"fault-on-worker", SIGSEGV,
       "Crash: SIGSEGV \\(invalid memory access\\) at address 0x000000000000014D, on thread \"crash worker\" "
       "\\(id [0-9]+\\)\nBacktrace:\n",
       "win32CrashTestWritesToAddress333"},
      {"overflow-on-worker", SIGSEGV,
       "Crash: SIGSEGV \\(invalid memory access\\) at address 0x[0-9A-F]{16}, on thread \"crash worker\" "
       "\\(id [0-9]+\\)\nBacktrace:\n",
       "win32CrashTestRecursesForever"},
      {"terminate-on-worker", SIGABRT,
       "Crash: SIGABRT \\(abort\\) sent by process [0-9]+, on thread \"crash worker\" \\(id [0-9]+\\)\nBacktrace:\n",
       "win32CrashTestTerminates"},
      {"abort", SIGABRT,
       "Crash: SIGABRT \\(abort\\) sent by process [0-9]+, on the main thread \"[^\"]+\" \\(id [0-9]+\\)\n"
       "Backtrace:\n",
       "win32CrashTestAborts"},
  };
  for (const SCase& test : aCases) {
    SCOPED_TRACE(test.pMode);
    std::string output;
    const int iStatus = KvTestRunProgram({WIN32_CRASHING_PROGRAM_PATH, test.pMode}, &output);
    EXPECT_EQ(output.find("translated:"), std::string::npos) << output;
    if (gc_bSanitizer && test.iSignal != SIGABRT) {
      EXPECT_THAT(output, ::testing::HasSubstr("Sanitizer:"));
      EXPECT_THAT(output, ::testing::HasSubstr(test.pFunction));
      EXPECT_EQ(output.find("Crash:"), std::string::npos) << output;
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == test.iSignal) << output;
    EXPECT_THAT(output, ::testing::ContainsRegex(test.pReport));
    EXPECT_EQ(occurrences(output, "Crash:"), 1u);
    const size_t uiTrace = output.find("Backtrace:\n");
    EXPECT_TRUE(uiTrace != std::string::npos && output.find(test.pFunction, uiTrace) != std::string::npos) << output;
  }
}

// The main thread's fault goes to its translator alone, and the process ends by the fault's signal.
TEST(Win32Crash, FaultOnTheTranslatorsThreadIsTranslatedOnly) {
  std::string output;
  const int iStatus = KvTestRunProgram({WIN32_CRASHING_PROGRAM_PATH, "fault-on-main"}, &output);
  ASSERT_TRUE(WIFSIGNALED(iStatus)) << output;
  EXPECT_EQ(WTERMSIG(iStatus), SIGSEGV);
  EXPECT_EQ(occurrences(output, "translated: 0xC0000005\n"), 1u) << output;
  EXPECT_EQ(output.find("Crash:"), std::string::npos) << output;
}

}  // namespace
