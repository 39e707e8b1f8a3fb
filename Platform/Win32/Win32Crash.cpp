#include "Platform/Win32/Win32Crash.h"

#include <execinfo.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Platform/Common/PlatformSignalSafeText.h"
#include "Platform/Win32/Win32WindowInternal.h"

namespace {

constexpr int gc_aiCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr std::size_t gc_uiCRASH_STACK_SIZE = 64 * 1024;
constexpr int gc_iMAX_CRASH_FRAMES = 64;
// How long a crash on a second thread waits for the first one's report to end the process: a report that hangs
// (on a lock the crash left held) must not keep the process from ending.
constexpr int gc_iOTHER_REPORT_WAIT_MS = 10000;

// A signal's action as the kernel holds it (the Linux layout with sa_restorer), read and written with the system
// call itself: a sanitizer's sigaction interceptor answers from its own table, which does not show the sanitizer's
// handler.
struct SKernelAction {
  void* pHandler;
  unsigned long ulFlags;
  void* pRestorer;
  std::uint64_t ulMask;
};

std::atomic<_se_translator_function> g_pTranslator{nullptr};
std::atomic<pid_t> g_translatorThread{0};
std::atomic<bool> g_bHandlersInstalled{false};
// The thread whose crash is being reported; 0 before any crash.
std::atomic<pid_t> g_reportingThread{0};
// Each signal's action from before the handlers were installed; written before any of them runs.
SKernelAction g_aPreviousActions[NSIG];

alignas(16) char g_alternateStack[gc_uiCRASH_STACK_SIZE];

pid_t currentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool threadHasAlternateStack() {
  stack_t current;
  std::memset(&current, 0, sizeof(current));
  return sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
}

bool useAlternateStack(void* pStack, std::size_t uiSize) {
  stack_t stack;
  std::memset(&stack, 0, sizeof(stack));
  stack.ss_sp = pStack;
  stack.ss_size = uiSize;
  return sigaltstack(&stack, nullptr) == 0;
}

// The alternate stack a thread was given; freed when the thread ends.
class CrashStack {
 public:
  ~CrashStack() {
    if (mp_stack == nullptr) {
      return;
    }
    stack_t off;
    std::memset(&off, 0, sizeof(off));
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(mp_stack);
  }
  void take() {
    if (mp_stack != nullptr || threadHasAlternateStack()) {
      return;
    }
    void* pStack = std::malloc(gc_uiCRASH_STACK_SIZE);
    if (pStack != nullptr && !useAlternateStack(pStack, gc_uiCRASH_STACK_SIZE)) {
      std::free(pStack);
      pStack = nullptr;
    }
    mp_stack = pStack;
  }

