// Files read together are replaced as one set (an archive's pair, an atlas's table and pages, font families). A run
// that fails at any step of its writes leaves every old set, or every new one with the folder it could not flush or
// clear named, in one line; one stopped at any step leaves for each key its old set, its new one, or files without
// the key, which the tool's check refuses; of two runs onto one output, one held at any step or both started
// together, both end well and the sets of the one that went in last are left whole. A set that shrinks (an atlas of
// fewer pages, a family of fewer fonts) leaves none of the old set's other files beside its key at any step.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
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

// A command writing sets into OUT from version 0 or 1 of its inputs. Each set is its key and the other files below
// OUT that either version has; every file differs between the versions or is in one of them alone.
struct SSetCommand {
  const char* pName;
  void (*makeInputs)(const std::string& dir);
  std::string (*line)(const std::string& dir, int iVersion, const std::string& out);
  std::vector<std::vector<std::string>> sets;  // the key first
  std::string (*check)(const std::string& out, const std::string& key);
  int iRoundsTogether;
};

void PrintTo(const SSetCommand& command, std::ostream* pOut) { *pOut << command.pName; }

// A tiny image of another colour for each seed.
std::string tinyImage(int iSeed) {
  std::string image = KvTestTinyImage();
  image[18] = static_cast<char>(0x10 + iSeed);
  return image;
}

std::string fontcLine(const std::string& dir, int v, const std::string& out) {
  return setWord(KV_FONTC_PATH) + " content " + setWord(versionIn(dir, v)) + " -o " + setWord(out);
}

std::string fontcCheck(const std::string&, const std::string& key) {
  return setWord(KV_FONTC_PATH) + " dump " + setWord(key);
}

std::string atlascCheck(const std::string&, const std::string& key) {
  return setWord(KV_ATLASC_PATH) + " check " + setWord(key);
}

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
     {{"S_win32.mtc", "S_win32.mdf"}},
     [](const std::string& out, const std::string&) {
       return setWord(KV_MAGPACK_PATH) + " check --name S --dir " + setWord(out);
     },
     50},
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
     {{"W.atf", "W_0.png"}},
     atlascCheck, 10},
    // Four pages, one an image, then one page: the old table's other pages go with it.
    {"AtlascPackShrinks",
     [](const std::string& dir) {
       for (int i = 0; i < 4; ++i) {
         std::filesystem::create_directories(versionIn(dir, 0));
         KvTestWriteBytes(versionIn(dir, 0) + "/I" + std::to_string(i) + ".tga", tinyImage(i));
       }
       std::filesystem::create_directories(versionIn(dir, 1));
       KvTestWriteBytes(versionIn(dir, 1) + "/I0.tga", tinyImage(9));
     },
     [](const std::string& dir, int v, const std::string& out) {
       return setWord(KV_ATLASC_PATH) + " pack " + setWord(versionIn(dir, v)) + " -o " + setWord(out) +
              " --base W --page 16 --padding 14";
     },
     {{"W.atf", "W_0.png", "W_1.png", "W_2.png", "W_3.png"}},
     atlascCheck, 10},
    {"FontcContent",
     [](const std::string& dir) {
       for (int v = 0; v < 2; ++v) {
         KvTestWriteBytes(versionIn(dir, v), std::string(R"({"families": [{"name": "F", "font": ")") + KV_TEST_FONT +
                                                 R"(", "sizes": [)" + (v == 0 ? "10" : "12") +
                                                 R"(], "resolutions": [216]}]})");
       }
     },
     fontcLine,
     {{"Fonts/F.kff", "Fonts/F_0.kcf", "ImagesFonts/F_0_0.png"}},
     fontcCheck, 10},
    // Two families as one output, the first with two fonts and then one.
    {"FontcContentTwoFamiliesShrinks",
     [](const std::string& dir) {
       const auto family = [](const char* pName, const char* pSizes) {
         return std::string(R"({"name": ")") + pName + R"(", "font": ")" + KV_TEST_FONT + R"(", "sizes": [)" + pSizes +
                R"(], "resolutions": [216]})";
       };
       KvTestWriteBytes(versionIn(dir, 0), "{\"families\": [" + family("A", "10, 14") + ", " + family("B", "10") + "]}");
       KvTestWriteBytes(versionIn(dir, 1), "{\"families\": [" + family("A", "12") + ", " + family("B", "11") + "]}");
     },
     fontcLine,
     {{"Fonts/A.kff", "Fonts/A_0.kcf", "Fonts/A_1.kcf", "ImagesFonts/A_0_0.png", "ImagesFonts/A_1_0.png"},
      {"Fonts/B.kff", "Fonts/B_0.kcf", "ImagesFonts/B_0_0.png"}},
     fontcCheck, 4},
};

