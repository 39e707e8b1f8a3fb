/*
 * Makes every tool write whole or not at all. A write first refuses a target that is neither
 * absent nor a regular file. It then creates an exclusively named new file beside the target,
 * writes, flushes and closes it, and only then renames it over the target; the new file is removed
 * on any failure along the way. Each system step of that path runs through ToolWriteStep, which
 * counts steps over the whole run in one static counter. When the environment switch names a step,
 * ToolWriteStep fails it with ENOSPC or EIO, or kills or stops the process right after it. Before
 * each creation, the leftovers of killed runs beside the same target are removed. Reads go through
 * the platform's regular-file reader with a byte bound.
 */
#include "Tools/Common/ToolFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "Platform/Common/PlatformFaults.h"
#include "Platform/Common/PlatformFiles.h"

namespace {

std::string systemText(int iErrno) { return std::strerror(iErrno); }

// Removes a file this tool made, keeping errno as the failure that led here left it.
void removeMade(const std::string& path) {
  const int iSaved = errno;
  ::unlink(path.c_str());
  errno = iSaved;
}

// The steps GRINDLOW_TOOL_FAULTS names (0: none): the run ends or holds right after one, or one fails with no room
// or an input/output error.
struct SStepFaults {
  // Steps are counted from 1, so 0 never matches a counted step and leaves that effect off.
  long lStop = 0;
  long lHold = 0;
  long lNoSpace = 0;
  long lIoError = 0;
};

const SStepFaults& stepFaults() {
  // Parsed once, on the first write step of the run, from the environment; a later change to the
  // variable is not seen.
  static const SStepFaults s_faults = [] {
    const std::vector<SPlatformFault> faults = PlatformEnvironmentFaults(
        "GRINDLOW_TOOL_FAULTS", {{"stop", 1, true}, {"hold", 1, true}, {"enospc", 1, true}, {"eio", 1, true}});
    // A name absent from the switch, or given without a number, yields 0, which no step count
    // reaches; "stop=3" yields 3.
    const auto stepOf = [&faults](const char* pName) {
      std::vector<std::optional<std::uint32_t>> numbers;
      return PlatformFindFault(faults, pName, &numbers) && !numbers.empty() && numbers[0]
                 ? static_cast<long>(*numbers[0])
                 : 0L;
    };
    return SStepFaults{stepOf("stop"), stepOf("hold"), stepOf("enospc"), stepOf("eio")};
  }();
  return s_faults;
}

// The name of a path in its folder.
std::string nameOf(const std::string& path) {
  const size_t uiSlash = path.find_last_of('/');
  // A path without a slash is its own name: "out/a.atf" gives "a.atf", and a trailing slash gives
  // "".
  return uiSlash == std::string::npos ? path : path.substr(uiSlash + 1);
}

// Whether name is a new file that a write of target made: "." + target's name + ".<digits>-<digits>.new"; its
// process in *pPid.
bool isNewFileOf(const std::string& name, const std::string& targetName, long* pPid) {
  // Example: for target "a.atf" and name ".a.atf.4242-17.new", head is ".a.atf.", tail is ".new",
  // the middle is "4242-17", and the process is 4242.
  const std::string head = "." + targetName + ".";
  const std::string tail = ".new";
  // The name must be longer than head and tail together, so the middle is never empty.
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  const size_t uiDash = middle.find('-');
  // The middle must be exactly one dash between two non-empty runs of digits, with the process
  // part at most ten digits; "4242-", "-17" and "42-1-7" are all refused.
  if (uiDash == 0 || uiDash == std::string::npos || uiDash > 10 || uiDash + 1 == middle.size() ||
      middle.find_first_not_of("0123456789-") != std::string::npos ||
      middle.find('-', uiDash + 1) != std::string::npos) {
    return false;
  }
  *pPid = std::strtol(middle.substr(0, uiDash).c_str(), nullptr, 10);
  // A process number of 0 is refused, since kill with 0 would address the caller's whole process
  // group rather than one process.
  return *pPid > 0 && *pPid <= INT_MAX;
}

}  // namespace

