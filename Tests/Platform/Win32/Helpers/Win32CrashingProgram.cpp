// Crashes as its argument says, after installing a translator as the game's entry does; the crash tests read what
// it printed, the crash file its translator had the store write, and how it ended.
//   fault-on-worker      writes to address 333 on a worker thread started by _beginthreadex, through a static
//                        function and one in an anonymous namespace
//   overflow-on-worker   runs out of stack on such a worker
//   terminate-on-worker  calls std::terminate on such a worker
//   abort                calls abort() on the main thread
//   fault-on-main        writes to address 333 on the main thread, which has the translator
//   call-null-on-worker, call-null-on-main, call-unmapped-on-worker, call-unmapped-on-main
//                        calls through a function pointer to 0, or to a page that is not mapped
//   ruined-stack-on-worker
//                        points the stack pointer at address 16 and reads there
//   fault-while-loading-on-worker
//                        faults on a worker while another thread is inside the loader (dlopen of a library whose
//                        constructor waits for good), holding its lock
//   two-faults-on-workers
//                        one worker faults deep in a recursion, whose report takes a while, and a second one as
//                        soon as the first one's report has begun
//   fault-with-stderr-blocked-on-worker
//                        faults on a worker with the standard error a full pipe nobody reads
//   divide-on-main, float-divide-on-main
//                        divides an integer by zero; a double by zero with that floating-point exception enabled
//   sent-segv-on-main    sends itself SIGSEGV
//   full-disk-<mode>     <mode> with every file it writes limited to 300 bytes, as on a full disk
// The translator writes the store's crash file when GRINDLOW_STORE_DIR is set, as the game's does. In a build
// without sanitizers every allocation made on a signal stack (inside a crash handler) is said on the standard error.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <cfenv>
#include <string>

#include "Platform/Common/PlatformSignalSafeText.h"
#include "Platform/Store/StoreApi.h"
#include "Platform/Win32/Win32Crash.h"
#include "Platform/Win32/Win32Threads.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The C library's allocator, under the names it exports beside the public ones.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

// A crash report runs on the thread's signal stack; nothing else in this program does.
void sayIfOnSignalStack(const char* pCall) {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_ONSTACK) != 0) {
    char acLine[96];
    PlatformFixedText line(acLine, sizeof(acLine));
    line.add("allocator called inside a signal handler: ").add(pCall).add("\n");
    PlatformWriteText(STDERR_FILENO, line);
  }
}

}  // namespace

extern "C" {
void* malloc(size_t uiSize) {
  sayIfOnSignalStack("malloc");
  return __libc_malloc(uiSize);
}
void* calloc(size_t uiCount, size_t uiSize) {
  sayIfOnSignalStack("calloc");
  return __libc_calloc(uiCount, uiSize);
}
void* realloc(void* p, size_t uiSize) {
  sayIfOnSignalStack("realloc");
  return __libc_realloc(p, uiSize);
}
void* memalign(size_t uiAlignment, size_t uiSize) {
  sayIfOnSignalStack("memalign");
  return __libc_memalign(uiAlignment, uiSize);
}
void* aligned_alloc(size_t uiAlignment, size_t uiSize) {
  sayIfOnSignalStack("aligned_alloc");
  return __libc_memalign(uiAlignment, uiSize);
}
int posix_memalign(void** pp, size_t uiAlignment, size_t uiSize) {
  sayIfOnSignalStack("posix_memalign");
  *pp = __libc_memalign(uiAlignment, uiSize);
  return *pp != nullptr ? 0 : ENOMEM;
}
void free(void* p) {
  if (p != nullptr) {
    sayIfOnSignalStack("free");
  }
  __libc_free(p);
}
}
#endif

// Read at run time, so that the compiler keeps the code after each crash: the crash stays inside its function
// (a call known not to return would end the function, or move to a split-off cold part).
volatile int g_iNeverReached = INT_MAX;
void (*volatile g_pfnTerminate)() = &std::terminate;
void (*volatile g_pfnAbort)() = &std::abort;
void (*volatile g_pfnBad)() = nullptr;

// The functions the reports must name, kept out of line.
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