// What OUT holds of a set besides one version of it: its files without their key, or a mix.
constexpr int gc_iSET_WITHOUT_KEY = -1;
constexpr int gc_iSET_MIXED = -2;

class ToolOutputSet : public ::testing::TestWithParam<SSetCommand> {
 protected:
  using SetBytes = std::vector<std::optional<std::string>>;

  void SetUp() override {
    m_dir = KvTestTempDir(std::string("tool-output-set-") + GetParam().pName);
    m_out = m_dir + "/out";
    GetParam().makeInputs(m_dir);
    for (int v = 0; v < 2; ++v) {
      const SKvToolRun run = KvTestRunTool(GetParam().line(m_dir, v, versionIn(m_dir, v) + "-set") + " </dev/null");
      ASSERT_EQ(run.iExit, 0) << run.out;
      for (const std::vector<std::string>& files : GetParam().sets) {
        m_sets[v].push_back(held(versionIn(m_dir, v) + "-set", files));
        ASSERT_TRUE(m_sets[v].back()[0].has_value()) << files[0];
      }
    }
    for (size_t i = 0; i < GetParam().sets.size(); ++i) {
      for (size_t f = 0; f < m_sets[0][i].size(); ++f) ASSERT_NE(m_sets[0][i][f], m_sets[1][i][f]) << f;
    }
  }

  static SetBytes held(const std::string& out, const std::vector<std::string>& files) {
    SetBytes bytes;
    for (const std::string& file : files) {
      const std::string path = out + "/" + file;
      bytes.push_back(std::filesystem::exists(path) ? std::optional(KvTestFileBytes(path)) : std::nullopt);
    }
    return bytes;
  }

  // The version each set in OUT is.
  std::vector<int> versionsInOut() const {
    std::vector<int> versions;
    for (size_t i = 0; i < GetParam().sets.size(); ++i) {
      const SetBytes bytes = held(m_out, GetParam().sets[i]);
      const int iVersion = bytes == m_sets[0][i] ? 0 : bytes == m_sets[1][i] ? 1 : bytes[0] ? gc_iSET_MIXED
                                                                                          : gc_iSET_WITHOUT_KEY;
      versions.push_back(iVersion);
    }
    return versions;
  }

  // The version every set in OUT is, or the first set's when they differ.
  int versionInOut() const {
    const std::vector<int> versions = versionsInOut();
    return std::all_of(versions.begin(), versions.end(), [&](int v) { return v == versions[0]; })
               ? versions[0]
               : gc_iSET_WITHOUT_KEY;
  }

  std::string key(size_t uiSet) const { return m_out + "/" + GetParam().sets[uiSet][0]; }

  std::string m_dir;
  std::string m_out;
  std::vector<SetBytes> m_sets[2];
};

