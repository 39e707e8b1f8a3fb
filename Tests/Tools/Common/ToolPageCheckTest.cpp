// "atlasc check" and "list" and "fontc dump" open every texture page the table, the family or the font names, as the
// engine finds and decodes it, and refuse one that is missing, no file, not an image or too small for what is placed
// on it, naming the file in one line (exit 1); a family's dump refuses a font it names that is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Tests/Support/KvTestSupport.h"
#include "Tests/Support/ToolWriteTestSupport.h"

namespace {

std::string pageWord(const std::string& text) { return KvTestShellQuote(text); }

// A 1 x 1 image: smaller than anything the tools place on a page.
std::string onePixelImage() {
  std::string image = KvTestTinyImage();
  image[12] = 1;
  image[14] = 1;
  image.resize(18 + 4);
  return image;
}

// A command that reads a table, and the page (a path without extension) and reader's name for it that it opens.
struct SPageCommand {
  const char* pName;
  std::string line;
  std::string page;
  std::string what;
};

// What is done to a page, and how the refusal reads after "<file>: error: <what>"; the file is the page as written
// (".png") unless pFile gives the file named.
struct SPageDamage {
  const char* pName;
  void (*damage)(const std::string& png);
  const char* pMessage;
  const char* pFile;
  bool bWhole;  // the message is the whole line, else its start
};

const SPageDamage gc_aPageDamages[] = {
    {"missing", [](const std::string& png) { std::filesystem::remove(png); },
     ": no image of that name (.bmp, .png, .tga or none)", "", true},
    {"not an image", [](const std::string& png) { KvTestWriteBytes(png, "not an image"); },
     " is not an image the engine reads (it is neither a BMP nor a PNG file, and no TGA image of 12 bytes)", ".png",
     true},
    {"too small", [](const std::string& png) { KvTestWriteBytes(png, onePixelImage()); },
     " is 1 x 1 texels, too small for what the table places on it (up to ", ".png", false},
    {"a pipe",
     [](const std::string& png) {
       std::filesystem::remove(png);
       KvTestMakeNotAFile(EKvNotAFile::Fifo, png);
     },
     " cannot be read (it is a pipe)", ".png", true},
    {"a symlink loop",
     [](const std::string& png) {
       std::filesystem::remove(png);
       KvTestMakeNotAFile(EKvNotAFile::SelfLoop, png);
     },
     " cannot be read (it is a symlink loop)", ".png", true},
    // The engine takes a .bmp of the page's name before the .png.
    {"a .bmp of its name that is no image",
     [](const std::string& png) { KvTestWriteBytes(png.substr(0, png.size() - 4) + ".bmp", "BM not an image"); },
     " is not an image the engine reads (its BMP header does not fit its 15 bytes)", ".bmp", true},
};

TEST(ToolPageCheck, EveryPageATableNamesIsOpenedAndRefusedNamingTheFile) {
  const std::string dir = KvTestTempDir("tool-page-check");
  std::filesystem::create_directories(dir + "/images");
  KvTestWriteBytes(dir + "/images/Square.tga", KvTestTinyImage());
  KvTestWriteBytes(dir + "/Fonts.json", std::string(R"({"families": [{"name": "F", "font": ")") + KV_TEST_FONT +
                                            R"(", "sizes": [10], "resolutions": [216]}]})");
  const std::string atlasc = pageWord(KV_ATLASC_PATH);
  const std::string fontc = pageWord(KV_FONTC_PATH);
  SKvToolRun run = KvTestRunTool(atlasc + " pack " + pageWord(dir + "/images") + " -o " + pageWord(dir + "/atlas") +
                                 " --base W");
  ASSERT_EQ(run.iExit, 0) << run.out;
  run = KvTestRunTool(fontc + " content " + pageWord(dir + "/Fonts.json") + " -o " + pageWord(dir + "/font"));
  ASSERT_EQ(run.iExit, 0) << run.out;

  const SPageCommand aCommands[] = {
      {"atlasc check", atlasc + " check " + pageWord(dir + "/atlas/W.atf"), dir + "/atlas/W_0", "page 0 of the atlas"},
      {"atlasc list", atlasc + " list " + pageWord(dir + "/atlas/W.atf"), dir + "/atlas/W_0", "page 0 of the atlas"},
      {"fontc dump of the family", fontc + " dump " + pageWord(dir + "/font/Fonts/F.kff"),
       dir + "/font/ImagesFonts/F_0_0", "texture 0 of the font F_0"},
      {"fontc dump of the font", fontc + " dump " + pageWord(dir + "/font/Fonts/F_0.kcf"),
       dir + "/font/ImagesFonts/F_0_0", "texture 0 of the font F_0"},
  };
  for (const SPageCommand& command : aCommands) {
    const std::string png = command.page + ".png";
    const std::string built = KvTestFileBytes(png);
    ASSERT_FALSE(built.empty()) << png;
    EXPECT_EQ(KvTestRunTool(command.line + " >/dev/null").iExit, 0) << command.pName;
    for (const SPageDamage& damage : gc_aPageDamages) {
      SCOPED_TRACE(std::string(command.pName) + ", the page " + damage.pName);
      damage.damage(png);
      // A refused file prints nothing on the standard output.
      run = KvTestRunTool(command.line + " </dev/null");
      EXPECT_EQ(run.iExit, 1) << run.out;
      const std::string expected = command.page + damage.pFile + ": error: " + command.what + damage.pMessage;
      if (damage.bWhole) {
        EXPECT_EQ(run.out, expected + "\n");
      } else {
        EXPECT_EQ(run.out.substr(0, expected.size()), expected);
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
      }
      std::filesystem::remove(command.page + ".bmp");
      std::filesystem::remove(png);
      KvTestWriteBytes(png, built);
    }
  }

  // A font the family names is opened too.
  std::filesystem::rename(dir + "/font/Fonts/F_0.kcf", dir + "/font/F_0.kcf");
  run = KvTestRunTool(fontc + " dump " + pageWord(dir + "/font/Fonts/F.kff"));
  EXPECT_EQ(run.iExit, 1);
  EXPECT_EQ(run.out, dir + "/font/Fonts/F_0.kcf: error: the family's font F_0 cannot be read (it does not exist)\n");
}

}  // namespace