 private:
  void* mp_stack = nullptr;
};

thread_local CrashStack t_crashStack;

DWORD exceptionCodeFor(int iSignal, int iCode) {
  switch (iSignal) {
    case SIGSEGV:
      return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
      return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
      return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      return iCode == FPE_INTDIV ? EXCEPTION_INT_DIVIDE_BY_ZERO : EXCEPTION_ILLEGAL_INSTRUCTION;
    default:
      return EXCEPTION_BREAKPOINT;
  }
}

const char* describeSignal(int iSignal) {
  switch (iSignal) {
    case SIGSEGV:
      return "SIGSEGV (invalid memory access)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGFPE:
      return "SIGFPE (arithmetic fault)";
    case SIGTRAP:
      return "SIGTRAP (trap)";
    default:
      return "SIGABRT (abort)";
  }
}

bool hasPreviousHandler(int iSignal) {
  void* const pHandler = g_aPreviousActions[iSignal].pHandler;
  return pHandler != reinterpret_cast<void*>(SIG_DFL) && pHandler != reinterpret_cast<void*>(SIG_IGN);
}

// Gives the signal back the action it had before (a sanitizer's handler) or the default one, and lets it happen
// again: a fault repeats as its instruction runs again when the handler returns; a signal that was sent (an abort)
// or a trap does not, and is raised again, to be delivered as soon as the handler returns.
void endAsBefore(int iSignal, const siginfo_t* pInfo, bool bPrevious) {
  if (bPrevious) {
    syscall(SYS_rt_sigaction, iSignal, &g_aPreviousActions[iSignal], nullptr, sizeof(std::uint64_t));
  } else {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(iSignal, &action, nullptr);
  }
  if (iSignal == SIGTRAP || pInfo->si_code <= 0) {
    raise(iSignal);
  }
}

void waitForOtherReport() {
  const timespec step{0, 10 * 1000 * 1000};
  for (int i = 0; i < gc_iOTHER_REPORT_WAIT_MS / 10; ++i) {
    nanosleep(&step, nullptr);
  }
}

// Adds ", on the main thread "<name>" (id N)" or ", on thread ..." for the calling thread, and writes the line and
// the thread's backtrace.
void writeThreadAndBacktrace(PlatformFixedText& line) {
  char szName[16] = {};
  prctl(PR_GET_NAME, szName);
  const pid_t threadId = currentThreadId();
  line.add(threadId == getpid() ? ", on the main thread \"" : ", on thread \"").add(szName).add("\" (id ");
  line.addDecimal(std::uint64_t(threadId)).add(")\nBacktrace:\n");
  PlatformWriteText(STDERR_FILENO, line);
  void* apFrames[gc_iMAX_CRASH_FRAMES];
  const int iFrames = backtrace(apFrames, gc_iMAX_CRASH_FRAMES);
  backtrace_symbols_fd(apFrames, iFrames, STDERR_FILENO);
}

void writeCrashReport(int iSignal, const siginfo_t* pInfo) {
  char lineBuffer[256];
  PlatformFixedText line(lineBuffer, sizeof(lineBuffer));
  line.add("Crash: ").add(describeSignal(iSignal));
  if (pInfo->si_code <= 0) {
    line.add(" sent by process ").addDecimal(std::uint64_t(pInfo->si_pid));
  } else if (pInfo->si_code != SI_KERNEL) {
    line.add(" at address ").addHex(reinterpret_cast<std::uintptr_t>(pInfo->si_addr), 16);
  }
  writeThreadAndBacktrace(line);
}

void translate(_se_translator_function pTranslator, int iSignal, const siginfo_t* pInfo, void* pContext) {
  EXCEPTION_RECORD record;
  std::memset(&record, 0, sizeof(record));
  record.ExceptionCode = exceptionCodeFor(iSignal, pInfo->si_code);
  const ucontext_t* pUContext = static_cast<const ucontext_t*>(pContext);
#if defined(__x86_64__)
  record.ExceptionAddress = reinterpret_cast<LPVOID>(pUContext->uc_mcontext.gregs[REG_RIP]);
  // Bit 1 of the page-fault error code tells a write from a read.
  const bool bWrite = (pUContext->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  record.ExceptionAddress = pInfo->si_addr;
  const bool bWrite = false;
  (void)pUContext;
#endif
  if (iSignal == SIGSEGV) {
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = bWrite ? 1 : 0;
    record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(pInfo->si_addr);
  }
  EXCEPTION_POINTERS pointers{&record, nullptr};
  pTranslator(record.ExceptionCode, &pointers);
}

void onCrash(int iSignal, siginfo_t* pInfo, void* pContext) {
  // A graphics library that lost its display server may read a reply that never came, or give up on it: that is
  // the lost display, on whatever thread, not a crash.
  if (Win32DisplayServerLost()) {
    Win32EndForLostDisplay();
  }
  const pid_t self = currentThreadId();
  pid_t reporting = 0;
  if (!g_reportingThread.compare_exchange_strong(reporting, self)) {
    if (reporting != self) {
      waitForOtherReport();
    }
    endAsBefore(iSignal, pInfo, false);
    return;
  }
  _se_translator_function pTranslator = g_pTranslator.load();
  if (pTranslator != nullptr && iSignal != SIGABRT && self == g_translatorThread.load()) {
    translate(pTranslator, iSignal, pInfo, pContext);
    endAsBefore(iSignal, pInfo, false);
    return;
  }
  const bool bPrevious = hasPreviousHandler(iSignal);
  if (!bPrevious) {
    writeCrashReport(iSignal, pInfo);
  }
  endAsBefore(iSignal, pInfo, bPrevious);
}

void installCrashHandlers() {
  if (g_bHandlersInstalled.exchange(true)) {
    return;
  }
  if (!threadHasAlternateStack()) {
    useAlternateStack(g_alternateStack, sizeof(g_alternateStack));
  }
  Win32LoadUnwinder();
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = &onCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int iSignal : gc_aiCrashSignals) {
    syscall(SYS_rt_sigaction, iSignal, nullptr, &g_aPreviousActions[iSignal], sizeof(std::uint64_t));
    sigaction(iSignal, &action, nullptr);
  }
}

}  // namespace

_se_translator_function _set_se_translator(_se_translator_function pTranslator) {
  if (pTranslator != nullptr) {
    installCrashHandlers();
    g_translatorThread.store(currentThreadId());
  }
  return g_pTranslator.exchange(pTranslator);
}

void Win32LoadUnwinder() {
  void* apFrames[1];
  backtrace(apFrames, 1);
}

void Win32WriteBacktrace(const char* pHeading) {
  char lineBuffer[256];
  PlatformFixedText line(lineBuffer, sizeof(lineBuffer));
  line.add(pHeading);
  writeThreadAndBacktrace(line);
}

void Win32NameThread(const char* pName) {
  char szName[16];
  PlatformFixedText(szName, sizeof(szName)).add(pName);
  pthread_setname_np(pthread_self(), szName);
}

void Win32PrepareThread(const char* pName) {
  if (pName != nullptr) {
    Win32NameThread(pName);
  }
  t_crashStack.take();
}