TEST_P(ToolOutputSet, AFailedOrStoppedRunLeavesOneVersionOrFilesWithoutTheirKey) {
  const SSetCommand& command = GetParam();
  for (const std::string fault : {"stop", "enospc", "eio"}) {
    std::map<int, int> left;
    for (int iStep = 1;; ++iStep) {
      SCOPED_TRACE(fault + "=" + std::to_string(iStep));
      ASSERT_LT(iStep, 100) << "the run does not end";
      std::filesystem::remove_all(m_out);
      std::filesystem::copy(versionIn(m_dir, 0) + "-set", m_out, std::filesystem::copy_options::recursive);
      const SKvToolRun run = KvTestRunTool("GRINDLOW_TOOL_FAULTS=" + fault + "=" + std::to_string(iStep) + " " +
                                           command.line(m_dir, 1, m_out) + " </dev/null");
      const std::vector<int> versions = versionsInOut();
      if (run.iExit == 0) {
        EXPECT_EQ(versions, std::vector<int>(versions.size(), 1));
        break;
      }
      for (size_t i = 0; i < versions.size(); ++i) {
        ASSERT_NE(versions[i], gc_iSET_MIXED) << "a key beside files of another version:\n" << run.out;
        if (versions[i] == gc_iSET_WITHOUT_KEY) {
          EXPECT_EQ(KvTestRunTool(command.check(m_out, key(i))).iExit, 1) << key(i);
        }
      }
      ++left[versionInOut()];
      if (fault == "stop") {
        EXPECT_TRUE(run.iExit == -1 || run.iExit == 128 + SIGKILL) << run.iExit << "\n" << run.out;
        continue;
      }
      // Every set as it was, or every set new; one line naming a file of a set or its folder, in the system's words;
      // nothing left but what it names.
      const int iVersion = versionInOut();
      EXPECT_TRUE(iVersion == 0 || iVersion == 1) << run.out;
      EXPECT_EQ(run.iExit, 1) << run.out;
      EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
      EXPECT_NE(run.out.find(fault == "eio" ? "Input/output error" : "No space left on device"), std::string::npos);
      const std::string named = run.out.substr(0, run.out.find(": error: "));
      bool bNamed = false;
      for (const std::vector<std::string>& files : command.sets) {
        for (const std::string& file : files) {
          bNamed = bNamed || ((m_out + "/" + file).starts_with(named) && (iVersion == 0 || named != m_out + "/" + file));
        }
      }
      EXPECT_TRUE(bNamed) << run.out;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(m_out)) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name[0] != '.' || run.out.find(name) != std::string::npos) << run.out;
      }
    }
    EXPECT_GE(left[0], 1) << fault;
    EXPECT_GE(left[1], fault == "stop" ? 0 : 1) << fault << ": a flush or a removal after the keys went in";
    EXPECT_GE(left[gc_iSET_WITHOUT_KEY], fault == "stop" ? 1 : 0) << fault;
  }
}

class ToolOutputSetRuns : public ToolOutputSet {};

TEST_P(ToolOutputSetRuns, OfTwoOntoOneSetTheOneThatWentInLastIsLeftWhole) {
  // One run held after each step in turn while the other runs: the other waits while the held one puts its sets in,
  // and goes in after it; otherwise it goes in first.
  std::map<bool, int> waited;
  for (int iStep = 1;; ++iStep) {
    SCOPED_TRACE("held after step " + std::to_string(iStep));
    ASSERT_LT(iStep, 100) << "the run does not end";
    std::filesystem::remove_all(m_out);
    SKvToolProcess held = KvTestStartTool("env GRINDLOW_TOOL_FAULTS=hold=" + std::to_string(iStep) + " " +
                                          GetParam().line(m_dir, 0, m_out) + " </dev/null");
    if (!KvTestToolStops(&held)) {
      EXPECT_EQ(KvTestFinishTool(&held).iExit, 0);
      break;
    }
    SKvToolProcess other = KvTestStartTool(GetParam().line(m_dir, 1, m_out) + " </dev/null");
    const bool bWaits = KvTestReadToolUntil(&other, GetParam().sets[0][0] + ": note: waiting for another run");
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