// An entry is taken only when kill with signal 0 fails with ESRCH, meaning no such process exists.
// Files of this process, of a live process, or of one that kill refuses with EPERM are left alone.
void ToolRemoveLeftovers(const std::string& target) {
  const std::string folder = ToolFolderOf(target);
  const std::string targetName = nameOf(target);
  DIR* pDir = ::opendir(folder.c_str());
  // A folder that cannot be opened leaves nothing to clean; the creation that follows meets the
  // same folder and reports its problem.
  if (pDir == nullptr) return;
  // Names are gathered first and removed only after closedir, so the folder is not changed while
  // it is still being read.
  std::vector<std::string> gone;
  while (const dirent* pEntry = ::readdir(pDir)) {
    long lPid = 0;
    const std::string name = pEntry->d_name;
    if (isNewFileOf(name, targetName, &lPid) && lPid != ::getpid() && ::kill(static_cast<pid_t>(lPid), 0) != 0 &&
        errno == ESRCH) {
      gone.push_back(folder + "/" + name);
    }
  }
  ::closedir(pDir);
  for (const std::string& path : gone) {
    struct stat info {};
    // Looked at again with lstat just before removal: only a regular file is unlinked, never a
    // link, folder or pipe that matches the pattern.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      // Each removal is a counted step, so the switch can fail or stop the run on it; the result
      // is not used.
      ToolWriteStep([&path] { return ::unlink(path.c_str()) == 0; });
    }
  }
}

// The counter is shared by every write of the run. An injected failure still uses up its step
// number, and doIt is then not called. Example: with enospc=2, the first call runs doIt, the
// second returns false with ENOSPC without running it, and the third runs as usual.
bool ToolWriteStep(const std::function<bool()>& doIt) {
  static long s_lSteps = 0;
  const SStepFaults& faults = stepFaults();
  const long lStep = ++s_lSteps;
  if (lStep == faults.lNoSpace || lStep == faults.lIoError) {
    // When both switches name the same step, ENOSPC wins.
    errno = lStep == faults.lNoSpace ? ENOSPC : EIO;
    return false;
  }
  // Stop and hold act only after a step that succeeded; a failing step returns false and its
  // caller takes its failure path.
  if (!doIt()) return false;
  // SIGKILL cannot be caught, so the process ends with this step done and nothing after it,
  // leaving the files exactly as the step left them.
  if (lStep == faults.lStop) ::raise(SIGKILL);
  // The process stays stopped until it receives SIGCONT, then returns true as usual.
  if (lStep == faults.lHold) ::raise(SIGSTOP);
  return true;
}

std::string ToolFolderOf(const std::string& path) {
  const size_t uiSlash = path.find_last_of('/');
  // Examples: "a.atf" gives ".", "/a.atf" gives "/", and "out/sub/a.atf" gives "out/sub".
  return uiSlash == std::string::npos ? "." : uiSlash == 0 ? "/" : path.substr(0, uiSlash);
}

bool ToolFlushFolder(const std::string& folder, std::string* pWhy) {
  // Opening the folder and its fsync form one counted step; a failed open leaves errno for the
  // message.
  const bool bFlushed = ToolWriteStep([&folder] {
    const int iFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iFd < 0) return false;
    // A file system that cannot flush a folder says so (EINVAL): what its renames show is all there is.
    const bool bDone = ::fsync(iFd) == 0 || errno == EINVAL || errno == ENOTSUP;
    // close may change errno, so the fsync's errno is kept around it for the message built after
    // the step.
    const int iErrno = errno;
    ::close(iFd);
    errno = iErrno;
    return bDone;
  });
  if (!bFlushed) *pWhy = "cannot flush the folder: " + systemText(errno);
  return bFlushed;
}

