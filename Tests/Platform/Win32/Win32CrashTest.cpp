#include "Platform/Win32/Win32Crash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Tests/Support/KvTestSupport.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool gc_bSanitizer = true;
#else
constexpr bool gc_bSanitizer = false;
#endif

// Every crash report ends the process well within this; past it the program is taken to hang.
constexpr int gc_iHANG_SECONDS = 20;

size_t occurrences(const std::string& text, const std::string& part) {
  size_t uiCount = 0;
  for (size_t uiAt = text.find(part); uiAt != std::string::npos; uiAt = text.find(part, uiAt + 1)) {
    ++uiCount;
  }
  return uiCount;
}

// Whether the backtrace after "Backtrace:" names each of the functions, in this order.
::testing::AssertionResult namesInOrder(const std::string& output, const std::vector<std::string>& functions) {
  size_t uiAt = output.find("Backtrace:\n");
  if (uiAt == std::string::npos) {
    return ::testing::AssertionFailure() << "no backtrace in:\n" << output;
  }
  for (const std::string& function : functions) {
    uiAt = output.find(function, uiAt);
    if (uiAt == std::string::npos) {
      return ::testing::AssertionFailure() << function << " not named (in order) in:\n" << output;
    }
  }
  return ::testing::AssertionSuccess();
}

// The backtrace's lines: from "Backtrace:" to the first line that is not a frame's.
std::string backtraceOf(const std::string& text) {
  const size_t uiStart = text.find("Backtrace:\n");
  if (uiStart == std::string::npos) {
    return "<no backtrace>";
  }
  size_t uiEnd = uiStart + 11;
  while (text.compare(uiEnd, 2, "  ") == 0) {
    uiEnd = text.find('\n', uiEnd) + 1;
  }
  return text.substr(uiStart, uiEnd - uiStart);
}

std::string runCrashing(const char* pMode, int* piStatus) {
  std::string output;
  *piStatus = KvTestRunProgram({WIN32_CRASHING_PROGRAM_PATH, pMode}, &output, gc_iHANG_SECONDS);
  return output;
}

// A crash that no translator takes says on the standard error what it was, on which thread, and where: the frames
// of the interrupted context, from the crashing function to the thread's start, internal-linkage functions named;
// the process still ends by the same signal, within a few seconds, and the report allocated nothing. A sanitizer's
// handler, where there is one, keeps reporting the faults itself.
TEST(Win32Crash, CrashWithoutTranslatorIsReportedAndEndsByItsSignal) {
  struct SCase {
    const char* pMode;
    int iSignal;
    std::string report;  // the report's first lines, as a regular expression
    std::vector<std::string> functions;  // named by the backtrace, in this order
    bool bSanitizerNames;  // under a sanitizer, its own report names the first function
  };
  const char* pWorker = "on thread \"crash worker\" \\(id [0-9]+\\)\nBacktrace:\n";
  const char* pReturnAtStack = "\\(the return address at the stack pointer\\)\n";
  const SCase aCases[] = {
      {"fault-on-worker", SIGSEGV,
       "Crash: SIGSEGV \\(invalid memory access\\) at address 0x000000000000014D, on thread \"crash worker\" "
       "\\(id [0-9]+\\)\nBacktrace:\n  #0 0x[0-9A-F]{16} win32_crashing_program\\+0x[0-9A-F]+ "
       "win32CrashTestWritesToAddress333\\(\\)\\+0x",
       {"win32CrashTestWritesToAddress333()", "#1 ", "win32CrashTestStaticFunction()", "#2 ",
        "(anonymous namespace)::win32CrashTestHiddenFunction()", "(anonymous namespace)::crashOnWorker(void*)",
        "threadTrampoline"},
       true},
      {"overflow-on-worker", SIGSEGV, "Crash: SIGSEGV \\(invalid memory access\\) at address 0x[0-9A-F]{16}, ",
       {"win32CrashTestRecursesForever(int)", "the frame above again)", "threadTrampoline"}, true},
      {"terminate-on-worker", SIGABRT, "Crash: SIGABRT \\(abort\\) sent by process [0-9]+, on thread \"crash worker\"",
       {"abort", "win32CrashTestTerminates()", "crashOnWorker"}, true},
      {"abort", SIGABRT,
       "Crash: SIGABRT \\(abort\\) sent by process [0-9]+, on the main thread \"[^\"]+\" \\(id [0-9]+\\)\n"
       "Backtrace:\n",
       {" abort+0x", "win32CrashTestAborts()", " main+0x"}, true},
      // A call through a bad pointer: where it went, then the caller by the return address the call left.
      {"call-null-on-worker", SIGSEGV,
       std::string("at address 0x0000000000000000, ") + pWorker +
           "  #0 0x0000000000000000 \\(no code is loaded there\\)\n  #1 0x[0-9A-F]{16} win32_crashing_program\\+0x[0-9A-F]+ "
           "win32CrashTestCallsThroughABadPointer\\(\\)\\+0x[0-9A-F]+ " + pReturnAtStack,
       {"win32CrashTestCallsThroughABadPointer()", "crashOnWorker", "threadTrampoline"}, false},
      {"call-unmapped-on-worker", SIGSEGV,
       std::string("at address 0x[0-9A-F]{16}, ") + pWorker + "  #0 0x[0-9A-F]{16} \\(no code is loaded there\\)\n  #1 .*" +
           pReturnAtStack,
       {"win32CrashTestCallsThroughABadPointer()", "crashOnWorker", "threadTrampoline"}, false},
      // A stack pointer that points nowhere: the frame that ruined it, then the trace ends without a second fault.
      {"ruined-stack-on-worker", SIGSEGV,
       std::string("at address 0x0000000000000010, ") + pWorker +
           "  #0 0x[0-9A-F]{16} win32_crashing_program\\+0x[0-9A-F]+ win32CrashTestRuinsItsStack\\(\\)\\+0x[0-9A-F]+\n"
           "  \\(the trace ends here: the next frame could not be read\\)\n",
       {"win32CrashTestRuinsItsStack()"}, false},
      // Another thread inside the loader, holding its lock for good: the report takes no lock of the loader's.
      {"fault-while-loading-on-worker", SIGSEGV, std::string("at address 0x000000000000014D, ") + pWorker,
       {"win32CrashTestWritesToAddress333()", "crashOnWorker", "threadTrampoline"}, false},
  };
  for (const SCase& test : aCases) {
    SCOPED_TRACE(test.pMode);
    int iStatus = 0;
    const std::string output = runCrashing(test.pMode, &iStatus);
    EXPECT_EQ(output.find("[hangs]"), std::string::npos) << output;
    EXPECT_EQ(output.find("translated:"), std::string::npos) << output;
    EXPECT_EQ(output.find("allocator called inside a signal handler"), std::string::npos) << output;
    if (gc_bSanitizer && test.iSignal != SIGABRT) {
      if (test.bSanitizerNames) {
        EXPECT_THAT(output, ::testing::HasSubstr("Sanitizer:"));
        EXPECT_THAT(output, ::testing::HasSubstr(test.functions.front().substr(0, test.functions.front().find('('))));
      }
      EXPECT_EQ(output.find("Crash:"), std::string::npos) << output;
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == test.iSignal) << output;
    EXPECT_THAT(output, ::testing::ContainsRegex(test.report));
    EXPECT_EQ(occurrences(output, "Crash:"), 1u) << output;
    EXPECT_TRUE(namesInOrder(output, test.functions));
  }
}

