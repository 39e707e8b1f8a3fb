// Outputs that are read together, replaced as one set: an archive's table of contents and data file, an atlas's
// table and pages, font families' files with their fonts and glyph pages. Some files of the set, its keys, are the
// ones their reader opens first and finds the others through (the table, a family file); without its key a file is
// not read: the engine's loaders and the tools' checks refuse it, naming the key.
//
// Every file is first made new beside its target, whole and flushed (ToolFiles.h); nothing is replaced before all
// of them are. Then, one run at a time for the keys' folders, the old files are kept by second names, the keys' old
// files are taken out of the way, the other new files are put in and the old set's files that the new one does not
// have are taken away, and the keys' new files go in last, the folders flushed between the steps. So a run stopped at
// any moment leaves for each key the old set, the new set, or files of the set without their key, never a key beside
// files of another version or beside old files the new key does not name; and of two runs onto one set, one puts its
// set in after the other (a run that finds the folder taken says so in one line, naming a key, and waits: the lock is
// held only while a set goes in, and the system lets it go when its run ends, however it ends).
//
// The old set's files are what the caller names when asked, while the lock is held (so that they are those of the
// set that is there, not of one another run put in meanwhile); only regular files are taken away, never what the new
// set writes, and anything else of that name is left alone.
//
// A step that fails before every key is in puts the old files back, the keys that went in taken out first: the old
// sets stay (a file that cannot be put back is named, with the name its old bytes are kept by). Once every key is
// in, the new set stays: a flush of a folder or a removal of a kept old file that fails then is said naming the
// folder, and the run fails. Kept old files and new files left by a stopped run are named as ToolFiles.h says, and
// the next write takes them away.
//
// Main thread of a tool.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Tools/Common/ToolFiles.h"

class ClToolFileSet {
 public:
  // The paths of the old set's files, asked while the lock is held.
  using OldFiles = std::function<std::vector<std::string>()>;

  ClToolFileSet() = default;
  ClToolFileSet(const ClToolFileSet&) = delete;
  ClToolFileSet& operator=(const ClToolFileSet&) = delete;
  // The new files not put in are removed.
  ~ClToolFileSet();

  // Makes target's new file beside it with the bytes. False with "<target>: error: <why>" (something other than a
  // file in its place, no room, a target the set has already), nothing of it left.
  bool add(const std::string& target, const void* pData, size_t uiSize, std::string* pError);
  // Makes target's new file with bytes that check accepts, read back and checked again (ToolMakeCheckedNewFile).
  template <typename Check>
  bool addChecked(const std::string& target, const std::vector<unsigned char>& bytes, Check check,
                  std::string* pError) {
    if (isTarget(target)) {
      *pError = target + ": error: is already one of the set's files";
      return false;
    }
    std::string newPath;
    if (!ToolMakeCheckedNewFile(target, bytes, check, &newPath, pError)) return false;
    m_files.push_back({target, newPath});
    return true;
  }

  // Puts every new file in over its target, the keys (targets of the set) last, and takes away the old set's files
  // that oldFiles (when given) names and the new set does not have, as above. A set without files or keys is refused
  // before anything is done. False with "<file or folder>: error: <why>".
  bool putInPlace(const std::vector<std::string>& keys, const OldFiles& oldFiles, std::string* pError);
  bool putInPlace(const std::string& key, std::string* pError) {
    return putInPlace(std::vector<std::string>{key}, nullptr, pError);
  }

 private:
  bool isTarget(const std::string& target) const;

  struct SNewFile {
    std::string target;
    std::string newPath;
  };
  std::vector<SNewFile> m_files;
};