bool ToolReadFile(const std::string& path, std::string* pBytes, std::string* pWhy, size_t uiMaxBytes) {
  SPlatformFileProblem problem;
  // The bound defaults to the header's largest input; pWhy may be null when the reason is not
  // wanted.
  if (PlatformReadRegularFile(path, uiMaxBytes, pBytes, &problem)) return true;
  if (pWhy != nullptr) *pWhy = PlatformDescribeFileProblem(problem);
  return false;
}

bool ToolReadInput(const std::string& path, std::string* pBytes, std::string* pError) {
  std::string why;
  if (ToolReadFile(path, pBytes, &why)) return true;
  *pError = path + ": error: cannot open the file (it " + why + ")";
  return false;
}

std::string ToolWhyNotReplaceable(const std::string& target) {
  struct stat info {};
  // lstat, not stat: a symlink to a regular file is refused as a symlink, because a rename would
  // replace the link itself rather than the file it points to.
  if (::lstat(target.c_str(), &info) != 0) {
    // Nothing there; a folder on the way that is missing or cannot be searched is said by the creation.
    return "";
  }
  if (S_ISLNK(info.st_mode)) return "cannot be replaced: it is a symlink";
  const EPlatformFileProblem eKind = PlatformFileKind(info.st_mode);
  // PlatformFileKind gives None for a regular file, so that is the one kind accepted besides
  // nothing at all.
  if (eKind == EPlatformFileProblem::None) return "";
  return "cannot be replaced: it " + PlatformDescribeFileProblem(SPlatformFileProblem{eKind, 0, 0});
}

std::string ToolNameBeside(const std::string& target) {
  // Hidden, and told apart by the process and a random number: a name someone placed in advance (a pipe, a link)
  // only makes the exclusive creation try another.
  static std::mt19937 s_random{std::random_device{}()};
  const size_t uiSlash = target.find_last_of('/');
  const std::string folder = uiSlash == std::string::npos ? "" : target.substr(0, uiSlash + 1);
  const std::string name = uiSlash == std::string::npos ? target : target.substr(uiSlash + 1);
  // Example: "out/a.atf" in process 4242 gives a name like "out/.a.atf.4242-583201.new". The
  // process part lets ToolRemoveLeftovers tell whose file it is, and the random part, at most six
  // digits, keeps two writes of one process apart.
  return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(s_random() % 1000000) + ".new";
}

int ToolCreateNewFile(const std::string& target, std::string* pNewPath, std::string* pWhy) {
  // Leftovers are removed before the new name is chosen, so killed runs do not pile up beside the
  // target.
  ToolRemoveLeftovers(target);
  struct stat old {};
  // Only a regular file's mode is carried over; a new target keeps 0666 less the umask from open.
  const bool bReplacing = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // Up to 100 names are tried, but only EEXIST moves on to another name; any other failure of open
  // ends the call at once.
  for (int iTry = 0; iTry < 100; ++iTry) {
    const std::string candidate = ToolNameBeside(target);
    int iFd = -1;
    ToolWriteStep([&] {
      do {
        // O_EXCL with O_CREAT never opens anything already there, O_NOFOLLOW refuses a link in the
        // last part, and O_NOCTTY keeps a terminal from becoming the controlling one. EINTR
        // retries the same name within one counted step.
        iFd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
      } while (iFd < 0 && errno == EINTR);
      return iFd >= 0;
    });
    // 07777 keeps the permission, set-id and sticky bits and drops the type bits. On failure the
    // new file is removed, since the caller never learns its name.
    if (iFd >= 0 && bReplacing && ::fchmod(iFd, old.st_mode & 07777) != 0) {
      *pWhy = "cannot give the new file the old one's permissions: " + systemText(errno);
      ::close(iFd);
      removeMade(candidate);
      return -1;
    }
    if (iFd >= 0) {
      *pNewPath = candidate;
      return iFd;
    }
    // An injected fault sets ENOSPC or EIO here, so it ends the attempt just as a real failure
    // would.
    if (errno != EEXIST) {
      *pWhy = "cannot make a file beside it: " + systemText(errno);
      return -1;
    }
  }
  *pWhy = "cannot make a file beside it: every name tried was taken";
  return -1;
}

