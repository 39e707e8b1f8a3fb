#include "Tools/Common/ClToolFileSet.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <list>

#include "Tools/Common/ToolText.h"

namespace {

std::string systemText(int iErrno) { return std::strerror(iErrno); }

std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool samePath(const std::string& a, const std::string& b) {
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// One target of a set while the set goes in: a new file to put in, or (newPath "") an old file to take away.
struct SSwap {
  std::string target;
  std::string newPath;
  bool bKey = false;
  std::string kept;   // the old file's second name; "" when there was none
  bool bOut = false;  // a key's old file is out of the way
  bool bIn = false;   // the new file is in, or the old file taken away
};

// The lock on a folder, held while the descriptor is open: a lock on the folder itself adds nothing to it, and the
// system lets it go when the run ends, however it ends.
class CFolderLock {
 public:
  CFolderLock() = default;
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;
  ~CFolderLock() {
    if (m_iFd >= 0) ::close(m_iFd);
  }
  // Takes the lock, waiting for a run that holds it (said once, naming the key); false with why.
  bool take(const std::string& folder, const std::string& key, std::string* pWhy) {
    m_iFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool bTaken = m_iFd >= 0 && ::flock(m_iFd, LOCK_EX | LOCK_NB) == 0;
    if (!bTaken && m_iFd >= 0 && errno == EWOULDBLOCK) {
      ToolPrintError(key + ": note: waiting for another run that is putting files in beside it");
      int iLocked = -1;
      while ((iLocked = ::flock(m_iFd, LOCK_EX)) != 0 && errno == EINTR) {
      }
      bTaken = iLocked == 0;
    }
    if (!bTaken) *pWhy = "cannot lock the folder: " + systemText(errno);
    return bTaken;
  }

 private:
  int m_iFd = -1;
};

// Keeps the old file at target by a second name beside it, a link (the target stays where it is). False with why.
bool keepOld(const std::string& target, std::string* pKept, std::string* pWhy) {
  for (int iTry = 0; iTry < 100; ++iTry) {
    const std::string name = ToolNameBeside(target);
    // A rename would replace what has that name meanwhile; a link is refused by it.
    if (ToolWriteStep([&] { return ::link(target.c_str(), name.c_str()) == 0; })) {
      *pKept = name;
      return true;
    }
    if (errno != EEXIST) {
      *pWhy = "cannot keep the old file while the new one goes in: " + systemText(errno);
      return false;
    }
  }
  *pWhy = "cannot keep the old file while the new one goes in: every name tried was taken";
  return false;
}

// The folders of the keys (bKeys) or of the other files, each once, sorted: the order every run locks them in.
std::vector<std::string> foldersOf(const std::vector<SSwap>& swaps, bool bKeys) {
  std::vector<std::string> folders;
  for (const SSwap& swap : swaps) {
    const std::string folder = ToolFolderOf(swap.target);
    if (swap.bKey == bKeys && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

void flushFolders(const std::vector<std::string>& folders) {
  std::string ignored;
  for (const std::string& folder : folders) ToolFlushFolder(folder, &ignored);
}

// Puts the old files back after a failed step, in the order that never leaves a key beside another version's files:
// the new keys that went in are taken out, the other files get their old bytes back (or go when they had none), the
// keys' old files come back last, the folders flushed between; the new files not in are removed. What cannot be put
// back is added to *pWhy.
void putBack(std::vector<SSwap>* pSwaps, std::string* pWhy) {
  const auto cannot = [pWhy](const SSwap& swap) {
    *pWhy += "; and " + swap.target + " cannot be put back: " + systemText(errno) +
             (swap.kept.empty() ? "" : " (the old file is " + swap.kept + ")");
  };
  const std::vector<std::string> keyFolders = foldersOf(*pSwaps, true);
  for (SSwap& swap : *pSwaps) {
    if (!swap.bKey || !swap.bIn) continue;
    if (::unlink(swap.target.c_str()) != 0) cannot(swap);
    swap.bIn = false;
    swap.bOut = true;
  }
  flushFolders(keyFolders);
  for (SSwap& swap : *pSwaps) {
    if (swap.bKey) continue;
    const bool bBack = !swap.bIn           ? swap.kept.empty() || ::unlink(swap.kept.c_str()) == 0
                       : swap.kept.empty() ? ::unlink(swap.target.c_str()) == 0
                                           : ::rename(swap.kept.c_str(), swap.target.c_str()) == 0;
    if (!bBack) cannot(swap);
    if (!swap.bIn && !swap.newPath.empty()) ::unlink(swap.newPath.c_str());
  }
  flushFolders(foldersOf(*pSwaps, false));
  for (SSwap& swap : *pSwaps) {
    if (!swap.bKey) continue;
    const bool bBack = swap.kept.empty() ? true
                       : swap.bOut       ? ::rename(swap.kept.c_str(), swap.target.c_str()) == 0
                                         : ::unlink(swap.kept.c_str()) == 0;
    if (!bBack) cannot(swap);
    ::unlink(swap.newPath.c_str());
  }
  flushFolders(keyFolders);
}

}  // namespace

ClToolFileSet::~ClToolFileSet() {
  for (const SNewFile& file : m_files) ::unlink(file.newPath.c_str());
}

bool ClToolFileSet::add(const std::string& target, const void* pData, size_t uiSize, std::string* pError) {
  std::string why = isTarget(target) ? "is already one of the set's files" : ToolWhyNotReplaceable(target);
  std::string newPath;
  if (!why.empty() || !ToolMakeNewFile(target, pData, uiSize, &newPath, &why)) {
    *pError = target + ": error: " + why;
    return false;
  }
  m_files.push_back({target, newPath});
  return true;
}

bool ClToolFileSet::isTarget(const std::string& target) const {
  return std::any_of(m_files.begin(), m_files.end(),
                     [&target](const SNewFile& file) { return samePath(file.target, target); });
}

bool ClToolFileSet::putInPlace(const std::vector<std::string>& keys, const OldFiles& oldFiles, std::string* pError) {
  if (m_files.empty() || keys.empty()) {
    // A caller's mistake: nothing would go in, or nothing would be read. The new files go with the set.
    const std::string named = !keys.empty() ? keys.front() : !m_files.empty() ? m_files.front().target : "a file set";
    *pError = named + ": error: " + (m_files.empty() ? "the set has no files to put in" : "the set has no key");
    return false;
  }
  // The swaps own the new files from here.
  std::vector<SSwap> swaps;
  for (const SNewFile& file : m_files) {
    swaps.push_back(
        {file.target, file.newPath, std::find(keys.begin(), keys.end(), file.target) != keys.end(), "", false, false});
  }
  m_files.clear();
  const auto fail = [&swaps, pError](const std::string& where, std::string why) {
    putBack(&swaps, &why);
    *pError = where + ": error: " + why;
    return false;
  };
  for (const std::string& key : keys) {
    if (std::none_of(swaps.begin(), swaps.end(), [&key](const SSwap& swap) { return swap.target == key; })) {
      return fail(key, "is not one of the set's files");
    }
  }

  std::list<CFolderLock> locks;
  std::string why;
  for (const std::string& folder : foldersOf(swaps, true)) {
    const auto itKey = std::find_if(keys.begin(), keys.end(),
                                    [&folder](const std::string& key) { return ToolFolderOf(key) == folder; });
    if (!locks.emplace_back().take(folder, *itKey, &why)) return fail(folder, why);
  }
  if (oldFiles) {
    for (const std::string& old : oldFiles()) {
      struct stat info {};
      const bool bNew = std::any_of(swaps.begin(), swaps.end(),
                                    [&old](const SSwap& swap) { return samePath(swap.target, old); });
      if (bNew || ::lstat(old.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      ToolRemoveLeftovers(old);
      swaps.push_back({old, "", false, "", false, false});
    }
  }
  for (SSwap& swap : swaps) {
    if (why = swap.newPath.empty() ? "" : ToolWhyNotReplaceable(swap.target); !why.empty()) {
      return fail(swap.target, why);
    }
    struct stat info {};
    if (::lstat(swap.target.c_str(), &info) == 0 && !keepOld(swap.target, &swap.kept, &why)) {
      return fail(swap.target, why);
    }
  }
  // From here until the keys go in, the keys are not there: their sets are not read.
  for (SSwap& swap : swaps) {
    if (!swap.bKey || swap.kept.empty()) continue;
    if (!ToolWriteStep([&swap] { return ::unlink(swap.target.c_str()) == 0; })) {
      return fail(swap.target, "cannot take the old file out of the way: " + systemText(errno));
    }
    swap.bOut = true;
  }
  const std::vector<std::string> keyFolders = foldersOf(swaps, true);
  for (const std::string& folder : keyFolders) {
    if (!ToolFlushFolder(folder, &why)) return fail(folder, why);
  }
  for (SSwap& swap : swaps) {
    if (swap.bKey || (swap.newPath.empty() && swap.kept.empty())) continue;
    if (!swap.newPath.empty() &&
        !ToolWriteStep([&swap] { return ::rename(swap.newPath.c_str(), swap.target.c_str()) == 0; })) {
      return fail(swap.target, "cannot be replaced: " + systemText(errno));
    }
    if (swap.newPath.empty() && !ToolWriteStep([&swap] { return ::unlink(swap.target.c_str()) == 0; })) {
      return fail(swap.target, "cannot be taken away: " + systemText(errno));
    }
    swap.bIn = true;
  }
  for (const std::string& folder : foldersOf(swaps, false)) {
    if (!ToolFlushFolder(folder, &why)) return fail(folder, why);
  }
  for (SSwap& swap : swaps) {
    if (!swap.bKey) continue;
    if (!ToolWriteStep([&swap] { return ::rename(swap.newPath.c_str(), swap.target.c_str()) == 0; })) {
      return fail(swap.target, "cannot be replaced: " + systemText(errno));
    }
    swap.bIn = true;
  }

  // The new set is in and stays: what fails from here is said, and the run fails.
  std::string problem;
  for (const std::string& folder : keyFolders) {
    if (problem.empty() && !ToolFlushFolder(folder, &why)) {
      problem = folder + ": error: " + why + " (the new files are in)";
    }
  }
  for (const SSwap& swap : swaps) {
    if (swap.kept.empty() || ToolWriteStep([&swap] { return ::unlink(swap.kept.c_str()) == 0; })) continue;
    if (problem.empty()) {
      problem = ToolFolderOf(swap.kept) + ": error: cannot remove the old file kept as " + nameOf(swap.kept) +
                " (the new files are in): " + systemText(errno);
    }
  }
  if (problem.empty()) return true;
  *pError = problem;
  return false;
}