// Faults at the bottom of a recursion iDepth calls deep.
__attribute__((noinline)) int win32CrashTestFaultsDeepDown(int iDepth) {
  volatile char acFrame[16];
  acFrame[0] = static_cast<char>(iDepth);
  if (iDepth == 0) {
    win32CrashTestWritesToAddress333();
  }
  return iDepth == 0 ? 0 : win32CrashTestFaultsDeepDown(iDepth - 1) + acFrame[0];
}

__attribute__((noinline)) void win32CrashTestTerminates() {
  g_pfnTerminate();
  std::puts("not terminated");
}

__attribute__((noinline)) void win32CrashTestAborts() {
  g_pfnAbort();
  std::puts("not aborted");
}

// A call through a bad function pointer: the return address it pushed is all that says where it came from.
__attribute__((noinline)) void win32CrashTestCallsThroughABadPointer() {
  g_pfnBad();
  std::puts("not crashed");
}

// Kept from the undefined-behaviour checker, which would report the division instead of letting it fault.
__attribute__((noinline, no_sanitize_undefined)) void win32CrashTestDivides(bool bFloat) {
  volatile int iZero = 0;
  volatile double dZero = 0.0;
  if (bFloat) {
    feenableexcept(FE_DIVBYZERO);
    dZero = 1.0 / dZero;
  } else {
    iZero = g_iNeverReached / iZero;
  }
  std::puts("not crashed");
}

__attribute__((noinline)) void win32CrashTestSendsItselfSegv() {
  raise(SIGSEGV);
  std::puts("not crashed");
}

__attribute__((noinline)) void win32CrashTestRuinsItsStack() {
  asm volatile("movq $16, %%rsp\n\tmovq (%%rsp), %%rax" ::: "rax", "memory");
}

// Internal linkage, both kinds: the report names them from the executable's own symbol table.
__attribute__((noinline)) static void win32CrashTestStaticFunction() {
  win32CrashTestWritesToAddress333();
  std::puts("not crashed");
}

namespace {

__attribute__((noinline)) void win32CrashTestHiddenFunction() {
  win32CrashTestStaticFunction();
  std::puts("not crashed");
}

std::string g_mode;
std::atomic<bool> g_bLoaderHeld{false};
std::atomic<bool> g_bWorkerStarted{false};

bool modeIs(const char* pMode) { return g_mode == pMode; }

void sayTranslated(unsigned int uiCode, EXCEPTION_POINTERS* pPointers) {
  char acLine[64];
  PlatformFixedText line(acLine, sizeof(acLine));
  line.add("translated: ").addHex(uiCode, 8).add("\n");
  PlatformWriteText(STDERR_FILENO, line);
  if (std::getenv("GRINDLOW_STORE_DIR") != nullptr) {
    SteamAPI_SetMiniDumpComment("FATAL ERROR: a crash on purpose\nFile: crashing program, line 1\n");
    SteamAPI_WriteMiniDump(uiCode, pPointers, 534);
  }
}

// Points the function pointer at 0, or at a page that was mapped and is no more.
void aimBadPointer() {
  if (g_mode.find("unmapped") == std::string::npos) {
    g_pfnBad = nullptr;
    return;
  }
  void* pPage = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  munmap(pPage, 4096);
  g_pfnBad = reinterpret_cast<void (*)()>(static_cast<char*>(pPage) + 0x40);
}

void crash() {
  if (g_mode.rfind("two-faults", 0) == 0) {
    std::printf("%d\n", win32CrashTestFaultsDeepDown(40000));
  } else if (g_mode.rfind("fault-", 0) == 0) {
    win32CrashTestHiddenFunction();
  } else if (g_mode.rfind("overflow-", 0) == 0) {
    std::printf("%d\n", win32CrashTestRecursesForever(0));
  } else if (g_mode.rfind("terminate-", 0) == 0) {
    win32CrashTestTerminates();
  } else if (g_mode.rfind("call-", 0) == 0) {
    aimBadPointer();
    win32CrashTestCallsThroughABadPointer();
  } else if (g_mode.rfind("ruined-stack", 0) == 0) {
    win32CrashTestRuinsItsStack();
  } else if (g_mode.find("divide-") != std::string::npos) {
    win32CrashTestDivides(g_mode.rfind("float-", 0) == 0);
  } else if (g_mode.rfind("sent-segv", 0) == 0) {
    win32CrashTestSendsItselfSegv();
  } else {
    win32CrashTestAborts();
  }
}

// The loader's lock is held while a library's constructors run: the plug-in's waits for good.
unsigned __stdcall loadThePlugIn(void*) {
  Win32NameThread("plug-in loader");
  dlopen(WIN32_CRASH_PLUGIN_PATH, RTLD_NOW);
  return 0;
}

// Whether a crash report has begun: it takes the alarm for its deadline first.
bool crashReportBegun() {
  struct sigaction current;
  return sigaction(SIGALRM, nullptr, &current) == 0 && current.sa_handler != SIG_DFL;
}

unsigned __stdcall crashOnWorker(void* pSecond) {
  Win32NameThread(pSecond != nullptr ? "second worker" : "crash worker");
  g_bWorkerStarted.store(true);
  if (pSecond != nullptr) {
    while (!crashReportBegun()) {
    }
    win32CrashTestWritesToAddress333();
  }
  while (modeIs("fault-while-loading-on-worker") && !g_bLoaderHeld.load()) {
  }
  crash();
  return 0;
}

// The standard error becomes a pipe that is full and that nobody reads, so that a write to it blocks.
void blockTheStandardError() {
  int aiPipe[2];
  if (pipe(aiPipe) != 0) {
    return;
  }
  fcntl(aiPipe[1], F_SETPIPE_SZ, 4096);
  fcntl(aiPipe[1], F_SETFL, O_NONBLOCK);
  const char acFill[256] = {};
  while (write(aiPipe[1], acFill, sizeof(acFill)) > 0) {
  }
  fcntl(aiPipe[1], F_SETFL, 0);
  dup2(aiPipe[1], STDERR_FILENO);
}

uintptr_t startWorker(void* pArgument) {
  // A small stack, so that running out of it comes soon; room for the deep recursion where there is one.
  const unsigned uStack = modeIs("two-faults-on-workers") ? 16 * 1024 * 1024 : 256 * 1024;
  return _beginthreadex(nullptr, uStack, &crashOnWorker, pArgument, 0, nullptr);
}

}  // namespace

