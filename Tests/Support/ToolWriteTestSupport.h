// What tests of the tools' writes and refusals share besides the things that are no files (NotAFileTestSupport.h):
// the words the file door says each with, what is put in the place of an output to be replaced, the least image an
// image tool takes, a folder's listing to see that nothing was left behind, and a tool run whose files may not grow
// past a size (a full disk without mounting one: SIGXFSZ is ignored, so a write past the limit fails with EFBIG), as a
// user that file modes bind if asked; and tool runs started side by side, that a test holds and lets go. Header only.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Tests/Support/KvTestSupport.h"
#include "Tests/Support/NotAFileTestSupport.h"

// The words the file door says such a thing is with.
inline const char* KvTestNotAFileWhy(EKvNotAFile eKind) {
  switch (eKind) {
    case EKvNotAFile::Fifo: return "is a pipe";
    case EKvNotAFile::Socket: return "is a socket";
    case EKvNotAFile::EndlessDevice: return "is a character device";
    case EKvNotAFile::SelfLoop:
    case EKvNotAFile::ChainOf60Links: return "is a symlink loop";
    case EKvNotAFile::Folder: return "is a folder";
    case EKvNotAFile::DanglingLink: return "does not exist";
  }
  return "";
}

// What stands in the place of an output a tool is to replace, so that the replacement must be refused.
enum class EKvInTheWay { Pipe, Socket, Link, SelfLoop, Folder };

// Makes the kind at path, where nothing may be; a link points at linkTo (a file that must not be written through).
// False when it cannot be made (errno says why).
inline bool KvTestPutInTheWay(EKvInTheWay eKind, const std::string& path, const std::string& linkTo = "") {
  switch (eKind) {
    case EKvInTheWay::Pipe: return KvTestMakeNotAFile(EKvNotAFile::Fifo, path);
    case EKvInTheWay::Socket: return KvTestMakeNotAFile(EKvNotAFile::Socket, path);
    case EKvInTheWay::Link: return symlink(linkTo.c_str(), path.c_str()) == 0;
    case EKvInTheWay::SelfLoop: return KvTestMakeNotAFile(EKvNotAFile::SelfLoop, path);
    case EKvInTheWay::Folder: return std::filesystem::create_directories(path + "/inside");
  }
  return false;
}

// The names in a folder (not below it), each with its kind as lstat sees it: "name file 12", "name pipe" ...
inline std::set<std::string> KvTestFolderListing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) != 0) {
      names.insert(name + " gone");
    } else if (S_ISREG(info.st_mode)) {
      names.insert(name + " file " + std::to_string(info.st_size));
    } else {
      names.insert(name + (S_ISFIFO(info.st_mode)  ? " pipe"
                           : S_ISLNK(info.st_mode) ? " link"
                           : S_ISDIR(info.st_mode) ? " folder"
                                                   : " other"));
    }
  }
  return names;
}

// The names in a folder with their kinds, as KvTestFolderListing gives them but without the files' sizes
// ("F.kff file", "F_3_0.png pipe").
inline std::set<std::string> KvTestFolderNamesAndKinds(const std::string& dir) {
  std::set<std::string> names;
  for (const std::string& entry : KvTestFolderListing(dir)) {
    const size_t uiFile = entry.rfind(" file ");
    names.insert(uiFile == std::string::npos ? entry : entry.substr(0, uiFile + 5));
  }
  return names;
}

// Makes each entry "name file" (a file holding "kept") or "name pipe" (a FIFO) in the folder; whether all were made.
inline bool KvTestMakeEntries(const std::string& dir, const std::set<std::string>& entries) {
  for (const std::string& entry : entries) {
    const std::string path = dir + "/" + entry.substr(0, entry.find(' '));
    if (entry.ends_with(" pipe")) {
      if (!KvTestMakeNotAFile(EKvNotAFile::Fifo, path)) return false;
    } else if (!(std::ofstream(path, std::ios::binary | std::ios::trunc) << "kept")) {
      return false;
    }
  }
  return true;
}

