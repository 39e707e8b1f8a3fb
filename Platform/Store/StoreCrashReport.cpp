// Crash reports of the local store: text files in the store folder's "crashes/".
//
// SteamAPI_WriteMiniDump runs inside a fault handler, so its path uses only async-signal-safe calls (open,
// write, fsync, close, time, getpid) on fixed buffers; its frames come from the faulting context (the exception
// pointers' ContextRecord, else where it was called) through the one crash-trace writer, made ready when the store
// opens.
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "Platform/Common/PlatformCrashTrace.h"
#include "Platform/Common/PlatformSignalSafeText.h"
#include "Platform/Store/StoreInternal.h"
#include "Platform/Win32/Win32Types.h"

namespace {

constexpr std::size_t gc_uiMAX_DIR = 3072;
constexpr int gc_iMAX_FRAMES = 64;

char g_crashDir[gc_uiMAX_DIR];  // empty: reports go to stderr
char g_comment[16384];
std::atomic<unsigned> g_uiReports{0};

SPlatformRegisters registersOf(const CONTEXT& context) {
  return SPlatformRegisters{{context.Rax, context.Rdx, context.Rcx, context.Rbx, context.Rsi, context.Rdi, context.Rbp,
                             context.Rsp, context.R8, context.R9, context.R10, context.R11, context.R12, context.R13,
                             context.R14, context.R15},
                            context.Rip};
}

// The frames from here on: a function of its own, so that the context taken stays valid while it is unwound.
__attribute__((noinline)) void writeFramesHere(int iOut) {
  ucontext_t here;
  getcontext(&here);
  PlatformWriteTrace(iOut, PlatformRegistersOf(&here), gc_iMAX_FRAMES);
}

}  // namespace

void StoreCrashReportsUse(const std::string& dir) {
  if (dir.size() < gc_uiMAX_DIR) {
    std::memcpy(g_crashDir, dir.c_str(), dir.size() + 1);
  }
  PlatformPrepareCrashTrace();
}

void SteamAPI_SetMiniDumpComment(const char* pchMsg) {
  PlatformFixedText(g_comment, sizeof(g_comment)).add(pchMsg ? pchMsg : "");
}

void SteamAPI_WriteMiniDump(std::uint32_t uStructuredExceptionCode, void* pvExceptionInfo, std::uint32_t uBuildID) {
  char pathBuffer[gc_uiMAX_DIR + 96];
  int iFd = -1;
  if (g_crashDir[0] != '\0') {
    PlatformFixedText path(pathBuffer, sizeof(pathBuffer));
    path.add(g_crashDir).add("/crash-").addDecimal(std::uint64_t(::time(nullptr))).add("-");
    path.addDecimal(std::uint64_t(::getpid())).add("-").addDecimal(g_uiReports.fetch_add(1)).add(".txt");
    iFd = ::open(path.text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }
  const int iOut = iFd >= 0 ? iFd : STDERR_FILENO;

  char lineBuffer[256];
  PlatformFixedText head(lineBuffer, sizeof(lineBuffer));
  head.add("Crash report\nBuild: ").addDecimal(uBuildID).add("\nException code: ").addHex(uStructuredExceptionCode, 8);
  head.add("\n");
  PlatformWriteText(iOut, head);

  const auto* pPointers = static_cast<const EXCEPTION_POINTERS*>(pvExceptionInfo);
  const EXCEPTION_RECORD* pRecord = pPointers ? pPointers->ExceptionRecord : nullptr;
  if (pRecord != nullptr) {
    PlatformFixedText where(lineBuffer, sizeof(lineBuffer));
    where.add("Exception address: ").addHex(std::uintptr_t(pRecord->ExceptionAddress), 16).add("\n");
    if (pRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && pRecord->NumberParameters >= 2) {
      const ULONG_PTR uiKind = pRecord->ExceptionInformation[0];
      where.add("Access: ").add(uiKind == 0 ? "read" : uiKind == 1 ? "write" : uiKind == 8 ? "execute" : "access");
      where.add(" of address ").addHex(pRecord->ExceptionInformation[1], 16).add("\n");
    }
    PlatformWriteText(iOut, where);
  } else {
    PlatformWriteText(iOut, "Exception address: unknown\n");
  }

  PlatformWriteText(iOut, "Comment:\n");
  PlatformWriteText(iOut, g_comment);
  PlatformWriteText(iOut, "\n");
  // The faulting context's frames, else those of this call.
  if (pPointers != nullptr && pPointers->ContextRecord != nullptr) {
    PlatformWriteTrace(iOut, registersOf(*pPointers->ContextRecord), gc_iMAX_FRAMES);
  } else {
    writeFramesHere(iOut);
  }

  if (iFd >= 0) {
    ::fsync(iFd);
    ::close(iFd);
    PlatformWriteText(STDERR_FILENO, "store: crash report written to ");
    PlatformWriteText(STDERR_FILENO, pathBuffer);
    PlatformWriteText(STDERR_FILENO, "\n");
  }
}