extern "C" void win32CrashTestPlugInLoaded() { g_bLoaderHeld.store(true); }

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: %s <mode>: see the source's opening comment for the modes\n", argv[0]);
    return argc == 2 ? 0 : 2;
  }
  g_mode = argv[1];
  const bool bFullDisk = g_mode.rfind("full-disk-", 0) == 0;
  if (bFullDisk) {
    g_mode = g_mode.substr(10);
  }
  if (std::getenv("GRINDLOW_STORE_DIR") != nullptr && !SteamAPI_Init()) {
    std::fprintf(stderr, "the store did not start\n");
    return 1;
  }
  // Once the store has started: its database is written then.
  if (bFullDisk) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{300, 300};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  _set_se_translator(&sayTranslated);
  if (modeIs("fault-with-stderr-blocked-on-worker")) {
    blockTheStandardError();
  }
  if (g_mode.size() > 10 && g_mode.compare(g_mode.size() - 8, 8, "-on-main") == 0) {
    crash();
  } else if (modeIs("abort")) {
    crash();
  } else if (g_mode.find("-on-worker") != std::string::npos) {
    uintptr_t uiSecond = 0;
    if (modeIs("two-faults-on-workers")) {
      uiSecond = startWorker(&g_mode);
    }
    const uintptr_t uiThread = startWorker(nullptr);
    if (modeIs("fault-while-loading-on-worker")) {
      // Once the worker runs: a thread's first use of its thread-locals waits for the loader's lock.
      while (!g_bWorkerStarted.load()) {
      }
      _beginthreadex(nullptr, 0, &loadThePlugIn, nullptr, 0, nullptr);
    }
    if (uiThread == 0 || (modeIs("two-faults-on-workers") && uiSecond == 0)) {
      std::fprintf(stderr, "no worker thread\n");
      return 1;
    }
    WaitForSingleObject(reinterpret_cast<HANDLE>(uiThread), INFINITE);
  } else {
    std::fprintf(stderr, "%s: unknown mode %s\n", argv[0], argv[1]);
    return 2;
  }
  std::puts("no crash");
  return 0;
}