bool ToolWriteAll(int iFd, const void* pData, size_t uiSize, std::string* pWhy) {
  const char* pBytes = static_cast<const char*>(pData);
  // The whole loop is one counted step, however many write calls it takes; a partial write goes on
  // from uiDone. For example, 10000 bytes written as 8192 and then 1808 count as one step.
  const bool bWritten = ToolWriteStep([&] {
    size_t uiDone = 0;
    while (uiDone < uiSize) {
      const ssize_t iWritten = ::write(iFd, pBytes + uiDone, uiSize - uiDone);
      // A write interrupted before any byte is taken is simply retried.
      if (iWritten < 0 && errno == EINTR) continue;
      if (iWritten <= 0) {
        // A write that takes nothing and says nothing is a full disk.
        if (iWritten == 0) errno = ENOSPC;
        return false;
      }
      uiDone += static_cast<size_t>(iWritten);
    }
    return true;
  });
  if (!bWritten) *pWhy = "cannot write the file: " + systemText(errno);
  return bWritten;
}

bool ToolFinishNewFile(int iFd, const std::string& newPath, bool bWritten, std::string* pWhy) {
  // The descriptor is closed in every case. When bWritten is false, no fsync is tried and *pWhy
  // keeps what the failed write put there.
  bool bGood = bWritten;
  // fsync comes before close and before any rename, so the bytes are on disk before the file can
  // appear under the target's name.
  if (bGood && !ToolWriteStep([iFd] { return ::fsync(iFd) == 0; })) {
    *pWhy = "cannot write the file: " + systemText(errno);
    bGood = false;
  }
  // A failed close may be a write the system deferred; it is not retried (the descriptor is gone either way).
  if (::close(iFd) != 0 && bGood && errno != EINTR) {
    *pWhy = "cannot write the file: " + systemText(errno);
    bGood = false;
  }
  if (!bGood) removeMade(newPath);
  return bGood;
}

bool ToolMakeNewFile(const std::string& target, const void* pData, size_t uiSize, std::string* pNewPath,
                     std::string* pWhy) {
  // *pNewPath is set only when the creation succeeded; after any later failure, ToolFinishNewFile
  // has already removed the file.
  const int iFd = ToolCreateNewFile(target, pNewPath, pWhy);
  if (iFd < 0) return false;
  const bool bWritten = ToolWriteAll(iFd, pData, uiSize, pWhy);
  return ToolFinishNewFile(iFd, *pNewPath, bWritten, pWhy);
}

bool ToolPutInPlace(const std::string& newPath, const std::string& target, std::string* pWhy) {
  // A rename within one folder swaps the target in one step: a reader sees the old bytes or the
  // new ones, never a mix. Making the rename itself durable is ToolFlushFolder's part.
  if (ToolWriteStep([&] { return ::rename(newPath.c_str(), target.c_str()) == 0; })) return true;
  *pWhy = "cannot be replaced: " + systemText(errno);
  removeMade(newPath);
  return false;
}

bool ToolWriteFile(const std::string& path, const void* pData, size_t uiSize, std::string* pWhy) {
  // Each stage runs only when the one before it succeeded, and all of them write their reason into
  // one string, which reaches *pWhy only on failure. A target that is a pipe stops here with
  // "cannot be replaced: it is a pipe", and nothing is created.
  std::string why = ToolWhyNotReplaceable(path);
  std::string newPath;
  const bool bWritten = why.empty() && ToolMakeNewFile(path, pData, uiSize, &newPath, &why) &&
                        ToolPutInPlace(newPath, path, &why);
  if (!bWritten && pWhy != nullptr) *pWhy = why;
  return bWritten;
}
