/*
 * Decides which entries of a folder a tool takes, walking below it in sorted order when asked, and
 * warns on standard error about each entry it passes over. It checks one named source file by the
 * same rule and finds files whose names follow a numbering pattern. It also makes output folders
 * part by part, recording the ones it created so that a failed run can remove them, innermost
 * first, with ToolRemoveMadeFolders. Kinds are judged by lstat, then by stat for a link, and
 * described with the platform's file-kind texts.
 */
#include "Tools/Common/ToolFolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Platform/Common/PlatformFiles.h"
#include "Tools/Common/ToolText.h"

namespace {

std::string joinPath(const std::string& folder, const std::string& name) {
  // No slash is doubled: ("out/", "a") and ("out", "a") both give "out/a", and an empty folder
  // gives the bare name.
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// What a kind of file is, as it reads after "it ": "is a pipe".
std::string describeKind(EPlatformFileProblem eKind) {
  // None is the platform's kind for a regular file, which has no description of its own.
  return eKind == EPlatformFileProblem::None ? "is a file" : PlatformDescribeFileProblem(SPlatformFileProblem{eKind});
}

// What is at a path that a stat refused, as it reads after "it ".
std::string describeStatError(int iErrno) {
  if (iErrno == ELOOP) return describeKind(EPlatformFileProblem::SymlinkLoop);
  if (iErrno == ENOENT) return "does not exist";
  return std::string("cannot be looked at: ") + std::strerror(iErrno);
}

void sayPassedOver(const std::string& path, const std::string& why) {
  ToolPrintError(path + ": warning: passed over (it " + why + ")");
}

// Lists one folder of the walk (relative "" for the top) into pFiles, by the rule of ToolFolders.h.
bool listFolder(const std::string& top, const std::string& relative, bool bBelow, std::vector<SToolFolderFile>* pFiles,
                std::string* pError) {
  // The top folder is used as given; a folder below it is the top joined with its relative path.
  const std::string folder = relative.empty() ? top : joinPath(top, relative);
  DIR* pDir = ::opendir(folder.c_str());
  if (pDir == nullptr) {
    const int iErrno = errno;
    struct stat info {};
    std::string why = std::strerror(iErrno);
    // opendir on something that is not a folder gives ENOTDIR; stat then says what it is, as in
    // "it is a pipe". When stat fails too, the system's text stays.
    if (iErrno == ENOTDIR && ::stat(folder.c_str(), &info) == 0) {
      why = "it " + describeKind(PlatformFileKind(info.st_mode));
    } else if (iErrno == ELOOP || iErrno == ENOENT) {
      why = "it " + describeStatError(iErrno);
    }
    *pError = folder + ": error: cannot list the folder: " + why;
    return false;
  }
  std::vector<std::string> names;
  for (;;) {
    // errno is cleared before each readdir: a null result with errno still 0 is the end of the
    // folder, and anything else is a read error.
    errno = 0;
    const dirent* pEntry = ::readdir(pDir);
    if (pEntry == nullptr) break;
    const std::string name = pEntry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int iReadErrno = errno;
  ::closedir(pDir);
  if (iReadErrno != 0) {
    *pError = folder + ": error: cannot list the folder: " + std::strerror(iReadErrno);
    return false;
  }
  // Names in byte order, each folder's files where its name falls: relative paths in the order of their parts.
  std::sort(names.begin(), names.end());
  // Because a folder's entries are listed where its name falls, a folder "a" and a file "a.png"
  // give "a/x.png" before "a.png", although a byte sort of whole paths would put "a.png" first,
  // since '.' sorts before '/'.
  for (const std::string& name : names) {
    const std::string path = joinPath(folder, name);
    const std::string below = relative.empty() ? name : relative + "/" + name;
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) != 0) {
      // Gone since the folder was read: nothing is there to take.
      continue;
    }
    const bool bLink = S_ISLNK(linkInfo.st_mode);
    struct stat info {};
    // For a link, stat follows it: ENOENT means a link to nothing, and ELOOP means a loop.
    if (bLink && ::stat(path.c_str(), &info) != 0) {
      sayPassedOver(path, errno == ENOENT ? "is a symlink to nothing" : describeStatError(errno));
      continue;
    }
    // The kind of the link's target decides, so a link to a regular file is taken under its own
    // path.
    const EPlatformFileProblem eKind = PlatformFileKind(bLink ? info.st_mode : linkInfo.st_mode);
    if (eKind == EPlatformFileProblem::None) {
      pFiles->push_back({path, below});
    } else if (eKind != EPlatformFileProblem::Folder) {
      sayPassedOver(path, describeKind(eKind));
    } else if (bBelow && bLink) {
      sayPassedOver(path, "is a symlink to a folder, which is not walked");
    } else if (bBelow && !listFolder(top, below, true, pFiles, pError)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ToolListFolder(const std::string& folder, bool bBelow, std::vector<SToolFolderFile>* pFiles,
                    std::string* pError) {
  // Cleared first, so after a failure *pFiles holds only the files listed before it.
  pFiles->clear();
  return listFolder(folder, "", bBelow, pFiles, pError);
}

std::string ToolWhyNotTaken(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return describeStatError(errno);
  if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? "is a symlink to nothing" : describeStatError(errno);
  }
  SPlatformFileProblem problem;
  // Beyond the kind, the file must open through the platform's reader, so a permission problem is
  // found here too; the descriptor is closed at once.
  const int iFd = PlatformOpenRegularFile(path.c_str(), &problem);
  if (iFd < 0) return PlatformDescribeFileProblem(problem);
  ::close(iFd);
  return "";
}

namespace {

// Whether name is parts[0], a number, parts[1] ... parts.back(), from part uiPart on at byte uiAt.
bool isNumberedName(const std::string& name, size_t uiAt, const std::vector<std::string>& parts, size_t uiPart) {
  // Example: with parts {"a_", ".png"}, "a_12.png" matches. "a_012.png" fails on the leading zero,
  // "a_.png" on the missing number, and "a_12.png.bak" on the bytes after the last part.
  const std::string& part = parts[uiPart];
  if (name.compare(uiAt, part.size(), part) != 0) return false;
  uiAt += part.size();
  if (uiPart + 1 == parts.size()) return uiAt == name.size();
  size_t uiDigits = 0;
  while (uiAt + uiDigits < name.size() && name[uiAt + uiDigits] >= '0' && name[uiAt + uiDigits] <= '9') ++uiDigits;
  // A number has one to ten digits, and "0" alone is allowed.
  if (uiDigits == 0 || uiDigits > 10 || (uiDigits > 1 && name[uiAt] == '0')) return false;
  return isNumberedName(name, uiAt + uiDigits, parts, uiPart + 1);
}

}  // namespace

bool ToolIsNumberedName(const std::string& name, const std::vector<std::string>& parts) {
  // An empty parts list matches no name.
  return !parts.empty() && isNumberedName(name, 0, parts, 0);
}

std::vector<std::string> ToolNumberedFiles(const std::string& folder, const std::vector<std::string>& parts) {
  std::vector<std::string> files;
  // Without parts nothing is opened and the list is empty.
  DIR* pDir = parts.empty() ? nullptr : ::opendir(folder.c_str());
  if (pDir == nullptr) return files;
  while (const dirent* pEntry = ::readdir(pDir)) {
    const std::string path = joinPath(folder, pEntry->d_name);
    struct stat info {};
    // lstat, so a link with a matching name is not counted as a file.
    if (isNumberedName(pEntry->d_name, 0, parts, 0) && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      files.push_back(path);
    }
  }
  ::closedir(pDir);
  return files;
}

bool ToolMakeFolder(const std::string& dir, std::string* pError, std::vector<std::string>* pMade) {
  std::string target = dir;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const auto fail = [&](const std::string& why) {
    *pError = dir + ": error: cannot make the folder: " + why;
    return false;
  };
  if (target.empty()) return fail("no folder is named");
  // Each part of the way in turn, the folder itself last.
  std::vector<std::string> parts;
  // Each slash that does not follow another ends a part of the way. "out/a/b" gives "out" and
  // "out/a", "/x/y" gives "/x", and the leading slash makes no empty part.
  for (size_t i = 1; i < target.size(); ++i) {
    if (target[i] == '/' && target[i - 1] != '/') parts.push_back(target.substr(0, i));
  }
  parts.push_back(target);
  for (const std::string& part : parts) {
    const std::string what = part == target ? "it " : part + " ";
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder on the way.
    if (::stat(part.c_str(), &info) == 0) {
      const EPlatformFileProblem eKind = PlatformFileKind(info.st_mode);
      if (eKind != EPlatformFileProblem::Folder) return fail(what + describeKind(eKind));
      continue;
    }
    // Anything but ENOENT, such as EACCES on a parent, stops here with the system's reason.
    if (errno != ENOENT) return fail(errno == ELOOP ? what + describeStatError(ELOOP) : std::strerror(errno));
    // Made with 0777 less the umask. Each folder made is recorded at once, so a deeper failure
    // still reports it.
    if (::mkdir(part.c_str(), 0777) == 0) {
      if (pMade != nullptr) pMade->push_back(part);
      continue;
    }
    const int iErrno = errno;
    // Made by someone else meanwhile, or a symlink to nothing that a folder cannot be made through.
    if (iErrno == EEXIST && ::stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    struct stat linkInfo {};
    if (iErrno == EEXIST && ::lstat(part.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
      return fail(what + "is a symlink to nothing");
    }
    return fail(std::strerror(iErrno));
  }
  return true;
}

void ToolRemoveMadeFolders(const std::vector<std::string>& made) {
  // rmdir fails on a folder that is not empty, so a folder that has gained other files stays. The
  // reverse order removes children before their parents.
  for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
}