// A report that cannot be written (the error output a full pipe nobody reads) is cut after its 2 s, and the crash
// still ends the process by its signal.
TEST(Win32Crash, AReportThatBlocksIsCutAndTheCrashStillEndsTheProcess) {
  if (gc_bSanitizer) {
    GTEST_SKIP() << "the sanitizer's own report of the fault would block on the same pipe";
  }
  int iStatus = 0;
  const std::string output = runCrashing("fault-with-stderr-blocked-on-worker", &iStatus);
  EXPECT_EQ(output.find("[hangs]"), std::string::npos);
  EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == SIGSEGV) << iStatus;
}

// Two threads faulting at once: the first one's report, and one line from the second, with its signal, thread and
// program counter.
TEST(Win32Crash, TwoThreadsFaultingAtOnceAreBothSaid) {
  if (gc_bSanitizer) {
    GTEST_SKIP() << "the sanitizer reports faults itself";
  }
  int iStatus = 0;
  const std::string output = runCrashing("two-faults-on-workers", &iStatus);
  EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == SIGSEGV) << output;
  EXPECT_THAT(output, ::testing::ContainsRegex("Crash: SIGSEGV \\(invalid memory access\\) at address "
                                               "0x000000000000014D, on thread \"crash worker\" \\(id [0-9]+\\)\n"));
  EXPECT_THAT(output, ::testing::ContainsRegex(
                          "Crash: SIGSEGV \\(invalid memory access\\) at address 0x000000000000014D, on thread \"second "
                          "worker\" \\(id [0-9]+\\), program counter 0x[0-9A-F]{16}: another thread's crash is being "
                          "reported; this one waits for it\n"));
  EXPECT_EQ(occurrences(output, "Backtrace:"), 1u) << output;
}

