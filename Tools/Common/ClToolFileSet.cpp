#include "Tools/Common/ClToolFileSet.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Tools/Common/ToolText.h"

namespace {

std::string systemText(int iErrno) { return std::strerror(iErrno); }

std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// One target of a set while the set goes in.
struct SSwap {
  std::string target;
  std::string newPath;
  std::string kept;   // the old file's second name; "" when there was none
  bool bOut = false;  // the old file is out of the way (the key's)
  bool bIn = false;   // the new file is in
};

// The lock on a folder, held while the descriptor is open: a lock on the folder itself adds nothing to it, and the
// system lets it go when the run ends, however it ends.
class CFolderLock {
 public:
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

// Puts the old files back after a failed step, the key's last (the others' folders flushed first), and removes the
// new files not in; what cannot be put back is added to *pWhy.
void putBack(std::vector<SSwap>* pSwaps, const std::vector<std::string>& otherFolders, std::string* pWhy) {
  std::string ignored;
  for (SSwap& swap : *pSwaps) {
    if (&swap == &pSwaps->back()) {
      for (const std::string& folder : otherFolders) ToolFlushFolder(folder, &ignored);
    }
    const bool bBack = !(swap.bIn || swap.bOut) ? swap.kept.empty() || ::unlink(swap.kept.c_str()) == 0
                       : swap.kept.empty()       ? ::unlink(swap.target.c_str()) == 0
                                                 : ::rename(swap.kept.c_str(), swap.target.c_str()) == 0;
    if (!bBack) {
      *pWhy += "; and " + swap.target + " cannot be put back: " + systemText(errno) +
               (swap.kept.empty() ? "" : " (the old file is " + swap.kept + ")");
    }
    if (!swap.bIn) ::unlink(swap.newPath.c_str());
  }
  ToolFlushFolder(ToolFolderOf(pSwaps->back().target), &ignored);
}

}  // namespace

ClToolFileSet::~ClToolFileSet() {
  for (const SNewFile& file : m_files) ::unlink(file.newPath.c_str());
}

bool ClToolFileSet::add(const std::string& target, const void* pData, size_t uiSize, std::string* pError) {
  std::string why = ToolWhyNotReplaceable(target);
  std::string newPath;
  if (!why.empty() || !ToolMakeNewFile(target, pData, uiSize, &newPath, &why)) {
    *pError = target + ": error: " + why;
    return false;
  }
  m_files.push_back({target, newPath});
  return true;
}

bool ClToolFileSet::putInPlace(const std::string& key, std::string* pError) {
  // The swaps own the new files from here; the key's is the last.
  std::vector<SSwap> swaps;
  for (const SNewFile& file : m_files) swaps.push_back({file.target, file.newPath, "", false, false});
  m_files.clear();
  std::stable_partition(swaps.begin(), swaps.end(), [&key](const SSwap& swap) { return swap.target != key; });
  SSwap& keySwap = swaps.back();
  const std::string keyFolder = ToolFolderOf(key);
  std::vector<std::string> otherFolders;
  for (const SSwap& swap : swaps) {
    const std::string folder = ToolFolderOf(swap.target);
    if (&swap != &keySwap && std::find(otherFolders.begin(), otherFolders.end(), folder) == otherFolders.end()) {
      otherFolders.push_back(folder);
    }
  }
  const auto fail = [&](const std::string& where, std::string why) {
    putBack(&swaps, otherFolders, &why);
    *pError = where + ": error: " + why;
    return false;
  };
  if (keySwap.target != key) return fail(key, "is not one of the set's files");

  CFolderLock lock;
  std::string why;
  if (!lock.take(keyFolder, key, &why)) return fail(keyFolder, why);
  for (SSwap& swap : swaps) {
    if (why = ToolWhyNotReplaceable(swap.target); !why.empty()) return fail(swap.target, why);
    struct stat info {};
    if (::lstat(swap.target.c_str(), &info) == 0 && !keepOld(swap.target, &swap.kept, &why)) {
      return fail(swap.target, why);
    }
  }
  // From here to the key's rename the key is not there: the set is not read.
  if (!keySwap.kept.empty()) {
    if (!ToolWriteStep([&key] { return ::unlink(key.c_str()) == 0; })) {
      return fail(key, "cannot take the old file out of the way: " + systemText(errno));
    }
    keySwap.bOut = true;
  }
  if (!ToolFlushFolder(keyFolder, &why)) return fail(keyFolder, why);
  for (SSwap& swap : swaps) {
    if (&swap == &keySwap) break;
    if (!ToolWriteStep([&swap] { return ::rename(swap.newPath.c_str(), swap.target.c_str()) == 0; })) {
      return fail(swap.target, "cannot be replaced: " + systemText(errno));
    }
    swap.bIn = true;
  }
  for (const std::string& folder : otherFolders) {
    if (!ToolFlushFolder(folder, &why)) return fail(folder, why);
  }
  if (!ToolWriteStep([&key, &keySwap] { return ::rename(keySwap.newPath.c_str(), key.c_str()) == 0; })) {
    return fail(key, "cannot be replaced: " + systemText(errno));
  }
  keySwap.bIn = true;

  // The new set is in and stays: what fails from here is said, and the run fails.
  std::string problem;
  if (!ToolFlushFolder(keyFolder, &why)) problem = keyFolder + ": error: " + why + " (the new files are in)";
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
