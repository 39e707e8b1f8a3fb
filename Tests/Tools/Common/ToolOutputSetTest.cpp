// Files read together are replaced as one set (an archive's pair, an atlas's table and pages, a font family). A run
// that fails at any step of its writes leaves the old set, or the new one with the folder it could not flush or clear
// named, in one line; one stopped at any step leaves the old set, the new one, or files without their key, which the
// tool's check refuses; of two runs onto one set, one held at any step or both started together, both end well and
// the set of the one that went in last is left whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tests/Support/KvTestSupport.h"
#include "Tests/Support/ToolWriteTestSupport.h"

namespace {

std::string setWord(const std::string& text) { return KvTestShellQuote(text); }
std::string versionIn(const std::string& dir, int iVersion) { return dir + "/v" + std::to_string(iVersion); }

// A command writing a set into OUT from version 0 or 1 of its inputs, which differ in every file of the set.
struct SSetCommand {
  const char* pName;
  void (*makeInputs)(const std::string& dir);
  std::string (*line)(const std::string& dir, int iVersion, const std::string& out);
  std::vector<std::string> files;  // below OUT, the key first
  std::string (*check)(const std::string& out);
  int iRoundsTogether;
};

void PrintTo(const SSetCommand& command, std::ostream* pOut) { *pOut << command.pName; }

const SSetCommand gc_aSetCommands[] = {
    // The same names at other sizes: either table loads beside the other's data file, and reads wrong bytes.
    {"MagpackPack",
     [](const std::string& dir) {
       for (int v = 0; v < 2; ++v) {
         std::filesystem::create_directories(versionIn(dir, v));
         KvTestWriteBytes(versionIn(dir, v) + "/f0.bin", std::string(v == 0 ? 4096 : 100, char('a' + v)));
         KvTestWriteBytes(versionIn(dir, v) + "/f1.bin", std::string(v == 0 ? 100 : 4096, char('a' + v)));
       }
     },
     [](const std::string& dir, int v, const std::string& out) {
       return setWord(KV_MAGPACK_PATH) + " pack --quiet --name S --out " + setWord(out) + " --root " +
              setWord(versionIn(dir, v));
     },
     {"S_win32.mtc", "S_win32.mdf"},
     [](const std::string& out) { return setWord(KV_MAGPACK_PATH) + " check --name S --dir " + setWord(out); }, 50},
    {"AtlascPack",
     [](const std::string& dir) {
       for (const char* pImage : {"/v0/Square.tga", "/v1/Square.tga", "/v1/Other.tga"}) {
         std::filesystem::create_directories(std::filesystem::path(dir + pImage).parent_path());
         KvTestWriteBytes(dir + pImage, KvTestTinyImage());
       }
     },
     [](const std::string& dir, int v, const std::string& out) {
       return setWord(KV_ATLASC_PATH) + " pack " + setWord(versionIn(dir, v)) + " -o " + setWord(out) + " --base W";
     },
     {"W.atf", "W_0.png"},
     [](const std::string& out) { return setWord(KV_ATLASC_PATH) + " check " + setWord(out + "/W.atf"); }, 10},
    {"FontcContent",
     [](const std::string& dir) {
       for (int v = 0; v < 2; ++v) {
         KvTestWriteBytes(versionIn(dir, v), std::string(R"({"families": [{"name": "F", "font": ")") + KV_TEST_FONT +
                                                 R"(", "sizes": [)" + (v == 0 ? "10" : "12") +
                                                 R"(], "resolutions": [216]}]})");
       }
     },
     [](const std::string& dir, int v, const std::string& out) {
       return setWord(KV_FONTC_PATH) + " content " + setWord(versionIn(dir, v)) + " -o " + setWord(out);
     },
     {"Fonts/F.kff", "Fonts/F_0.kcf", "ImagesFonts/F_0_0.png"},
     [](const std::string& out) { return setWord(KV_FONTC_PATH) + " dump " + setWord(out + "/Fonts/F.kff"); }, 10},
};

// What OUT holds besides one version's set: files without their key, or a mix.
constexpr int gc_iSET_WITHOUT_KEY = -1;
constexpr int gc_iSET_MIXED = -2;

class ToolOutputSet : public ::testing::TestWithParam<SSetCommand> {
 protected:
  void SetUp() override {
    m_dir = KvTestTempDir(std::string("tool-output-set-") + GetParam().pName);
    m_out = m_dir + "/out";
    GetParam().makeInputs(m_dir);
    for (int v = 0; v < 2; ++v) {
      const SKvToolRun run = KvTestRunTool(GetParam().line(m_dir, v, versionIn(m_dir, v) + "-set") + " </dev/null");
      ASSERT_EQ(run.iExit, 0) << run.out;
      for (const std::string& file : GetParam().files) {
        m_sets[v].push_back(KvTestFileBytes(versionIn(m_dir, v) + "-set/" + file));
      }
    }
    for (size_t i = 0; i < GetParam().files.size(); ++i) ASSERT_NE(m_sets[0][i], m_sets[1][i]);
  }

  int versionInOut() const {
    std::vector<std::optional<std::string>> held;
    for (const std::string& file : GetParam().files) {
      const std::string path = m_out + "/" + file;
      held.push_back(std::filesystem::exists(path) ? std::optional(KvTestFileBytes(path)) : std::nullopt);
    }
    for (int v = 0; v < 2; ++v) {
      if (std::equal(held.begin(), held.end(), m_sets[v].begin())) return v;
    }
    return held[0] ? gc_iSET_MIXED : gc_iSET_WITHOUT_KEY;
  }