inline void KvTestWriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A 2 x 2 uncompressed true-colour TGA image with alpha: the least an image tool takes.
inline std::string KvTestTinyImage() {
  std::string image(18, '\0');
  image[2] = 2;
  image[12] = 2;
  image[14] = 2;
  image[16] = 32;
  image[17] = 8;
  for (int i = 0; i < 4; ++i) image += std::string("\x10\x20\x30\xff", 4);
  return image;
}

// Runs a shell command line as KvTestRunTool does, with no file it writes allowed past uiMaxFileBytes and, with
// bUnprivileged when this process has root's rights, as the user nobody (65534, its group alone), whom file modes
// bind: a folder it may not write to stands for a read-only file system. The child makes only async-signal-safe calls
// up to exec.
inline SKvToolRun KvTestRunToolWithFileLimit(const std::string& commandLine, rlim_t uiMaxFileBytes,
                                             bool bUnprivileged = false) {
  SKvToolRun result;
  int aiPipe[2];
  if (pipe2(aiPipe, O_CLOEXEC) != 0) return result;
  const std::string line = commandLine + " 2>&1";
  const bool bDropRoot = bUnprivileged && geteuid() == 0;
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit = {uiMaxFileBytes, uiMaxFileBytes};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    const bool bUser = !bDropRoot || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
    if (bUser && dup2(aiPipe[1], STDOUT_FILENO) >= 0 && setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        sigaction(SIGXFSZ, &ignore, nullptr) == 0) {
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(aiPipe[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(aiPipe[0], buffer, sizeof(buffer))) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  close(aiPipe[0]);
  int iStatus = 0;
  while (pid > 0 && waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
  }
  result.iExit = pid > 0 && WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
  return result;
}

// A tool started and not yet waited for: its process (the line runs under "exec": the tool's own), the read end of
// what it prints (standard output and error), what it printed so far, and its exit status once it ended (-1 unless
// it exited).
struct SKvToolProcess {
  pid_t pid = -1;
  int iOutput = -1;
  std::string out;
  int iExit = -1;
  bool bEnded = false;
};

// Starts a shell command line. The child makes only async-signal-safe calls up to exec.
inline SKvToolProcess KvTestStartTool(const std::string& commandLine) {
  SKvToolProcess tool;
  int aiPipe[2];
  if (pipe2(aiPipe, O_CLOEXEC) != 0) return tool;
  const std::string line = "exec " + commandLine + " 2>&1";
  tool.pid = fork();
  if (tool.pid == 0) {
    if (dup2(aiPipe[1], STDOUT_FILENO) >= 0) execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(aiPipe[1]);
  tool.iOutput = aiPipe[0];
  return tool;
}

// Reads what the tool prints until it printed text (true) or closed its output (false; all of it for text "").
inline bool KvTestReadToolUntil(SKvToolProcess* pTool, const std::string& text) {
  char buffer[4096];
  while (text.empty() || pTool->out.find(text) == std::string::npos) {
    const ssize_t n = read(pTool->iOutput, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pTool->out.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Waits until the tool stops itself (SIGSTOP: true) or ends (false), or, bUntilEnd, ends.
inline bool KvTestToolStops(SKvToolProcess* pTool, bool bUntilEnd = false) {
  int iStatus = 0;
  while (!pTool->bEnded) {
    if (waitpid(pTool->pid, &iStatus, bUntilEnd ? 0 : WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (WIFSTOPPED(iStatus)) return true;
    pTool->bEnded = true;
    pTool->iExit = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
  }
  return false;
}

// Continues the tool when asked, reads the rest of what it prints and waits for its end.
inline SKvToolRun KvTestFinishTool(SKvToolProcess* pTool, bool bContinue = false) {
  if (bContinue) kill(pTool->pid, SIGCONT);
  KvTestReadToolUntil(pTool, "");
  close(pTool->iOutput);
  KvTestToolStops(pTool, true);
  return SKvToolRun{pTool->iExit, pTool->out};
}