// The translator's own thread: the same report on the standard error first, then the translator, which here has the
// store write its crash file as the game does: the exception code of the signal's kind, the faulting address (none
// for a signal that was sent), the comment whole and the same frames.
TEST(Win32Crash, FaultOnTheTranslatorsThreadIsReportedAndTranslated) {
  struct SCase {
    const char* pMode;
    int iSignal;
    const char* pReport;    // the report's first line up to the thread, as a regular expression
    const char* pCode;      // what the translator was given
    const char* pAccess;    // the crash file's access line; null: none
    std::vector<std::string> functions;
    bool bFullDisk = false;  // the file cannot be written: the report goes to the standard error
  };
  const SCase aCases[] = {
      {"fault-on-main", SIGSEGV, "Crash: SIGSEGV \\(invalid memory access\\) at address 0x000000000000014D",
       "0xC0000005", "Access: write of address 0x000000000000014D\n",
       {"win32CrashTestWritesToAddress333()", "win32CrashTestStaticFunction()", "win32CrashTestHiddenFunction()",
        " main+0x"}},
      {"call-null-on-main", SIGSEGV, "Crash: SIGSEGV \\(invalid memory access\\) at address 0x0000000000000000",
       "0xC0000005", "Access: execute of address 0x0000000000000000\n",
       {"(no code is loaded there)", "win32CrashTestCallsThroughABadPointer()", " main+0x"}},
      {"call-unmapped-on-main", SIGSEGV, "Crash: SIGSEGV \\(invalid memory access\\) at address 0x[0-9A-F]{16}",
       "0xC0000005", "Access: execute of address ", {"(no code is loaded there)",
       "win32CrashTestCallsThroughABadPointer()", " main+0x"}},
      {"divide-on-main", SIGFPE, "Crash: SIGFPE \\(integer divide by zero\\) at address 0x[0-9A-F]{16}",
       "0xC0000094", nullptr, {"win32CrashTestDivides(bool)", " main+0x"}},
      {"float-divide-on-main", SIGFPE, "Crash: SIGFPE \\(float divide by zero\\) at address 0x[0-9A-F]{16}",
       "0xC000008E", nullptr, {"win32CrashTestDivides(bool)", " main+0x"}},
      {"full-disk-fault-on-main", SIGSEGV, "Crash: SIGSEGV \\(invalid memory access\\) at address 0x000000000000014D",
       "0xC0000005", "Access: write of address 0x000000000000014D\n", {"win32CrashTestWritesToAddress333()", " main+0x"},
       true},
      {"sent-segv-on-main", SIGSEGV, "Crash: SIGSEGV \\(invalid memory access\\) sent by process [0-9]+",
       "0xC0000005", nullptr, {"win32CrashTestSendsItselfSegv()", " main+0x"}},
  };
  for (const SCase& test : aCases) {
    SCOPED_TRACE(test.pMode);
    const std::string storeDir = KvTestTempDir(std::string("crash-store-") + test.pMode);
    setenv("GRINDLOW_STORE_DIR", storeDir.c_str(), 1);
    int iStatus = 0;
    const std::string output = runCrashing(test.pMode, &iStatus);
    unsetenv("GRINDLOW_STORE_DIR");
    EXPECT_EQ(output.find("[hangs]"), std::string::npos) << output;
    EXPECT_EQ(output.find("allocator called inside a signal handler"), std::string::npos) << output;
    ASSERT_TRUE(WIFSIGNALED(iStatus)) << output;
    EXPECT_EQ(WTERMSIG(iStatus), test.iSignal);
    EXPECT_EQ(occurrences(output, std::string("translated: ") + test.pCode + "\n"), 1u) << output;
    EXPECT_THAT(output, ::testing::ContainsRegex(std::string(test.pReport) +
                                                 ", on the main thread \"[^\"]+\" \\(id [0-9]+\\)\n"));
    EXPECT_EQ(occurrences(output, "Crash:"), 1u) << output;
    EXPECT_TRUE(namesInOrder(output, test.functions));

    std::vector<std::string> files;
    if (test.bFullDisk) {
      // The report file could not be written whole: none is left, and the report is on the standard error.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(storeDir + "/crashes"), {}), 0);
      EXPECT_THAT(output, ::testing::ContainsRegex(
                              "store: the crash report could not be written to [^\n]*/crashes/crash-[0-9-]+\\.txt "
                              "\\(the file would pass the size allowed\\); it follows here\n"));
      const size_t uiFollows = output.find("; it follows here\n");
      files.push_back(output.substr(uiFollows == std::string::npos ? 0 : uiFollows + 18));
    }
    for (const auto& entry : std::filesystem::directory_iterator(storeDir + "/crashes")) {
      std::ostringstream text;
      text << std::ifstream(entry.path()).rdbuf();
      files.push_back(text.str());
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string& file = files[0];
    EXPECT_THAT(file, ::testing::StartsWith(std::string("Crash report\nBuild: 534\nException code: ") + test.pCode +
                                            "\nException address: 0x"));
    if (test.pAccess != nullptr) {
      EXPECT_THAT(file, ::testing::HasSubstr(test.pAccess));
    } else {
      EXPECT_EQ(file.find("Access:"), std::string::npos) << file;
    }
    EXPECT_THAT(file, ::testing::HasSubstr(
                          "Comment:\nFATAL ERROR: a crash on purpose\nFile: crashing program, line 1\n\nBacktrace:\n  #0 "));
    EXPECT_EQ(backtraceOf(file), backtraceOf(output));
  }
}

}  // namespace