  std::string m_dir;
  std::string m_out;
  std::vector<std::string> m_sets[2];
};

TEST_P(ToolOutputSet, AFailedOrStoppedRunLeavesOneVersionOrFilesWithoutTheirKey) {
  const SSetCommand& command = GetParam();
  for (const std::string fault : {"stop", "enospc", "eio"}) {
    std::map<int, int> left;
    for (int iStep = 1;; ++iStep) {
      SCOPED_TRACE(fault + "=" + std::to_string(iStep));
      ASSERT_LT(iStep, 60) << "the run does not end";
      std::filesystem::remove_all(m_out);
      std::filesystem::copy(versionIn(m_dir, 0) + "-set", m_out, std::filesystem::copy_options::recursive);
      const SKvToolRun run = KvTestRunTool("GRINDLOW_TOOL_FAULTS=" + fault + "=" + std::to_string(iStep) + " " +
                                           command.line(m_dir, 1, m_out) + " </dev/null");
      const int iVersion = versionInOut();
      if (run.iExit == 0) {
        EXPECT_EQ(iVersion, 1);
        break;
      }
      ++left[iVersion];
      ASSERT_NE(iVersion, gc_iSET_MIXED) << "a key beside files of another version:\n" << run.out;
      if (iVersion == gc_iSET_WITHOUT_KEY) {
        EXPECT_EQ(KvTestRunTool(command.check(m_out)).iExit, 1);
      }
      if (fault == "stop") {
        EXPECT_TRUE(run.iExit == -1 || run.iExit == 128 + SIGKILL) << run.iExit << "\n" << run.out;
        continue;
      }
      // One line naming a file of the set or its folder, in the system's words; nothing left but what it names.
      EXPECT_EQ(run.iExit, 1) << run.out;
      EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
      EXPECT_NE(run.out.find(fault == "eio" ? "Input/output error" : "No space left on device"), std::string::npos);
      const std::string named = run.out.substr(0, run.out.find(": error: "));
      EXPECT_TRUE(std::any_of(command.files.begin(), command.files.end(), [&](const std::string& file) {
        return (m_out + "/" + file).starts_with(named) && (iVersion == 0 || named != m_out + "/" + file);
      })) << run.out;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(m_out)) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name[0] != '.' || run.out.find(name) != std::string::npos) << run.out;
      }
    }
    EXPECT_GE(left[0], 1) << fault;
    EXPECT_GE(left[1], fault == "stop" ? 0 : 1) << fault << ": a flush or a removal after the key went in";
    EXPECT_GE(left[gc_iSET_WITHOUT_KEY], fault == "stop" ? 1 : 0) << fault;
  }
}

class ToolOutputSetRuns : public ToolOutputSet {};

TEST_P(ToolOutputSetRuns, OfTwoOntoOneSetTheOneThatWentInLastIsLeftWhole) {
  // One run held after each step in turn while the other runs: the other waits while the held one puts its set in,
  // and goes in after it; otherwise it goes in first.
  std::map<bool, int> waited;
  for (int iStep = 1;; ++iStep) {
    SCOPED_TRACE("held after step " + std::to_string(iStep));
    ASSERT_LT(iStep, 60) << "the run does not end";
    std::filesystem::remove_all(m_out);
    SKvToolProcess held = KvTestStartTool("env GRINDLOW_TOOL_FAULTS=hold=" + std::to_string(iStep) + " " +
                                          GetParam().line(m_dir, 0, m_out) + " </dev/null");
    if (!KvTestToolStops(&held)) {
      EXPECT_EQ(KvTestFinishTool(&held).iExit, 0);
      break;
    }
    SKvToolProcess other = KvTestStartTool(GetParam().line(m_dir, 1, m_out) + " </dev/null");
    const bool bWaits = KvTestReadToolUntil(&other, GetParam().files[0] + ": note: waiting for another run");
    ++waited[bWaits];
    EXPECT_EQ(KvTestFinishTool(&held, true).iExit, 0);
    EXPECT_EQ(KvTestFinishTool(&other).iExit, 0);
    EXPECT_EQ(versionInOut(), bWaits ? 1 : 0);
  }
  EXPECT_GE(waited[true], 1);
  EXPECT_GE(waited[false], 1);

  for (int iRound = 0; iRound < GetParam().iRoundsTogether; ++iRound) {
    SCOPED_TRACE("started together, round " + std::to_string(iRound));
    std::filesystem::remove_all(m_out);
    SKvToolProcess runs[] = {KvTestStartTool(GetParam().line(m_dir, 0, m_out) + " </dev/null"),
                             KvTestStartTool(GetParam().line(m_dir, 1, m_out) + " </dev/null")};
    for (SKvToolProcess& run : runs) EXPECT_EQ(KvTestFinishTool(&run).iExit, 0);
    const int iVersion = versionInOut();
    ASSERT_TRUE(iVersion == 0 || iVersion == 1) << iVersion;
  }
}

INSTANTIATE_TEST_SUITE_P(EachCommand, ToolOutputSet, ::testing::ValuesIn(gc_aSetCommands),
                         [](const auto& info) { return std::string(info.param.pName); });
INSTANTIATE_TEST_SUITE_P(EachCommand, ToolOutputSetRuns, ::testing::ValuesIn(gc_aSetCommands),
                         [](const auto& info) { return std::string(info.param.pName); });

}  // namespace
