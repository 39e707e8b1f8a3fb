#include "Platform/Win32/Win32Crash.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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

#include "Platform/Common/PlatformCrashTrace.h"
#include "Platform/Common/PlatformSignalSafeText.h"
#include "Platform/Win32/Win32WindowInternal.h"

namespace {

constexpr int gc_aiCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr std::size_t gc_uiCRASH_STACK_SIZE = 64 * 1024;
constexpr int gc_iMAX_CRASH_FRAMES = 64;
// How long a crash report may run before the crash's own ending cuts it: a report that blocks (a descriptor nobody
// reads, a lock the crash left held) must not keep the process from ending.
constexpr unsigned gc_uiREPORT_SECONDS = 2;
// How long a crash on a second thread waits for the first one's report to end the process.
constexpr long gc_lOTHER_REPORT_WAIT_MS = 2 * 1000 * gc_uiREPORT_SECONDS + 1000;
// Other threads' traces of a report: at most this many threads, each trace in a slot of this size.
constexpr int gc_iMAX_OTHER_THREADS = 64;
constexpr std::size_t gc_uiOTHER_TRACE_SIZE = 6 * 1024;
constexpr int gc_iMAX_OTHER_FRAMES = 32;

// A signal's action as the kernel holds it (the Linux layout with sa_restorer), read and written with the system
// call itself: a sanitizer's sigaction interceptor answers from its own table, which does not show the sanitizer's
// handler.
struct SKernelAction {
  void* pHandler;
  unsigned long ulFlags;
  void* pRestorer;
  std::uint64_t ulMask;
};

// What a crash signal is, by its kind: what the report calls it and the exception code a translator receives.
struct SSignalKind {
  int iSignal;
  int iCode;  // si_code; 0 stands for any other
  const char* pName;
  DWORD uiException;
};
const SSignalKind gc_aSignalKinds[] = {
    {SIGSEGV, 0, "SIGSEGV (invalid memory access)", EXCEPTION_ACCESS_VIOLATION},
    {SIGBUS, 0, "SIGBUS (bus error)", EXCEPTION_IN_PAGE_ERROR},
    {SIGILL, 0, "SIGILL (illegal instruction)", EXCEPTION_ILLEGAL_INSTRUCTION},
    {SIGFPE, FPE_INTDIV, "SIGFPE (integer divide by zero)", EXCEPTION_INT_DIVIDE_BY_ZERO},
    {SIGFPE, FPE_INTOVF, "SIGFPE (integer overflow)", EXCEPTION_INT_OVERFLOW},
    {SIGFPE, FPE_FLTDIV, "SIGFPE (float divide by zero)", EXCEPTION_FLT_DIVIDE_BY_ZERO},
    {SIGFPE, FPE_FLTOVF, "SIGFPE (float overflow)", EXCEPTION_FLT_OVERFLOW},
    {SIGFPE, FPE_FLTUND, "SIGFPE (float underflow)", EXCEPTION_FLT_UNDERFLOW},
    {SIGFPE, FPE_FLTRES, "SIGFPE (float inexact result)", EXCEPTION_FLT_INEXACT_RESULT},
    {SIGFPE, FPE_FLTINV, "SIGFPE (float invalid operation)", EXCEPTION_FLT_INVALID_OPERATION},
    {SIGFPE, FPE_FLTSUB, "SIGFPE (subscript out of range)", EXCEPTION_ARRAY_BOUNDS_EXCEEDED},
    {SIGFPE, 0, "SIGFPE (arithmetic fault)", EXCEPTION_FLT_INVALID_OPERATION},
    {SIGTRAP, 0, "SIGTRAP (trap)", EXCEPTION_BREAKPOINT},
    {SIGABRT, 0, "SIGABRT (abort)", EXCEPTION_BREAKPOINT},
};

std::atomic<_se_translator_function> g_pTranslator{nullptr};
std::atomic<pid_t> g_translatorThread{0};
std::atomic<bool> g_bHandlersInstalled{false};
// The thread whose crash is being reported and its signal; 0 before any crash.
std::atomic<pid_t> g_reportingThread{0};
std::atomic<int> g_iReportSignal{0};
// Each signal's action from before the handlers were installed; written before any of them runs.
SKernelAction g_aPreviousActions[NSIG];

alignas(16) char g_alternateStack[gc_uiCRASH_STACK_SIZE];

// One other thread asked for its trace: asked, then writing, then done; or late (the report went on without it),
// or never asked (it blocks the signal that asks, or could not be sent it).
enum EOtherThread : int { E_OTHER_FREE, E_OTHER_ASKED, E_OTHER_WRITING, E_OTHER_DONE, E_OTHER_LATE };
struct SOtherThread {
  std::atomic<pid_t> thread{0};
  std::atomic<int> iState{E_OTHER_FREE};
  char szName[32];
  char acText[gc_uiOTHER_TRACE_SIZE];
};
SOtherThread g_aOtherThreads[gc_iMAX_OTHER_THREADS];
std::atomic<bool> g_bAskingOthers{false};
const char* g_pOtherHeading = "";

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

// The alternate stacks threads were given, each freed when its thread ends: held by a thread-specific key, not a
// thread_local object, whose destructor's registration takes the loader's lock (a thread starting while another
// loads a library would wait for it).
void freeCrashStack(void* pStack) {
  stack_t off;
  std::memset(&off, 0, sizeof(off));
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  std::free(pStack);
}

pthread_key_t crashStackKey() {
  static const pthread_key_t s_key = [] {
    pthread_key_t key;
    pthread_key_create(&key, &freeCrashStack);
    return key;
  }();
  return s_key;
}

void takeCrashStack() {
  if (threadHasAlternateStack()) {
    return;
  }
  void* pStack = std::malloc(gc_uiCRASH_STACK_SIZE);
  if (pStack == nullptr) {
    return;
  }
  if (!useAlternateStack(pStack, gc_uiCRASH_STACK_SIZE)) {
    std::free(pStack);
    return;
  }
  pthread_setspecific(crashStackKey(), pStack);
}

bool wasSent(const siginfo_t* pInfo) { return pInfo->si_code <= 0; }

const SSignalKind& kindOf(int iSignal, const siginfo_t* pInfo) {
  const int iCode = wasSent(pInfo) ? 0 : pInfo->si_code;
  for (const SSignalKind& kind : gc_aSignalKinds) {
    if (kind.iSignal == iSignal && (kind.iCode == iCode || kind.iCode == 0)) {
      return kind;
    }
  }
  return gc_aSignalKinds[0];
}

bool hasPreviousHandler(int iSignal) {
  void* const pHandler = g_aPreviousActions[iSignal].pHandler;
  return pHandler != reinterpret_cast<void*>(SIG_DFL) && pHandler != reinterpret_cast<void*>(SIG_IGN);
}

void setDefaultAction(int iSignal) {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(iSignal, &action, nullptr);
}

// Gives the signal back the action it had before (a sanitizer's handler) or the default one, and lets it happen
// again: a fault repeats as its instruction runs again when the handler returns; a signal that was sent (an abort)
// or a trap does not, and is raised again, to be delivered as soon as the handler returns.
void endAsBefore(int iSignal, const siginfo_t* pInfo, bool bPrevious) {
  if (bPrevious) {
    syscall(SYS_rt_sigaction, iSignal, &g_aPreviousActions[iSignal], nullptr, sizeof(std::uint64_t));
  } else {
    setDefaultAction(iSignal);
  }
  if (iSignal == SIGTRAP || wasSent(pInfo)) {
    raise(iSignal);
  }
}

// Ends the process at once by the signal's default action, from whatever thread this runs on.
[[noreturn]] void endNowBy(int iSignal) {
  setDefaultAction(iSignal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, iSignal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(iSignal);
  _exit(128 + iSignal);
}

void sleepMilliseconds(long lMilliseconds) {
  const timespec step{lMilliseconds / 1000, (lMilliseconds % 1000) * 1000 * 1000};
  nanosleep(&step, nullptr);
}

long millisecondsNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return long(now.tv_sec) * 1000 + now.tv_nsec / (1000 * 1000);
}

// Adds ", on the main thread "<name>" (id N)" or ", on thread ..." for the calling thread.
void addThread(PlatformFixedText& line) {
  char szName[16] = {};
  prctl(PR_GET_NAME, szName);
  const pid_t threadId = currentThreadId();
  line.add(threadId == getpid() ? ", on the main thread \"" : ", on thread \"").add(szName).add("\" (id ");
  line.addDecimal(std::uint64_t(threadId)).add(")");
}

// "<signal> at address A" or "<signal> sent by process N".
void addSignal(PlatformFixedText& line, int iSignal, const siginfo_t* pInfo) {
  line.add(kindOf(iSignal, pInfo).pName);
  if (wasSent(pInfo)) {
    line.add(" sent by process ").addDecimal(std::uint64_t(pInfo->si_pid));
  } else if (pInfo->si_code != SI_KERNEL) {
    line.add(" at address ").addHex(reinterpret_cast<std::uintptr_t>(pInfo->si_addr), 16);
  }
}

// "Crash: <signal>, on thread ..." for the calling thread.
void addCrashHeading(PlatformFixedText& line, int iSignal, const siginfo_t* pInfo) {
  line.add("Crash: ");
  addSignal(line, iSignal, pInfo);
  addThread(line);
}

void writeCrashReport(int iSignal, const siginfo_t* pInfo, const void* pContext) {
  char acLine[256];
  PlatformFixedText line(acLine, sizeof(acLine));
  addCrashHeading(line, iSignal, pInfo);
  line.add("\n");
  PlatformWriteText(STDERR_FILENO, line);
  PlatformWriteTrace(STDERR_FILENO, PlatformRegistersOf(pContext), gc_iMAX_CRASH_FRAMES);
}

// A crash on a second thread while the first one's is reported: one line, then it waits for that report to end the
// process.
void writeWaitingLine(int iSignal, const siginfo_t* pInfo, const void* pContext) {
  char acLine[320];
  PlatformFixedText line(acLine, sizeof(acLine));
  addCrashHeading(line, iSignal, pInfo);
  line.add(", program counter ").addHex(PlatformRegistersOf(pContext).ulPc, 16);
  line.add(": another thread's crash is being reported; this one waits for it\n");
  PlatformWriteText(STDERR_FILENO, line);
}

// The report's deadline: the alarm's expiry (not a thread's request, which is sent with tgkill) ends the process by
// the crash's signal, whatever the report is doing.
void onReportDeadline(int, siginfo_t* pInfo, void*) {
  if (pInfo->si_code != SI_KERNEL) {
    return;
  }
  // Said only where the error output takes it at once: the report may be held on that very write.
  pollfd error{STDERR_FILENO, POLLOUT, 0};
  if (poll(&error, 1, 0) == 1 && (error.revents & POLLOUT) != 0) {
    PlatformWriteText(STDERR_FILENO, "Crash: the report did not end in time; it is cut here\n");
  }
  endNowBy(g_iReportSignal.load());
}

void startReportDeadline(int iSignal) {
  g_iReportSignal.store(iSignal);
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = &onReportDeadline;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  alarm(gc_uiREPORT_SECONDS);
}

void translate(_se_translator_function pTranslator, int iSignal, const siginfo_t* pInfo, const void* pContext) {
  EXCEPTION_RECORD record;
  std::memset(&record, 0, sizeof(record));
  record.ExceptionCode = kindOf(iSignal, pInfo).uiException;
  const mcontext_t& machine = static_cast<const ucontext_t*>(pContext)->uc_mcontext;
  CONTEXT context;
  std::memset(&context, 0, sizeof(context));
  const SPlatformRegisters registers = PlatformRegistersOf(pContext);
  DWORD64* const apGeneral[16] = {&context.Rax, &context.Rdx, &context.Rcx, &context.Rbx, &context.Rsi, &context.Rdi,
                                  &context.Rbp, &context.Rsp, &context.R8,  &context.R9,  &context.R10, &context.R11,
                                  &context.R12, &context.R13, &context.R14, &context.R15};
  for (int i = 0; i < 16; ++i) {
    *apGeneral[i] = registers.aulGeneral[i];
  }
  context.Rip = registers.ulPc;
  context.EFlags = static_cast<DWORD>(machine.gregs[REG_EFL]);
  record.ExceptionAddress = reinterpret_cast<LPVOID>(registers.ulPc);
  // A signal that was sent has no faulting address; a fault's page-fault error code tells a write (bit 1) and an
  // instruction fetch (bit 4) from a read.
  if (iSignal == SIGSEGV && !wasSent(pInfo)) {
    const greg_t error = machine.gregs[REG_ERR];
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = (error & 0x10) != 0 ? 8 : (error & 2) != 0 ? 1 : 0;
    record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(pInfo->si_addr);
  }
  EXCEPTION_POINTERS pointers{&record, &context};
  pTranslator(record.ExceptionCode, &pointers);
}

void onCrash(int iSignal, siginfo_t* pInfo, void* pContext) {
  // A graphics library that lost its display server may read a reply that never came, or give up on it: that is
  // the lost display, on whatever thread, not a crash.
  if (Win32DisplayServerLost()) {
    Win32EndForLostDisplay(true);
  }
  const pid_t self = currentThreadId();
  pid_t reporting = 0;
  if (!g_reportingThread.compare_exchange_strong(reporting, self)) {
    if (reporting != self) {
      writeWaitingLine(iSignal, pInfo, pContext);
      sleepMilliseconds(gc_lOTHER_REPORT_WAIT_MS);
    }
    endAsBefore(iSignal, pInfo, false);
    return;
  }
  _se_translator_function pTranslator = g_pTranslator.load();
  const bool bTranslate = pTranslator != nullptr && iSignal != SIGABRT && self == g_translatorThread.load();
  if (!bTranslate && hasPreviousHandler(iSignal)) {
    endAsBefore(iSignal, pInfo, true);
    return;
  }
  startReportDeadline(iSignal);
  writeCrashReport(iSignal, pInfo, pContext);
  if (bTranslate) {
    translate(pTranslator, iSignal, pInfo, pContext);
  }
  endAsBefore(iSignal, pInfo, false);
}

void installCrashHandlers() {
  if (g_bHandlersInstalled.exchange(true)) {
    return;
  }
  if (!threadHasAlternateStack()) {
    useAlternateStack(g_alternateStack, sizeof(g_alternateStack));
  }
  Win32PrepareCrashReports();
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

// Reads a small file of /proc into a buffer, terminated; false when it cannot.
bool readProcFile(const char* pPath, char* pBuffer, std::size_t uiSize) {
  const int iFd = open(pPath, O_RDONLY | O_CLOEXEC);
  if (iFd < 0) {
    return false;
  }
  std::size_t uiLength = 0;
  for (ssize_t iRead; uiLength + 1 < uiSize && (iRead = read(iFd, pBuffer + uiLength, uiSize - 1 - uiLength)) > 0;) {
    uiLength += std::size_t(iRead);
  }
  close(iFd);
  pBuffer[uiLength] = '\0';
  return uiLength > 0;
}

// Whether a thread of the process blocks a signal, by the mask /proc shows for it; its name beside.
bool threadBlocks(pid_t thread, int iSignal, char* pName, std::size_t uiNameSize) {
  char acPath[64];
  PlatformFixedText path(acPath, sizeof(acPath));
  path.add("/proc/self/task/").addDecimal(std::uint64_t(thread)).add("/comm");
  if (!readProcFile(acPath, pName, uiNameSize)) {
    pName[0] = '\0';
  }
  for (char* p = pName; *p != '\0'; ++p) {
    if (*p == '\n') {
      *p = '\0';
      break;
    }
  }
  PlatformFixedText status(acPath, sizeof(acPath));
  status.add("/proc/self/task/").addDecimal(std::uint64_t(thread)).add("/status");
  char acStatus[2048];
  if (!readProcFile(acPath, acStatus, sizeof(acStatus))) {
    return false;
  }
  const char* pMask = std::strstr(acStatus, "SigBlk:");
  if (pMask == nullptr) {
    return false;
  }
  std::uint64_t ulMask = 0;
  for (pMask += 7; *pMask == ' ' || *pMask == '\t'; ++pMask) {
  }
  for (; *pMask != '\0' && *pMask != '\n'; ++pMask) {
    const char c = *pMask;
    const int iDigit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (iDigit < 0) {
      break;
    }
    ulMask = (ulMask << 4) | std::uint64_t(iDigit);
  }
  return (ulMask & (std::uint64_t(1) << (iSignal - 1))) != 0;
}

void writeNoTrace(int iFd, const char* pHeading, pid_t thread, const char* pName, const char* pWhy) {
  char acLine[384];
  PlatformFixedText line(acLine, sizeof(acLine));
  line.add(pHeading).add(", thread \"").add(pName).add("\" (id ").addDecimal(std::uint64_t(thread));
  line.add(") gave no backtrace: ").add(pWhy).add("\n");
  PlatformWriteText(iFd, line);
}

}  // namespace

_se_translator_function _set_se_translator(_se_translator_function pTranslator) {
  if (pTranslator != nullptr) {
    installCrashHandlers();
    g_translatorThread.store(currentThreadId());
  }
  return g_pTranslator.exchange(pTranslator);
}

void Win32PrepareCrashReports() { PlatformPrepareCrashTrace(); }

void Win32WriteThreadReport(int iFd, const char* pHeading, const void* pContext) {
  char acLine[384];
  PlatformFixedText line(acLine, sizeof(acLine));
  line.add(pHeading);
  addThread(line);
  line.add("\n");
  PlatformWriteText(iFd, line);
  PlatformWriteTrace(iFd, PlatformRegistersOf(pContext), gc_iMAX_CRASH_FRAMES);
}

void Win32WriteOtherThreadsReports(int iFd, const char* pHeading, int iAskSignal, long lBudgetMs) {
  const int iTasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (iTasks < 0) {
    return;
  }
  for (SOtherThread& other : g_aOtherThreads) {
    other.thread.store(0);
    other.iState.store(E_OTHER_FREE);
  }
  g_pOtherHeading = pHeading;
  g_bAskingOthers.store(true);
  const pid_t self = currentThreadId();
  int iAsked = 0;
  alignas(8) char acEntries[4096];
  for (long lRead; (lRead = syscall(SYS_getdents64, iTasks, acEntries, sizeof(acEntries))) > 0;) {
    for (long lAt = 0; lAt < lRead;) {
      const dirent64* pEntry = reinterpret_cast<const dirent64*>(acEntries + lAt);
      lAt += pEntry->d_reclen;
      pid_t thread = 0;
      for (const char* p = pEntry->d_name; *p >= '0' && *p <= '9'; ++p) {
        thread = thread * 10 + (*p - '0');
      }
      if (thread <= 0 || thread == self) {
        continue;
      }
      char szName[32];
      if (threadBlocks(thread, iAskSignal, szName, sizeof(szName))) {
        writeNoTrace(iFd, pHeading, thread, szName, "it blocks the signal that asks for one");
        continue;
      }
      if (iAsked == gc_iMAX_OTHER_THREADS) {
        writeNoTrace(iFd, pHeading, thread, szName, "too many threads to ask");
        continue;
      }
      SOtherThread& other = g_aOtherThreads[iAsked++];
      PlatformFixedText(other.szName, sizeof(other.szName)).add(szName);
      other.thread.store(thread);
      other.iState.store(E_OTHER_ASKED);
      if (syscall(SYS_tgkill, getpid(), thread, iAskSignal) != 0) {
        other.iState.store(E_OTHER_LATE);
        writeNoTrace(iFd, pHeading, thread, szName, "it could not be asked (it has ended)");
      }
    }
  }
  close(iTasks);
  // The threads write their traces at once, each into its own slot; the wait for them is bounded as a whole.
  const long lEnd = millisecondsNow() + lBudgetMs;
  for (bool bWaiting = true; bWaiting && millisecondsNow() < lEnd; sleepMilliseconds(5)) {
    bWaiting = false;
    for (int i = 0; i < iAsked; ++i) {
      const int iState = g_aOtherThreads[i].iState.load();
      bWaiting |= iState == E_OTHER_ASKED || iState == E_OTHER_WRITING;
    }
  }
  for (int i = 0; i < iAsked; ++i) {
    SOtherThread& other = g_aOtherThreads[i];
    int iState = E_OTHER_ASKED;
    if (other.iState.compare_exchange_strong(iState, E_OTHER_LATE)) {
      writeNoTrace(iFd, pHeading, other.thread.load(), other.szName, "it did not answer in time");
    } else if (iState == E_OTHER_WRITING) {
      writeNoTrace(iFd, pHeading, other.thread.load(), other.szName, "it did not finish its backtrace in time");
    } else if (iState == E_OTHER_DONE) {
      PlatformWriteText(iFd, other.acText);
    }
  }
  g_bAskingOthers.store(false);
}

bool Win32AnswerTraceRequest(const siginfo_t* pInfo, const void* pContext) {
  if (!g_bAskingOthers.load() || pInfo->si_code != SI_TKILL || pInfo->si_pid != getpid()) {
    return false;
  }
  const pid_t self = currentThreadId();
  for (SOtherThread& other : g_aOtherThreads) {
    if (other.thread.load() != self) {
      continue;
    }
    int iState = E_OTHER_ASKED;
    if (other.iState.compare_exchange_strong(iState, E_OTHER_WRITING)) {
      PlatformFixedText line(other.acText, sizeof(other.acText));
      line.add(g_pOtherHeading);
      addThread(line);
      line.add("\n");
      PlatformFormatTrace(other.acText + line.length(), sizeof(other.acText) - line.length(),
                          PlatformRegistersOf(pContext), gc_iMAX_OTHER_FRAMES);
      other.iState.store(E_OTHER_DONE);
    }
    return true;
  }
  return false;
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
  takeCrashStack();
}
