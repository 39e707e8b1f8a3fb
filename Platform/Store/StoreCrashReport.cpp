// Crash reports of the local store: text files in the store folder's "crashes/".
//
// SteamAPI_WriteMiniDump runs inside a fault handler, so its path uses only async-signal-safe calls (open,
// write, fsync, close, rename, unlink, time, getpid) on fixed buffers; its frames come from the faulting context (the
// exception pointers' ContextRecord, else where it was called) through the one crash-trace writer, made ready when
// the store opens. A report file is written beside its name and renamed when whole; one that cannot be written goes
// to the standard error after a line that says why.
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
__attribute__((noinline)) int writeFramesHere(int iOut) {
  ucontext_t here;
  getcontext(&here);
  return PlatformWriteTrace(iOut, PlatformRegistersOf(&here), gc_iMAX_FRAMES);
}

// What a failed write of the report file was, without strerror (not safe in a signal handler).
const char* describeError(int iError) {
  switch (iError) {
    case ENOSPC:
      return "no space left on the device";
    case EDQUOT:
      return "the disk quota is used up";
    case EFBIG:
      return "the file would pass the size allowed";
    case EROFS:
      return "the file system is read-only";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOENT:
      return "the folder does not exist";
    case ENOTDIR:
      return "a part of the path is no folder";
    case ELOOP:
      return "a symlink loop";
    case EEXIST:
      return "a file of that name is in the way";
    case EIO:
      return "an input/output error";
    default:
      return "the system refused it";
  }
}

// Writes the whole report on the descriptor: 0, or the error (errno) of the write that failed.
int writeReport(int iOut, std::uint32_t uCode, const EXCEPTION_POINTERS* pPointers, std::uint32_t uBuildID) {
  char lineBuffer[256];
  PlatformFixedText head(lineBuffer, sizeof(lineBuffer));
  head.add("Crash report\nBuild: ").addDecimal(uBuildID).add("\nException code: ").addHex(uCode, 8).add("\n");
  const EXCEPTION_RECORD* pRecord = pPointers ? pPointers->ExceptionRecord : nullptr;
  if (pRecord != nullptr) {
    head.add("Exception address: ").addHex(std::uintptr_t(pRecord->ExceptionAddress), 16).add("\n");
    if (pRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && pRecord->NumberParameters >= 2) {
      const ULONG_PTR uiKind = pRecord->ExceptionInformation[0];
      head.add("Access: ").add(uiKind == 0 ? "read" : uiKind == 1 ? "write" : uiKind == 8 ? "execute" : "access");
      head.add(" of address ").addHex(pRecord->ExceptionInformation[1], 16).add("\n");
    }
  } else {
    head.add("Exception address: unknown\n");
  }
  head.add("Comment:\n");
  if (!PlatformWriteText(iOut, head) || !PlatformWriteText(iOut, g_comment) || !PlatformWriteText(iOut, "\n")) {
    return errno;
  }
  // The faulting context's frames, else those of this call.
  if (pPointers != nullptr && pPointers->ContextRecord != nullptr) {
    return PlatformWriteTrace(iOut, registersOf(*pPointers->ContextRecord), gc_iMAX_FRAMES);
  }
  return writeFramesHere(iOut);
}

// Writes the report into a new file beside its name, flushed and closed, then renamed to it: a report file is whole
// or not there. 0, or the error that stopped it (the new file is then gone).
int writeReportFile(const char* pPath, std::uint32_t uCode, const EXCEPTION_POINTERS* pPointers,
                    std::uint32_t uBuildID) {
  char acNew[gc_uiMAX_DIR + 112];
  PlatformFixedText newPath(acNew, sizeof(acNew));
  newPath.add(pPath).add(".new");
  const int iFd = ::open(newPath.text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (iFd < 0) {
    return errno;
  }
  int iError = writeReport(iFd, uCode, pPointers, uBuildID);
  if (iError == 0 && ::fsync(iFd) != 0) {
    iError = errno;
  }
  if (::close(iFd) != 0 && iError == 0) {
    iError = errno;
  }
  if (iError == 0 && ::rename(newPath.text(), pPath) != 0) {
    iError = errno;
  }
  if (iError != 0) {
    ::unlink(newPath.text());
  }
  return iError;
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
  const auto* pPointers = static_cast<const EXCEPTION_POINTERS*>(pvExceptionInfo);
  if (g_crashDir[0] == '\0') {
    writeReport(STDERR_FILENO, uStructuredExceptionCode, pPointers, uBuildID);
    return;
  }
  char pathBuffer[gc_uiMAX_DIR + 96];
  PlatformFixedText path(pathBuffer, sizeof(pathBuffer));
  path.add(g_crashDir).add("/crash-").addDecimal(std::uint64_t(::time(nullptr))).add("-");
  path.addDecimal(std::uint64_t(::getpid())).add("-").addDecimal(g_uiReports.fetch_add(1)).add(".txt");
  const int iError = writeReportFile(path.text(), uStructuredExceptionCode, pPointers, uBuildID);
  char acLine[gc_uiMAX_DIR + 192];
  PlatformFixedText line(acLine, sizeof(acLine));
  if (iError == 0) {
    line.add("store: crash report written to ").add(path.text()).add("\n");
    PlatformWriteText(STDERR_FILENO, line);
    return;
  }
  // The report is not lost: it goes to the standard error instead.
  line.add("store: the crash report could not be written to ").add(path.text()).add(" (").add(describeError(iError));
  line.add("); it follows here\n");
  PlatformWriteText(STDERR_FILENO, line);
  writeReport(STDERR_FILENO, uStructuredExceptionCode, pPointers, uBuildID);
}
