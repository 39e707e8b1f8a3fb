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

// One step of a write done: the run ends here by SIGKILL when GRINDLOW_TOOL_FAULTS asks to stop at it.
void stepDone() {
  static const long s_lStopAt = [] {
    std::vector<std::optional<std::uint32_t>> numbers;
    const bool bStop = PlatformFindFault(PlatformEnvironmentFaults("GRINDLOW_TOOL_FAULTS", {{"stop", 1, true}}),
                                         "stop", &numbers);
    return bStop && !numbers.empty() && numbers[0] ? static_cast<long>(*numbers[0]) : 0L;
  }();
  static long s_lSteps = 0;
  if (s_lStopAt > 0 && ++s_lSteps == s_lStopAt) ::raise(SIGKILL);
}

// The folder a path lies in, and its name there.
std::string folderOf(const std::string& path) {
  const size_t uiSlash = path.find_last_of('/');
  return uiSlash == std::string::npos ? "." : uiSlash == 0 ? "/" : path.substr(0, uiSlash);
}
std::string nameOf(const std::string& path) {
  const size_t uiSlash = path.find_last_of('/');
  return uiSlash == std::string::npos ? path : path.substr(uiSlash + 1);
}

// Flushes a folder's entries to disk, so that the renames done in it outlast a power cut in their order. Best
// effort: what the renames show is in place whatever the flush answers (some file systems cannot flush a folder).
void flushFolder(const std::string& path) {
  const int iFd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (iFd < 0) return;
  ::fsync(iFd);
  ::close(iFd);
}

// Whether name is a new file that a write of target made: "." + target's name + ".<digits>-<digits>.new"; its
// process in *pPid.
bool isNewFileOf(const std::string& name, const std::string& targetName, long* pPid) {
  const std::string head = "." + targetName + ".";
  const std::string tail = ".new";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  const size_t uiDash = middle.find('-');
  if (uiDash == 0 || uiDash == std::string::npos || uiDash > 10 || uiDash + 1 == middle.size() ||
      middle.find_first_not_of("0123456789-") != std::string::npos ||
      middle.find('-', uiDash + 1) != std::string::npos) {
    return false;
  }
  *pPid = std::strtol(middle.substr(0, uiDash).c_str(), nullptr, 10);
  return *pPid > 0 && *pPid <= INT_MAX;
}

// Removes the new files that stopped runs left beside target: regular files of its pattern whose process is gone.
void removeLeftovers(const std::string& target) {
  const std::string folder = folderOf(target);
  const std::string targetName = nameOf(target);
  DIR* pDir = ::opendir(folder.c_str());
  if (pDir == nullptr) return;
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
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0) stepDone();
  }
}

}  // namespace

bool ToolReadFile(const std::string& path, std::string* pBytes, std::string* pWhy, size_t uiMaxBytes) {
  SPlatformFileProblem problem;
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
  if (::lstat(target.c_str(), &info) != 0) {
    // Nothing there; a folder on the way that is missing or cannot be searched is said by the creation.
    return "";
  }
  if (S_ISLNK(info.st_mode)) return "cannot be replaced: it is a symlink";
  const EPlatformFileProblem eKind = PlatformFileKind(info.st_mode);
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
  return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(s_random() % 1000000) + ".new";
}

