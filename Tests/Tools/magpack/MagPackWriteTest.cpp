// "magpack pack" replaces an archive's pair (table of contents and data file) both or neither: when the new pair
// cannot be written whole (no room for one of its files, something other than a file in the place of one), it
// says which file and why (exit 1), the old pair stays byte for byte and loadable, and nothing is left beside it. A
// pack stopped at any moment leaves the old pair, the new pair, or one that the engine's reader and every magpack
// command refuse naming the archive; the next pack takes away what the stopped one left.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "Corvane/Files/ClMagFileIO.h"
#include "Tests/Support/KvTestSupport.h"
#include "Tests/Support/ToolWriteTestSupport.h"

namespace {

std::string packLine(const std::string& dir) {
  return KvTestShellQuote(KV_MAGPACK_PATH) + " pack --name S --out " + KvTestShellQuote(dir + "/out") + " --root " +
         KvTestShellQuote(dir + "/root") + " </dev/null";
}

// Three files of 4 KiB each, of the given byte.
void makeThreeFiles(const std::string& dir, char cByte) {
  std::filesystem::create_directories(dir + "/root");
  for (int i = 0; i < 3; ++i) KvTestWriteBytes(dir + "/root/f" + std::to_string(i) + ".bin", std::string(4096, cByte));
}

// No room for one of the new files (the largest file the pack may write), or something in the place of the file the
// failure names; or pipes at the names the pack once wrote the new files under first, which it goes through.
struct SPackFault {
  const char* pName;
  rlim_t uiLimit;
  std::optional<EKvInTheWay> eInTheWay;
  const char* pFile;  // the file the failure names; null when the pack goes through
  const char* pWhy;
};

void PrintTo(const SPackFault& fault, std::ostream* pOut) { *pOut << fault.pName; }

// The new data file (12 KiB) fits in 14000 bytes and its table of 403 entries (17 KiB) does not; neither fits in
// 8000.
const SPackFault gc_aPackFaults[] = {
    {"TableTooLarge", 14000, std::nullopt, "S_win32.mtc", "cannot write the file: File too large"},
    {"DataTooLarge", 8000, std::nullopt, "S_win32.mdf", "cannot write the file: File too large"},
    {"PipeAtTable", RLIM_INFINITY, EKvInTheWay::Pipe, "S_win32.mtc", "cannot be replaced: it is a pipe"},
    {"FolderAtData", RLIM_INFINITY, EKvInTheWay::Folder, "S_win32.mdf", "cannot be replaced: it is a folder"},
    {"LinkAtTable", RLIM_INFINITY, EKvInTheWay::Link, "S_win32.mtc", "cannot be replaced: it is a symlink"},
    {"PipesAtOldPartNames", RLIM_INFINITY, std::nullopt, nullptr, nullptr},
};

class MagPackWrite : public ::testing::TestWithParam<SPackFault> {};

TEST_P(MagPackWrite, ReplacesThePairWholeOrLeavesTheOldOne) {
  const SPackFault& fault = GetParam();
  const std::string dir = KvTestTempDir(std::string("magpack-write-") + fault.pName);
  const std::string out = dir + "/out";
  makeThreeFiles(dir, 'a');
  const SKvToolRun first = KvTestRunTool(packLine(dir));
  ASSERT_EQ(first.iExit, 0) << first.out;
  const std::string oldTable = KvTestFileBytes(out + "/S_win32.mtc");
  const std::string oldData = KvTestFileBytes(out + "/S_win32.mdf");
  ASSERT_EQ(oldData.size(), 3u * 4096);

  // The next pack: other bytes, and entries enough to make the table larger than the data file.
  makeThreeFiles(dir, 'b');
  for (int i = 0; i < 400; ++i) KvTestWriteBytes(dir + "/root/e" + std::to_string(i) + ".txt", "");
  if (fault.eInTheWay) {
    // A link leads to a copy of the old table elsewhere.
    const std::string path = out + "/" + fault.pFile;
    if (*fault.eInTheWay == EKvInTheWay::Link) KvTestWriteBytes(dir + "/table-elsewhere", oldTable);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(KvTestPutInTheWay(*fault.eInTheWay, path, "../table-elsewhere")) << std::strerror(errno);
  }
  if (fault.pFile == nullptr) {
    ASSERT_TRUE(KvTestMakeNotAFile(EKvNotAFile::Fifo, out + "/S_win32.mtc.part"));
    ASSERT_TRUE(KvTestMakeNotAFile(EKvNotAFile::Fifo, out + "/S_win32.mdf.part"));
  }
  const std::set<std::string> before = KvTestFolderListing(out);
  const SKvToolRun run = KvTestRunToolWithFileLimit(packLine(dir), fault.uiLimit);
  const SKvToolRun check = KvTestRunTool(KvTestShellQuote(KV_MAGPACK_PATH) + " check --dir " + KvTestShellQuote(out) +
                                         " --name S");

  if (fault.pFile == nullptr) {
    EXPECT_EQ(run.iExit, 0) << run.out;
    EXPECT_EQ(check.iExit, 0) << check.out;
    EXPECT_TRUE(KvTestFileBytes(out + "/S_win32.mdf") != oldData) << "the new data file is not in";
    EXPECT_EQ(KvTestFolderListing(out).size(), 4u);
    EXPECT_EQ(KvTestFolderListing(out).count("S_win32.mtc.part pipe"), 1u);
    return;
  }
  EXPECT_EQ(run.iExit, 1) << run.out;
  EXPECT_EQ(run.out, out + "/" + fault.pFile + ": error: " + fault.pWhy + "\n");
  EXPECT_EQ(KvTestFolderListing(out), before);
  // The old data file is kept unless something else took its place.
  if (!fault.eInTheWay || std::string(fault.pFile) != "S_win32.mdf") {
    EXPECT_TRUE(KvTestFileBytes(out + "/S_win32.mdf") == oldData) << "the old data file was not kept";
  }
  if (!fault.eInTheWay) {
    EXPECT_TRUE(KvTestFileBytes(out + "/S_win32.mtc") == oldTable) << "the old table was not kept";
    EXPECT_EQ(check.iExit, 0) << check.out;
  }
  if (fault.eInTheWay == EKvInTheWay::Link) {
    EXPECT_TRUE(KvTestFileBytes(dir + "/table-elsewhere") == oldTable) << "written through the link";
  }
}

// What the game's reader makes of the archive S in a folder: whether its table loads, and whether it counts as there
// (a damaged archive, which loose files do not stand in for) when it does not.
struct SReaderVerdict {
  bool bLoads = false;
  bool bPresent = false;
  std::string said;
};

SReaderVerdict readArchive(const std::string& dir) {
  SReaderVerdict verdict;
  const std::string saved = KvTestChangeFolder(dir);
  EXPECT_FALSE(saved.empty());
  KvTestStartFileIO();
  ::testing::internal::CaptureStderr();
  verdict.bLoads = ClMagFileIO::loadTOC("S") == 1;
  verdict.bPresent = ClMagFileIO::archiveIsPresent("S");
  verdict.said = ::testing::internal::GetCapturedStderr();
  KvTestStopFileIO();
  EXPECT_FALSE(KvTestChangeFolder(saved).empty());
  return verdict;
}

// Stopped (SIGKILL) after each step of its writes in turn, a pack over an old pair leaves the old pair or the new one
// byte for byte, or a data file whose table is not there: the reader refuses that pair and takes the archive for
// damaged, and list, check and extract each refuse it in one line naming the archive. The two versions hold entries of
// the same sizes under other names, so that either table would load beside the other's data file and read its bytes.
// The next pack puts the new pair in and leaves nothing of the stopped one.
TEST(MagPackStopped, AtEachStepLeavesTheOldPairTheNewPairOrARefusedOne) {
  const std::string dir = KvTestTempDir("magpack-stopped");
  const std::string out = dir + "/out";
  for (int i = 0; i < 3; ++i) {
    std::filesystem::create_directories(dir + "/old");
    std::filesystem::create_directories(dir + "/new");
    KvTestWriteBytes(dir + "/old/f" + std::to_string(i) + ".bin", std::string(4096, 'a'));
    KvTestWriteBytes(dir + "/new/g" + std::to_string(i) + ".bin", std::string(4096, 'b'));
  }
  const std::string magpack = KvTestShellQuote(KV_MAGPACK_PATH);
  const auto packFrom = [&](const std::string& version) {
    return magpack + " pack --quiet --name S --out " + KvTestShellQuote(out) + " --root " +
           KvTestShellQuote(dir + "/" + version) + " </dev/null";
  };
  ASSERT_EQ(KvTestRunTool(packFrom("new")).iExit, 0);
  const std::string newTable = KvTestFileBytes(out + "/S_win32.mtc");
  const std::string newData = KvTestFileBytes(out + "/S_win32.mdf");
  ASSERT_EQ(KvTestRunTool(packFrom("old")).iExit, 0);
  const std::string oldTable = KvTestFileBytes(out + "/S_win32.mtc");
  const std::string oldData = KvTestFileBytes(out + "/S_win32.mdf");
  ASSERT_EQ(oldTable.size(), newTable.size());
  ASSERT_EQ(oldData.size(), newData.size());
  ASSERT_NE(oldTable, newTable);
  const auto putOldPairBack = [&] {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    KvTestWriteBytes(out + "/S_win32.mtc", oldTable);
    KvTestWriteBytes(out + "/S_win32.mdf", oldData);
  };
  const std::string archive = " --dir " + KvTestShellQuote(out) + " --name S";
  int iOld = 0;
  int iNew = 0;
  int iRefused = 0;
  int iLastRefused = 0;
  int iStep = 1;
  for (;; ++iStep) {
    SCOPED_TRACE("stopped after step " + std::to_string(iStep));
    putOldPairBack();
    const SKvToolRun run = KvTestRunTool("GRINDLOW_TOOL_FAULTS=stop=" + std::to_string(iStep) + " " + packFrom("new"));
    if (run.iExit == 0) break;
    ASSERT_TRUE(run.iExit == -1 || run.iExit == 128 + SIGKILL) << run.iExit << "\n" << run.out;
    ASSERT_LT(iStep, 40) << "the pack does not end";
    const std::string table = KvTestFileBytes(out + "/S_win32.mtc");
    const std::string data = KvTestFileBytes(out + "/S_win32.mdf");
    const SReaderVerdict verdict = readArchive(out);
    if ((table == oldTable && data == oldData) || (table == newTable && data == newData)) {
      ++(table == oldTable ? iOld : iNew);
      EXPECT_TRUE(verdict.bLoads) << verdict.said;
      const SKvToolRun check = KvTestRunTool(magpack + " check" + archive);
      EXPECT_EQ(check.iExit, 0) << check.out;
      continue;
    }
    ++iRefused;
    iLastRefused = iStep;
    EXPECT_FALSE(verdict.bLoads) << "a table beside a data file of another version loads";
    EXPECT_TRUE(verdict.bPresent) << "loose files would stand in for a damaged archive";
    EXPECT_NE(verdict.said.find("Mag archive [S] is incomplete"), std::string::npos) << verdict.said;
    for (const std::string& command :
         {" list" + archive, " check" + archive, " extract" + archive + " --path f0.bin --out " + dir + "/f0.out"}) {
      const SKvToolRun refused = KvTestRunTool(magpack + command);
      EXPECT_EQ(refused.iExit, 1) << command << "\n" << refused.out;
      EXPECT_EQ(refused.out.rfind("magpack: archive [S] in [" + out + "] ", 0), 0u) << refused.out;
      EXPECT_EQ(refused.out.find('\n'), refused.out.size() - 1) << "one line:\n" << refused.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/f0.out"));
  }
  EXPECT_GE(iOld, 1);
  EXPECT_GE(iRefused, 1);
  EXPECT_GE(iNew, 1);

  // Stopped with the pair taken apart and its new files beside it, the next pack takes all of that away.
  putOldPairBack();
  KvTestRunTool("GRINDLOW_TOOL_FAULTS=stop=" + std::to_string(iLastRefused) + " " + packFrom("new"));
  ASSERT_GT(KvTestFolderListing(out).size(), 2u);
  const SKvToolRun next = KvTestRunTool(packFrom("new"));
  EXPECT_EQ(next.iExit, 0) << next.out;
  EXPECT_EQ(KvTestFolderListing(out),
            (std::set<std::string>{"S_win32.mdf file " + std::to_string(newData.size()),
                                   "S_win32.mtc file " + std::to_string(newTable.size())}));
  EXPECT_TRUE(KvTestFileBytes(out + "/S_win32.mdf") == newData);
}

INSTANTIATE_TEST_SUITE_P(EachFault, MagPackWrite, ::testing::ValuesIn(gc_aPackFaults),
                         [](const ::testing::TestParamInfo<SPackFault>& info) {
                           return std::string(info.param.pName);
                         });

}  // namespace
