// Crashes as its argument says, after installing a translator as the game's entry does; the crash tests read what
// it printed and how it ended.
//   fault-on-worker      writes to address 333 on a worker thread started by _beginthreadex
//   overflow-on-worker   runs out of stack on such a worker
//   terminate-on-worker  calls std::terminate on such a worker
//   abort                calls abort() on the main thread
//   fault-on-main        writes to address 333 on the main thread, which has the translator
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "Platform/Common/PlatformSignalSafeText.h"
#include "Platform/Win32/Win32Crash.h"
#include "Platform/Win32/Win32Threads.h"

// Read at run time, so that the compiler keeps the code after each crash: the crash stays inside its function
// (a call known not to return would end the function, or move to a split-off cold part that is not exported).
volatile int g_iNeverReached = INT_MAX;
void (*volatile g_pfnTerminate)() = &std::terminate;
void (*volatile g_pfnAbort)() = &std::abort;

// The functions the reports must name: exported, and kept out of line.
__attribute__((noinline)) void win32CrashTestWritesToAddress333() {
  volatile std::uintptr_t uiAddress = 333;
  *reinterpret_cast<volatile char*>(uiAddress) = 0;
}

__attribute__((noinline)) int win32CrashTestRecursesForever(int iDepth) {
  volatile char acFrame[512];
  acFrame[0] = static_cast<char>(iDepth);
  if (iDepth == g_iNeverReached) {
    return 0;
  }
  return win32CrashTestRecursesForever(iDepth + 1) + acFrame[0];
}

__attribute__((noinline)) void win32CrashTestTerminates() {
  g_pfnTerminate();
  std::puts("not terminated");
}

__attribute__((noinline)) void win32CrashTestAborts() {
  g_pfnAbort();
  std::puts("not aborted");
}

namespace {

const char* g_pMode = "";

void sayTranslated(unsigned int uiCode, EXCEPTION_POINTERS*) {
  char acLine[64];
  PlatformFixedText line(acLine, sizeof(acLine));
  line.add("translated: ").addHex(uiCode, 8).add("\n");
  PlatformWriteText(STDERR_FILENO, line);
}

unsigned __stdcall crashOnWorker(void*) {
  Win32NameThread("crash worker");
  if (std::strcmp(g_pMode, "fault-on-worker") == 0) {
    win32CrashTestWritesToAddress333();
  } else if (std::strcmp(g_pMode, "overflow-on-worker") == 0) {
    return static_cast<unsigned>(win32CrashTestRecursesForever(0));
  } else {
    win32CrashTestTerminates();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: %s fault-on-worker|overflow-on-worker|terminate-on-worker|abort|fault-on-main\n", argv[0]);
    return argc == 2 ? 0 : 2;
  }
  g_pMode = argv[1];
  _set_se_translator(&sayTranslated);
  if (std::strcmp(g_pMode, "abort") == 0) {
    win32CrashTestAborts();
  } else if (std::strcmp(g_pMode, "fault-on-main") == 0) {
    win32CrashTestWritesToAddress333();
  } else if (std::strstr(g_pMode, "-on-worker") != nullptr) {
    // A small stack, so that running out of it comes soon.
    const std::uintptr_t uiThread = _beginthreadex(nullptr, 256 * 1024, &crashOnWorker, nullptr, 0, nullptr);
    if (uiThread == 0) {
      std::fprintf(stderr, "no worker thread\n");
      return 1;
    }
    WaitForSingleObject(reinterpret_cast<HANDLE>(uiThread), INFINITE);
  } else {
    std::fprintf(stderr, "%s: unknown mode %s\n", argv[0], g_pMode);
    return 2;
  }
  std::puts("no crash");
  return 0;
}