int ToolCreateNewFile(const std::string& target, std::string* pNewPath, std::string* pWhy) {
  removeLeftovers(target);
  struct stat old {};
  const bool bReplacing = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  for (int iTry = 0; iTry < 100; ++iTry) {
    const std::string candidate = ToolNameBeside(target);
    int iFd = -1;
    do {
      iFd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    } while (iFd < 0 && errno == EINTR);
    if (iFd >= 0 && bReplacing && ::fchmod(iFd, old.st_mode & 07777) != 0) {
      *pWhy = "cannot give the new file the old one's permissions: " + systemText(errno);
      ::close(iFd);
      removeMade(candidate);
      return -1;
    }
    if (iFd >= 0) {
      stepDone();
      *pNewPath = candidate;
      return iFd;
    }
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
  size_t uiDone = 0;
  while (uiDone < uiSize) {
    const ssize_t iWritten = ::write(iFd, pBytes + uiDone, uiSize - uiDone);
    if (iWritten < 0 && errno == EINTR) continue;
    if (iWritten <= 0) {
      // A write that takes nothing and says nothing is a full disk.
      *pWhy = "cannot write the file: " + systemText(iWritten < 0 ? errno : ENOSPC);
      return false;
    }
    uiDone += static_cast<size_t>(iWritten);
  }
  return true;
}

bool ToolFinishNewFile(int iFd, const std::string& newPath, bool bWritten, std::string* pWhy) {
  bool bGood = bWritten;
  if (bGood && ::fsync(iFd) != 0) {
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
  const int iFd = ToolCreateNewFile(target, pNewPath, pWhy);
  if (iFd < 0) return false;
  const bool bWritten = ToolWriteAll(iFd, pData, uiSize, pWhy);
  if (!ToolFinishNewFile(iFd, *pNewPath, bWritten, pWhy)) return false;
  stepDone();
  return true;
}

bool ToolPutInPlace(const std::string& newPath, const std::string& target, std::string* pWhy) {
  if (::rename(newPath.c_str(), target.c_str()) == 0) {
    stepDone();
    return true;
  }
  *pWhy = "cannot be replaced: " + systemText(errno);
  removeMade(newPath);
  return false;
}

bool ToolPutPairInPlace(const std::string& firstNew, const std::string& firstTarget, const std::string& secondNew,
                        const std::string& secondTarget, std::string* pFailed, std::string* pWhy) {
  // The targets' old files, kept by second names while the pair is swapped: the first one's as a hard link (the
  // first target stays in place meanwhile), the second one's moved out of the way.
  std::string firstKept;
  std::string secondKept;
  const auto fail = [&](const std::string& failed, const std::string& why) {
    *pFailed = failed;
    *pWhy = why;
    removeMade(firstNew);
    removeMade(secondNew);
    if (!firstKept.empty()) removeMade(firstKept);
    return false;
  };
  const auto keep = [](const std::string& target, bool bMove, std::string* pKept, std::string* pWhy) {
    for (int iTry = 0; iTry < 100; ++iTry) {
      const std::string name = ToolNameBeside(target);
      // A rename would replace what has that name meanwhile: a link to it is made first, and the target removed.
      if (::link(target.c_str(), name.c_str()) == 0) {
        *pKept = name;
        stepDone();
        if (bMove && ::unlink(target.c_str()) != 0) {
          *pWhy = "cannot take the old file out of the way: " + systemText(errno);
          removeMade(name);
          pKept->clear();
          return false;
        }
        if (bMove) stepDone();
        return true;
      }
      if (errno != EEXIST) {
        *pWhy = "cannot keep the old file while the new one goes in: " + systemText(errno);
        return false;
      }
    }
    *pWhy = "cannot keep the old file while the new one goes in: every name tried was taken";
    return false;
  };
  std::string why;
  struct stat info {};
  if (why = ToolWhyNotReplaceable(secondTarget); !why.empty()) return fail(secondTarget, why);
  const bool bFirstThere = ::lstat(firstTarget.c_str(), &info) == 0;
  if (bFirstThere && !keep(firstTarget, false, &firstKept, &why)) return fail(firstTarget, why);
  const bool bSecondThere = ::lstat(secondTarget.c_str(), &info) == 0;
  if (bSecondThere && !keep(secondTarget, true, &secondKept, &why)) return fail(secondTarget, why);
  flushFolder(secondTarget);
  // From here to the second rename, the second target is not there: the pair is not read. A failed step puts the
  // old files back (bFirstIn: the first new file is in); one that cannot be put back stays by its kept name.
  const auto putBack = [&](bool bFirstIn, std::string* pWhy) {
    if (bFirstIn) {
      const bool bBack = firstKept.empty() ? ::unlink(firstTarget.c_str()) == 0
                                           : ::rename(firstKept.c_str(), firstTarget.c_str()) == 0;
      if (!bBack) {
        *pWhy += "; and " + firstTarget + " cannot be put back: " + systemText(errno) +
                 (firstKept.empty() ? "" : " (the old file is " + firstKept + ")");
      }
      firstKept.clear();
    }
    if (!secondKept.empty() && ::rename(secondKept.c_str(), secondTarget.c_str()) != 0) {
      *pWhy += "; and " + secondTarget + " cannot be put back: " + systemText(errno) + " (the old file is " +
               secondKept + ")";
    }
    flushFolder(secondTarget);
  };
  if (::rename(firstNew.c_str(), firstTarget.c_str()) != 0) {
    why = "cannot be replaced: " + systemText(errno);
    putBack(false, &why);
    return fail(firstTarget, why);
  }
  stepDone();
  flushFolder(firstTarget);
  if (::rename(secondNew.c_str(), secondTarget.c_str()) != 0) {
    why = "cannot be replaced: " + systemText(errno);
    putBack(true, &why);
    return fail(secondTarget, why);
  }
  stepDone();
  flushFolder(secondTarget);
  for (const std::string* pKept : {&firstKept, &secondKept}) {
    if (!pKept->empty() && ::unlink(pKept->c_str()) == 0) stepDone();
  }
  return true;
}

bool ToolWriteFile(const std::string& path, const void* pData, size_t uiSize, std::string* pWhy) {
  std::string why = ToolWhyNotReplaceable(path);
  std::string newPath;
  const bool bWritten = why.empty() && ToolMakeNewFile(path, pData, uiSize, &newPath, &why) &&
                        ToolPutInPlace(newPath, path, &why);
  if (!bWritten && pWhy != nullptr) *pWhy = why;
  return bWritten;
}
