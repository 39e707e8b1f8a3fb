// Every tool that takes a folder's files takes them by one rule: what is no file (a pipe, a socket, a device, a
// symlink loop or one to nothing) is passed over and said in one line with what it is, by the command that packs the
// folder and by those that check or list the packed result against it alike, so that those pass on the folder that
// was packed, whatever else lies in it. Every tool that makes an output folder names what is in its place, or on its
// way, when that is not a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "Tests/Support/KvTestSupport.h"
#include "Tests/Support/ToolWriteTestSupport.h"

namespace {

std::string word(const std::string& text) { return KvTestShellQuote(text); }

// What is put in a folder of files, named as an image would be, and the words its line says it with.
struct SNoFileInAFolder {
  EKvNotAFile eKind;
  const char* pName;
  const char* pWhy;
};
const SNoFileInAFolder gc_aNoFilesInAFolder[] = {
    {EKvNotAFile::Fifo, "pipe.png", "is a pipe"},
    {EKvNotAFile::Socket, "socket.png", "is a socket"},
    {EKvNotAFile::EndlessDevice, "zero.png", "is a character device"},
    {EKvNotAFile::SelfLoop, "loop.png", "is a symlink loop"},
    {EKvNotAFile::ChainOf60Links, "chain.png", "is a symlink loop"},
    {EKvNotAFile::DanglingLink, "dangling.png", "is a symlink to nothing"},
};

// The folder dir/in: an image, a readme, a subfolder holding an image, and every kind of thing that is no file.
void makeMixedFolder(const std::string& dir) {
  std::filesystem::create_directories(dir + "/in/sub");
  KvTestWriteBytes(dir + "/in/Square.tga", KvTestTinyImage());
  KvTestWriteBytes(dir + "/in/sub/Inner.tga", KvTestTinyImage());
  KvTestWriteBytes(dir + "/in/readme.txt", "not an image\n");
  KvTestWriteBytes(dir + "/real", "the end of a chain of links\n");
  for (const SNoFileInAFolder& thing : gc_aNoFilesInAFolder) {
    ASSERT_TRUE(KvTestMakeNotAFile(thing.eKind, dir + "/in/" + thing.pName, dir + "/real")) << std::strerror(errno);
  }
}

// A command that takes the files of dir/in (after dir/packed holds that folder packed as archive and as atlas W) and
// what it must then say or hold.
struct SFolderCommand {
  const char* pName;
  std::string (*line)(const std::string& dir);
  const char* pHolds;  // in its output besides the lines of the things passed over; null for nothing
};

void PrintTo(const SFolderCommand& command, std::ostream* pOut) { *pOut << command.pName; }

const SFolderCommand gc_aFolderCommands[] = {
    {"MagpackPack",
     [](const std::string& dir) {
       return word(KV_MAGPACK_PATH) + " pack --name W --out " + word(dir + "/out") + " --root " + word(dir + "/in");
     },
     "W: 3 entries"},
    {"MagpackList",
     [](const std::string& dir) {
       return word(KV_MAGPACK_PATH) + " list --dir " + word(dir + "/packed") + " --name W --root " + word(dir + "/in");
     },
     "  sub\\Inner.tga\n"},
    {"AtlascPack",
     [](const std::string& dir) {
       return word(KV_ATLASC_PATH) + " pack " + word(dir + "/in") + " -o " + word(dir + "/out") + " --base W";
     },
     nullptr},
    {"AtlascCheckNames",
     [](const std::string& dir) {
       return word(KV_ATLASC_PATH) + " check " + word(dir + "/packed/W.atf") + " --names " + word(dir + "/in");
     },
     nullptr},
    {"AtlascListNames",
     [](const std::string& dir) {
       return word(KV_ATLASC_PATH) + " list " + word(dir + "/packed/W.atf") + " --names " + word(dir + "/in");
     },
     "base W, 1 textures, 1 entries"},
};

class ToolFolder : public ::testing::TestWithParam<SFolderCommand> {};

TEST_P(ToolFolder, PassesOverWhatIsNoFileInOneLineEach) {
  const SFolderCommand& command = GetParam();
  const std::string dir = KvTestTempDir(std::string("tool-folder-") + command.pName);
  makeMixedFolder(dir);
  for (const std::string& pack :
       {word(KV_MAGPACK_PATH) + " pack --quiet --name W --out " + word(dir + "/packed") + " --root " +
            word(dir + "/in"),
        word(KV_ATLASC_PATH) + " pack " + word(dir + "/in") + " -o " + word(dir + "/packed") + " --base W"}) {
    const SKvToolRun packed = KvTestRunTool(pack);
    ASSERT_EQ(packed.iExit, 0) << pack << "\n" << packed.out;
  }
  const SKvToolRun run = KvTestRunTool(command.line(dir) + " </dev/null");
  EXPECT_EQ(run.iExit, 0) << run.out;
  std::string rest = run.out;
  for (const SNoFileInAFolder& thing : gc_aNoFilesInAFolder) {
    const std::string line = dir + "/in/" + thing.pName + ": warning: passed over (it " + thing.pWhy + ")\n";
    const size_t uiAt = rest.find(line);
    EXPECT_NE(uiAt, std::string::npos) << line << "\nnot in:\n" << run.out;
    if (uiAt != std::string::npos) rest.erase(uiAt, line.size());
  }
  // Nothing else is said of the folder: neither the readme nor the subfolder is a fault.
  EXPECT_EQ(rest.find("warning"), std::string::npos) << rest;
  if (command.pHolds != nullptr) {
    EXPECT_NE(rest.find(command.pHolds), std::string::npos) << rest;
  } else {
    EXPECT_EQ(rest, "");
  }
}

INSTANTIATE_TEST_SUITE_P(EachCommand, ToolFolder, ::testing::ValuesIn(gc_aFolderCommands),
                         [](const ::testing::TestParamInfo<SFolderCommand>& info) {
                           return std::string(info.param.pName);
                         });

// A command that makes its output folder OUT (its inputs, which hold nothing but files, are made in dir first).
struct SFolderMakingCommand {
  const char* pName;
  void (*makeInputs)(const std::string& dir);
  std::string (*line)(const std::string& dir, const std::string& out);
};

void PrintTo(const SFolderMakingCommand& command, std::ostream* pOut) { *pOut << command.pName; }

const SFolderMakingCommand gc_aFolderMakingCommands[] = {
    {"MagpackPack",
     [](const std::string& dir) { makeMixedFolder(dir); },
     [](const std::string& dir, const std::string& out) {
       return word(KV_MAGPACK_PATH) + " pack --name W --out " + word(out) + " --root " + word(dir + "/in/sub");
     }},
    {"KdscOutDir", [](const std::string& dir) { KvTestWriteBytes(dir + "/in.kdt", "A = 1\n"); },
     [](const std::string& dir, const std::string& out) {
       return word(KV_KDSC_PATH) + " --out-dir " + word(out) + " " + word(dir + "/in.kdt");
     }},
    {"SbankcSynth",
     [](const std::string& dir) {
       KvTestWriteBytes(dir + "/in.json", R"({"sounds": [{"file": "a.wav", "rate": 8000, "channels": 1,
           "seconds": 0.1, "layers": [{"wave": "sine", "frequency": 300}]}]})");
     },
     [](const std::string& dir, const std::string& out) {
       return word(KV_SBANKC_PATH) + " synth --in " + word(dir + "/in.json") + " --out " + word(out);
     }},
    {"AtlascPack", [](const std::string& dir) { makeMixedFolder(dir); },
     [](const std::string& dir, const std::string& out) {
       return word(KV_ATLASC_PATH) + " pack " + word(dir + "/in/sub") + " -o " + word(out) + " --base W";
     }},
    {"FontcContent",
     [](const std::string& dir) {
       KvTestWriteBytes(dir + "/Fonts.json", R"({"families": [{"name": "Out", "font": ")" KV_TEST_FONT
                                             R"(", "sizes": [10], "resolutions": [216]}]})");
     },
     [](const std::string& dir, const std::string& out) {
       return word(KV_FONTC_PATH) + " content " + word(dir + "/Fonts.json") + " -o " + word(out);
     }},
};

