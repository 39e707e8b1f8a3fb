// What the offline tools take from a folder, and the folders they make for their outputs: one rule for every tool.
//
// Taking a folder's entries (ToolListFolder):
// - a regular file, or a symlink to one, is a file the tool may take;
// - a folder is walked when the walk goes below (an archive's root) and passed over without a word otherwise (the
//   images of an atlas are those of its folder alone); a symlink to a folder is never walked, so that a link back up
//   the tree cannot make the walk endless, and is said like the next kind when the walk goes below;
// - anything else (a pipe, a socket, a device, a symlink loop, a symlink to nothing) is never opened: it is said in
//   one line on standard error, "<path>: warning: passed over (it is a pipe)", and passed over.
// Such an entry is said rather than failing the run: nothing the tool would take is lost by passing it over (it could
// not have been read), and the one rule that decides what a command packs is the rule that decides what another
// command expects of the packed result, so both agree on a folder whatever else lies in it. A folder of the walk that
// cannot be listed fails it: files of it would be missing without a word.
//
// A file that a tool's input names in a folder of sources (ToolWhyNotTaken) is taken by the same rule: a regular file
// or a symlink to one, which must also open for reading; anything else is a failure that says what it is.
//
// Making an output folder (ToolMakeFolder): the folder and its missing parents are made; something that is not a
// folder where one is needed is named with what it is ("out: error: cannot make the folder: it is a pipe", or
// "<part> is a pipe" for a part of the way); a folder that cannot be made gives the system's reason ("Read-only file
// system"). The folders made are listed, so that a run that fails can take them away again (ToolRemoveMadeFolders).
//
// Main thread of a tool; nothing is shared.
#pragma once

#include <string>
#include <vector>

// A file of a folder: its path as the tool opens it (the folder's path, "/", the relative path) and its path below
// the folder ("/" separators).
struct SToolFolderFile {
  std::string path;
  std::string relative;
};

// The files of a folder, and of the folders below it when bBelow, by the rule above, in the order of their relative
// paths compared part by part. False with "<folder>: error: cannot list the folder: <why>" when the folder, or one
// below it, cannot be listed (it is not a folder, it cannot be read).
bool ToolListFolder(const std::string& folder, bool bBelow, std::vector<SToolFolderFile>* pFiles,
                    std::string* pError);

// Why the file at path cannot be taken by the rule above, as it reads after "it " ("is a pipe", "is a symlink loop",
// "is a symlink to nothing", "cannot be opened: Permission denied"; "does not exist" when nothing is there), or ""
// when it is a regular file, or a symlink to one, that opens for reading.
std::string ToolWhyNotTaken(const std::string& path);

// Whether a name is one a tool's naming rule makes: parts[0], a number, parts[1], a number ... parts.back(), each
// number as the tools write one ("0", "1", "12": no sign, no leading zero).
bool ToolIsNumberedName(const std::string& name, const std::vector<std::string>& parts);
// The regular files of a folder (not below it) whose names are such names. Paths are "<folder>/<name>", in no
// particular order; none when the folder cannot be listed.
std::vector<std::string> ToolNumberedFiles(const std::string& folder, const std::vector<std::string>& parts);

// Makes the folder dir and its missing parents. False with "<dir>: error: cannot make the folder: <why>". The
// folders made, outermost first, are appended to pMade when given (also when a deeper one then fails).
bool ToolMakeFolder(const std::string& dir, std::string* pError, std::vector<std::string>* pMade = nullptr);

// Removes the folders ToolMakeFolder made, innermost first, each only when it is empty.
void ToolRemoveMadeFolders(const std::vector<std::string>& made);
