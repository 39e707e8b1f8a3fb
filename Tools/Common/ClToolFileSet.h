// Outputs that are read together, replaced as one set: an archive's table of contents and data file, an atlas's
// table and pages, a font family's file with its fonts and their glyph pages. One file of the set, its key, is the
// one its reader opens first and finds the others through (the table, the family file); without the key the set is
// not read: the engine's loaders and the tools' checks refuse it, naming the key.
//
// Every file is first made new beside its target, whole and flushed (ToolFiles.h); nothing is replaced before all
// of them are. Then, one run at a time for the key's folder, the old files are kept by second names, the key's old
// file is taken out of the way, the other new files are put in, and the key's new file last, the folders flushed
// between the steps. So a run stopped at any moment leaves the old set, the new set, or files of the set without a
// key, never a key beside files of another version; and of two runs onto one set, one puts its set in after the
// other (a run that finds the folder taken says so in one line and waits: the lock is held only while a set goes
// in, and the system lets it go when its run ends, however it ends).
//
// A step that fails before the key goes in puts the old files back: the old set stays (a file that cannot be put
// back is named, with the name its old bytes are kept by). Once the key is in, the new set stays: a flush of the
// folder or a removal of a kept old file that fails then is said naming the folder, and the run fails. Kept old
// files and new files left by a stopped run are named as ToolFiles.h says, and the next write takes them away.
//
// Main thread of a tool.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Tools/Common/ToolFiles.h"

class ClToolFileSet {
 public:
  ClToolFileSet() = default;
  ClToolFileSet(const ClToolFileSet&) = delete;
  ClToolFileSet& operator=(const ClToolFileSet&) = delete;
  // The new files not put in are removed.
  ~ClToolFileSet();

  // Makes target's new file beside it with the bytes. False with "<target>: error: <why>" (something other than a
  // file in its place, no room), nothing of it left.
  bool add(const std::string& target, const void* pData, size_t uiSize, std::string* pError);
  // Makes target's new file with bytes that check accepts, read back and checked again (ToolMakeCheckedNewFile).
  template <typename Check>
  bool addChecked(const std::string& target, const std::vector<unsigned char>& bytes, Check check,
                  std::string* pError) {
    std::string newPath;
    if (!ToolMakeCheckedNewFile(target, bytes, check, &newPath, pError)) return false;
    m_files.push_back({target, newPath});
    return true;
  }

  // Puts every new file in over its target, the key (one of the targets) last, as above. False with "<file or
  // folder>: error: <why>".
  bool putInPlace(const std::string& key, std::string* pError);

 private:
  struct SNewFile {
    std::string target;
    std::string newPath;
  };
  std::vector<SNewFile> m_files;
};