class ToolOutputFolder : public ::testing::TestWithParam<SFolderMakingCommand> {};

TEST_P(ToolOutputFolder, NamesWhatIsInTheFoldersPlace) {
  const SFolderMakingCommand& command = GetParam();
  // What is in the place of the output folder or of a folder on its way, and how the line ends.
  const struct {
    const char* pName;
    EKvNotAFile eKind;
    bool bOnTheWay;  // the output folder is "<thing>/out"
    const char* pWhy;
  } aCases[] = {
      {"Pipe", EKvNotAFile::Fifo, false, "it is a pipe"},
      {"Socket", EKvNotAFile::Socket, false, "it is a socket"},
      {"SymlinkLoop", EKvNotAFile::SelfLoop, false, "it is a symlink loop"},
      {"PipeOnTheWay", EKvNotAFile::Fifo, true, " is a pipe"},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pName);
    const std::string dir = KvTestTempDir(std::string("tool-output-folder-") + command.pName + c.pName);
    command.makeInputs(dir);
    const std::string thing = dir + "/thing";
    ASSERT_TRUE(KvTestMakeNotAFile(c.eKind, thing)) << std::strerror(errno);
    const std::string out = c.bOnTheWay ? thing + "/out" : thing;
    const std::set<std::string> before = KvTestFolderListing(dir);
    const SKvToolRun run = KvTestRunTool(command.line(dir, out) + " </dev/null");
    EXPECT_EQ(run.iExit, 1) << run.out;
    const std::string why = c.bOnTheWay ? thing + c.pWhy : c.pWhy;
    EXPECT_EQ(run.out, out + ": error: cannot make the folder: " + why + "\n");
    EXPECT_EQ(KvTestFolderListing(dir), before);
  }
}

INSTANTIATE_TEST_SUITE_P(EachCommand, ToolOutputFolder, ::testing::ValuesIn(gc_aFolderMakingCommands),
                         [](const ::testing::TestParamInfo<SFolderMakingCommand>& info) {
                           return std::string(info.param.pName);
                         });

}  // namespace
