// The atlas builder: trimming and placement, pages that split, the table the engine accepts (sorted, hashed with
// the engine's hash), names that clash, images too large, listings, content descriptions and their faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Graphics/ClAtlasMgr.h"
#include "Tests/Support/KvTestSupport.h"
#include "Tests/Support/ToolWriteTestSupport.h"
#include "Tools/atlasc/AtlasBuilder.h"

namespace {

// Builds an image of one colour; texels are row-major, one per pixel, and the count is computed in
// size_t so that width times height is not an int product.
SAtlasImage solid(const std::string& name, int iWidth, int iHeight, uint32_t uiColor) {
  SAtlasImage image;
  image.name = name;
  image.iWidth = iWidth;
  image.iHeight = iHeight;
  image.texels.assign(static_cast<size_t>(iWidth) * iHeight, uiColor);
  return image;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector rather
// than an error, so callers see an empty table.
std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Linear search by name; on a miss it records a non-fatal failure and returns a static empty
// entry, so the caller can still read its fields without a dangling reference.
const SAtlasPlacedImage& placedNamed(const SAtlasPacked& packed, const std::string& name) {
  for (const SAtlasPlacedImage& placed : packed.placed) {
    if (placed.name == name) return placed;
  }
  static const SAtlasPlacedImage s_none;
  ADD_FAILURE() << name << " not placed";
  return s_none;
}

// Images are trimmed to their visible box (frame size and anchor kept), placed without overlapping, copied to
// their place, and the table is sorted by signed hash as the engine searches it.
TEST(Atlasc, PacksTrimmedImagesTheEngineFinds) {
  // A 16 x 12 transparent frame with a red box over x 5..10 and y 3..6, so trimming should give 6
  // x 4 at anchor (5, 3).
  SAtlasImage framed = solid("Frame-0000_216", 16, 12, 0);
  for (int y = 3; y < 7; ++y) {
    for (int x = 5; x < 11; ++x) framed.texels[static_cast<size_t>(y) * 16 + x] = 0xFFFF0000u;
  }
  // Three images of different shapes, one of them partly transparent, all packed with default
  // options onto one page.
  std::vector<SAtlasImage> images = {framed, solid("Block", 20, 10, 0xFF00FF00u), solid("Dot", 2, 2, 0x80808080u)};
  SAtlasPacked packed;
  std::string error;
  ASSERT_TRUE(AtlasPack(images, "Test", SAtlasPackOptions{}, &packed, &error)) << error;
  ASSERT_EQ(packed.pages.size(), 1u);
  const SAtlasPlacedImage& frame = placedNamed(packed, "Frame-0000_216");
  EXPECT_EQ(frame.iWidth, 6);
  EXPECT_EQ(frame.iHeight, 4);
  EXPECT_EQ(frame.iFrameWidth, 16);
  EXPECT_EQ(frame.iFrameHeight, 12);
  EXPECT_EQ(frame.iAnchorX, 5);
  EXPECT_EQ(frame.iAnchorY, 3);
  const SAtlasImage& page = packed.pages[0];
  // The trimmed frame's first texel on the page is red, which shows the copy starts at the visible
  // box and not at the frame's origin.
  EXPECT_EQ(page.texels[static_cast<size_t>(frame.iY) * page.iWidth + frame.iX], 0xFFFF0000u);
  const SAtlasPlacedImage& block = placedNamed(packed, "Block");
  // Block's bottom-right texel (19, 9) proves the whole 20 x 10 image was copied, not just its
  // first rows.
  EXPECT_EQ(page.texels[static_cast<size_t>(block.iY + 9) * page.iWidth + block.iX + 19], 0xFF00FF00u);
  // No two boxes overlap.
  for (const SAtlasPlacedImage& a : packed.placed) {
    for (const SAtlasPlacedImage& b : packed.placed) {
      if (&a == &b) continue;
      // Two boxes are apart when one lies wholly left of, right of, above or below the other;
      // boxes that only share an edge count as apart.
      const bool bApart = a.iX + a.iWidth <= b.iX || b.iX + b.iWidth <= a.iX || a.iY + a.iHeight <= b.iY ||
                          b.iY + b.iHeight <= a.iY;
      EXPECT_TRUE(bApart) << a.name << " / " << b.name;
    }
  }
  // Hashes read as signed 32-bit values must strictly decrease, which is the order the engine
  // searches and also rules out two entries with one hash.
  for (size_t i = 1; i < packed.placed.size(); ++i) {
    EXPECT_GT(static_cast<int32_t>(packed.placed[i - 1].uiHash), static_cast<int32_t>(packed.placed[i].uiHash));
  }

  // The table's bytes are copied into uint32 storage so the engine reads them 4-byte aligned; the
  // extra element covers a size that is not a multiple of 4.
  const std::vector<uint8_t> table = AtlasWriteTable(packed, "Test");
  std::vector<uint32_t> aligned(table.size() / 4 + 1);
  std::memcpy(aligned.data(), table.data(), table.size());
  // Receives the engine's reason when it rejects the table, printed by the assertion.
  char szReason[256] = "";
  ASSERT_TRUE(ClAtlasMgr::checkAtlasImage(reinterpret_cast<const u8*>(aligned.data()), static_cast<u32>(table.size()),
                                          szReason, sizeof(szReason)))
      << szReason;
  std::string text;
  // Only two of the three entries get names, so Dot's entry must be listed with " ? " in place of
  // its name.
  ASSERT_TRUE(AtlasList(table, {"Frame-0000_216", "Block"}, &text, &error)) << error;
  EXPECT_NE(text.find("base Test, 1 textures, 3 entries"), std::string::npos) << text;
  EXPECT_NE(text.find("Frame-0000_216"), std::string::npos);
  EXPECT_NE(text.find("size 6x4 frame 16x12 anchor (5, 3)"), std::string::npos) << text;
  EXPECT_NE(text.find(" ? "), std::string::npos) << "a hash without a name";
}

// More than a page holds goes on further pages; an image larger than a page, and two names with one hash, are
// refused.
TEST(Atlasc, SplitsPagesAndRefusesWhatCannotBePacked) {
  std::vector<SAtlasImage> images;
  // Five 30 x 30 tiles, each a distinct colour through its low byte, more than one 64-texel page
  // holds.
  for (int i = 0; i < 5; ++i) images.push_back(solid("Tile" + std::to_string(i), 30, 30, 0xFF000000u | i));
  SAtlasPackOptions options;
  options.iPageSize = 64;
  SAtlasPacked packed;
  std::string error;
  ASSERT_TRUE(AtlasPack(images, "Tiles", options, &packed, &error)) << error;
  EXPECT_EQ(packed.pages.size(), 2u);
  std::set<uint32_t> pages;
  // Both pages must hold at least one tile.
  for (const SAtlasPlacedImage& placed : packed.placed) pages.insert(placed.uiPage);
  EXPECT_EQ(pages.size(), 2u);
  // Pages after the first are named base, underscore, page index.
  EXPECT_EQ(packed.pages[1].name, "Tiles_1");

  // An image wider than the page size is refused before anything is placed, naming it with its
  // size.
  EXPECT_FALSE(AtlasPack({solid("Huge", 100, 10, 0xFFFFFFFFu)}, "X", options, &packed, &error));
  EXPECT_NE(error.find("\"Huge\" (100 x 10) does not fit a page of 64"), std::string::npos) << error;
  // The test expects names that differ only in case to share a hash, so packing both is refused as
  // a clash.
  EXPECT_FALSE(AtlasPack({solid("Star", 4, 4, 0xFFFFFFFFu), solid("STAR", 4, 4, 0xFFFFFFFFu)}, "X", options, &packed,
                         &error));
  EXPECT_NE(error.find("the same name hash"), std::string::npos) << error;
}

// The command line packs a folder into pages and a table, lists it by name, and refuses unreadable images.
TEST(Atlasc, CommandLine) {
  // Help exits with 0 and an unknown command with 2, apart from the 1 used below for faulty files.
  EXPECT_EQ(KvTestRunTool(KvTestShellQuote(ATLASC_PATH) + " --help").iExit, 0);
  EXPECT_EQ(KvTestRunTool(KvTestShellQuote(ATLASC_PATH) + " frobnicate x").iExit, 2);
  const std::string dir = KvTestTempDir("atlasc-cli");
  std::string error;
  // One image each in PNG, TGA and BMP, so the pack command must read all three formats from one
  // folder.
  ASSERT_TRUE(AtlasWriteImage(dir + "/in/Red.png", solid("Red", 8, 8, 0xFFFF0000u), &error)) << error;
  ASSERT_TRUE(AtlasWriteImage(dir + "/in/Blue.tga", solid("Blue", 4, 6, 0xFF0000FFu), &error)) << error;
  ASSERT_TRUE(AtlasWriteImage(dir + "/in/Green.bmp", solid("Green", 5, 5, 0xFF00FF00u), &error)) << error;
  // Pack writes the pages as <base>_<i>.png and the table as <base>.atf into the output folder.
  SKvToolRun run = KvTestRunTool(KvTestShellQuote(ATLASC_PATH) + " pack " + dir + "/in -o " + dir + "/out --base Colours");
  ASSERT_EQ(run.iExit, 0) << run.out;
  ASSERT_TRUE(std::filesystem::exists(dir + "/out/Colours_0.png"));
  SAtlasImage page;
  ASSERT_TRUE(AtlasReadImage(dir + "/out/Colours_0.png", &page, &error)) << error;
  // --names supplies the source folder whose file names are hashed to name the entries; Blue's 4 x
  // 6 size appears untrimmed because it is opaque.
  run = KvTestRunTool(KvTestShellQuote(ATLASC_PATH) + " list " + dir + "/out/Colours.atf --names " + dir + "/in");
  ASSERT_EQ(run.iExit, 0) << run.out;
  for (const char* pName : {"Red", "Blue", "Green"}) EXPECT_NE(run.out.find(pName), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("size 4x6"), std::string::npos) << run.out;
  // A check that passes prints nothing.
  run = KvTestRunTool(KvTestShellQuote(ATLASC_PATH) + " check " + dir + "/out/Colours.atf --names " + dir + "/in");
  EXPECT_EQ(run.iExit, 0) << run.out;
  EXPECT_EQ(run.out, "");

  // A single unreadable image fails the whole pack with exit 1 and a message naming that file.
  std::ofstream(dir + "/in/Broken.png") << "not a png";
  run = KvTestRunTool(KvTestShellQuote(ATLASC_PATH) + " pack " + dir + "/in -o " + dir + "/out2 --base X");
  EXPECT_EQ(run.iExit, 1);
  EXPECT_NE(run.out.find("Broken.png: error:"), std::string::npos) << run.out;
  // A 5-byte table is refused with its size before any field is read.
  std::ofstream(dir + "/bad.atf") << "short";
  run = KvTestRunTool(KvTestShellQuote(ATLASC_PATH) + " list " + dir + "/bad.atf");
  EXPECT_EQ(run.iExit, 1);
  EXPECT_NE(run.out.find("bad.atf: error: the file is 5 bytes"), std::string::npos) << run.out;
}

// Damaged inputs end every command with exit code 1 and one message naming the file and what is wrong: no signal,
// no abort, no output for a description of the wrong shape, control bytes from the file escaped.
TEST(Atlasc, DamagedInputsAreRefusedNamingTheFile) {
  const std::string dir = KvTestTempDir("atlasc-damaged");
  std::string error;
  ASSERT_TRUE(AtlasWriteImage(dir + "/good.png", solid("Good", 8, 8, 0xFFFF0000u), &error)) << error;
  ASSERT_TRUE(AtlasWriteImage(dir + "/good.bmp", solid("Good", 8, 8, 0xFFFF0000u), &error)) << error;
  const std::vector<uint8_t> png = readBytes(dir + "/good.png");
  const std::vector<uint8_t> bmp = readBytes(dir + "/good.bmp");
  // Creates parent folders first, so each case can live in its own folder and be packed alone.
  auto writeBytes = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  struct SCase {
    const char* pWhat;
    std::string file;  // relative to dir
    std::vector<uint8_t> bytes;
    std::string arguments;
    const char* pMessage;
  };
  std::vector<SCase> cases;
  std::vector<uint8_t> bytes = png;
  // A PNG has an 8-byte signature and a 25-byte IHDR chunk (length, type, 13 data bytes, CRC), so
  // bytes 33..36 are the next chunk's length, set here to 0xFFFFFFFF.
  for (int i = 0; i < 4; ++i) bytes[33 + static_cast<size_t>(i)] = 0xFF;  // the chunk after IHDR: 4 GiB long
  cases.push_back({"a PNG chunk of length 0xFFFFFFFF", "chunk/Bad.png", bytes, "pack chunk -o out --base X",
                   "Bad.png: error: not an image"});
  bytes = bmp;
  // Bytes 18..21 of a BMP are the width in its info header (after the 14-byte file header and the
  // 4-byte header size); zeroing them claims no texels.
  for (size_t i = 18; i < 22; ++i) bytes[i] = 0;
  cases.push_back({"a BMP 0 texels wide", "wide/Zero.bmp", bytes, "pack wide -o out --base X", "Zero.bmp: error:"});
  bytes.assign(890, 0);
  // Builds a BMP by hand: file size 890 at 2, texel offset 54 at 10, header size 40 at 14, width
  // and height 8192 at 18 and 22, and at 26 one plane with 32 bits a texel, claiming 8192 * 8192 *
  // 4 bytes of texels in an 890-byte file.
  for (const auto& [uiAt, uiValue] : {std::pair{size_t{2}, 890u}, std::pair{size_t{10}, 54u}, std::pair{size_t{14}, 40u},
                                      std::pair{size_t{18}, 8192u}, std::pair{size_t{22}, 8192u},
                                      std::pair{size_t{26}, 1u | (32u << 16)}}) {
    std::memcpy(bytes.data() + uiAt, &uiValue, 4);
  }
  bytes[0] = 'B';
  bytes[1] = 'M';
  cases.push_back({"a BMP claiming 8192x8192 in 890 bytes", "huge/Huge.bmp", bytes, "pack huge -o out --base X",
                   "Huge.bmp: error:"});
  // An empty table is refused by its size of 0.
  cases.push_back({"an empty table", "empty.atf", {}, "list empty.atf", "empty.atf: error: the file is 0 bytes"});
  // An all-zero table, and one without entries while the images it should hold are named: refused by both
  // commands that read a table.
  SAtlasPacked noEntries;
  // One page but no placed images, so the table written has no entries.
  noEntries.pages.push_back(solid("A_0", 8, 8, 0));
  const std::vector<uint8_t> noEntriesTable = AtlasWriteTable(noEntries, "A");
  ASSERT_TRUE(AtlasWriteImage(dir + "/named/Red.png", solid("Red", 8, 8, 0xFFFF0000u), &error)) << error;
  for (const char* pCommand : {"list", "check"}) {
    // In 96 zero bytes the entry table's offset reads 0, which falls inside the header.
    cases.push_back({"an all-zero table", "zero.atf", std::vector<uint8_t>(96, 0), std::string(pCommand) + " zero.atf",
                     "zero.atf: error: the entry table (at 0) lies inside the header"});
    // The folder "named" holds Red.png, so one name is given while the table has no entry to match
    // it.
    cases.push_back({"a table without entries", "none.atf", noEntriesTable,
                     std::string(pCommand) + " none.atf --names named",
                     "none.atf: error: the atlas holds no images, while 1 is named for it (\"Red\" first)"});
  }
  auto json = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  for (const auto& [pText, pMessage] :
       {std::pair{R"({"images": [{"path": "a.png", "width": 1e400, "height": 4}]})", "c.json: error:"},
        std::pair{R"({"images": {}})", "c.json: /images: error: a list"},
        std::pair{R"({"atlases": "A"})", "c.json: /atlases: error: a list"},
        std::pair{R"({"imags": []})", "c.json: /imags: error: is not a key"},
        std::pair{R"({})", "c.json: : error: the description has neither"},
        std::pair{R"({"atlases": [5]})", "c.json: /atlases/0: error: an atlas is an object"},
        std::pair{R"({"atlases": [{"name": "A", "folder": "A", "images": [7]}]})",
                  "c.json: /atlases/0/images/0: error: an image is an object"},
        std::pair{R"({"images": [{"path": "a.png", "width": 4, "height": 4, "colours": []}]})",
                  "c.json: /images/0/colours: error: is not a key"},
        std::pair{R"({"images": [{"path": "a.png", "width": 4, "height": 4, "pattern": 3}]})",
                  "c.json: /images/0/pattern: error: a text"},
        std::pair{R"({"images": [{"path": "a.png", "width": 4, "height": 4, "pattern": "\u001b[2J"}]})",
                  "/images/0/pattern: error: \"\\x1B[2J\""}}) {
    // Each description runs through the content command; the message names the JSON path of the
    // fault, and the last case's escape byte must come out as \x1B.
    cases.push_back({pText, "c.json", json(pText), "content c.json -o out --scratch scratch", pMessage});
  }
  // Each case starts with no output folder, runs from dir so relative arguments resolve there, and
  // deletes its input afterwards so the next case's folder holds only its own file.
  for (const SCase& c : cases) {
    std::filesystem::remove_all(dir + "/out");
    writeBytes(dir + "/" + c.file, c.bytes);
    const SKvToolRun run = KvTestRunTool("cd " + KvTestShellQuote(dir) + " && " + KvTestShellQuote(ATLASC_PATH) + " " +
                                         c.arguments);
    EXPECT_EQ(run.iExit, 1) << c.pWhat << ": " << run.out;
    EXPECT_NE(run.out.find(c.pMessage), std::string::npos) << c.pWhat << ": " << run.out;
    // No raw escape byte may reach the output, whatever the file held.
    EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << c.pWhat;
    // A failed pack must leave no table behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/X.atf")) << c.pWhat;
    std::filesystem::remove(dir + "/" + c.file);
  }
}

// Content descriptions: images and atlases made with their archive lines; faults named by place.
TEST(Atlasc, ContentDescriptions) {
  const std::string dir = KvTestTempDir("atlasc-content");
  // The description may hold comments; it makes one loose image and one atlas whose images are
  // made in the scratch folder.
  std::ofstream(dir + "/content.json") << R"({
    // comments are allowed
    "images": [{"path": "Loose/Grid.png", "width": 4, "height": 4, "pattern": "checker", "cell": 2,
                "colors": ["0xFF000000", "0xFFFFFFFF"]}],
    "atlases": [{"name": "Small", "folder": "Small", "flags": "compress", "images": [
      {"path": "Ring", "width": 6, "height": 6, "pattern": "border", "colors": ["0xFFFF0000", "0x00000000"]},
      {"path": "Flat", "width": 8, "height": 2, "pattern": "ellipse", "colors": ["0x80000000"]},
      {"path": "Dot", "width": 8, "height": 2, "pattern": "disc", "colors": ["0x80000000"]},
      {"path": "Blink-%04d_216", "frames": 3, "width": 2, "height": 2, "colors": ["0xFF0000FF", "0xFF00FF00"]},
      {"path": "Back", "width": 4, "height": 4, "colors": ["0xFF0000FF"],
       "layers": [{"x": 2, "y": -1, "width": 4, "height": 2, "colors": ["0x80800000"]}]},
      {"path": "Tri", "width": 4, "height": 4, "pattern": "polygon", "points": [[0, 0], [3.2, 0], [0, 3.2]],
       "colors": ["0xFFFFFFFF"]},
      {"path": "Dim", "width": 4, "height": 4, "colors": ["0x00000000"],
       "layers": [{"image": "Back", "tint": "0x80FFFFFF"}, {"image": "Tri", "x": 3, "y": 3}]}]}]
  })";
  std::string lines;
  std::string error;
  // Each written file yields an archive line "file <path in archive> <path on disk> <flags>".
  ASSERT_TRUE(AtlasMakeContent(dir + "/content.json", dir + "/out", dir + "/scratch", &lines, &error)) << error;
  // The loose image and the atlas pages are plain; only the table carries the atlas's compress
  // flag.
  EXPECT_NE(lines.find("file Loose/Grid.png " + dir + "/out/Loose/Grid.png plain"), std::string::npos) << lines;
  EXPECT_NE(lines.find("file Small/Small.atf " + dir + "/out/Small/Small.atf compress"), std::string::npos) << lines;
  EXPECT_NE(lines.find("file Small/Small_0.png " + dir + "/out/Small/Small_0.png plain"), std::string::npos) << lines;
  SAtlasImage grid;
  ASSERT_TRUE(AtlasReadImage(dir + "/out/Loose/Grid.png", &grid, &error));
  // With cells of 2 texels, texel 0 is in the first cell and texel 2 starts the next, so they take
  // the first and second colours.
  EXPECT_EQ(grid.texels[0], 0xFF000000u);
  EXPECT_EQ(grid.texels[2], 0xFFFFFFFFu);
  // A sequence: one image a frame, numbered from 0001, each frame one colour further along the list.
  for (const auto& [pName, uiColor] : {std::pair{"Blink-0001_216", 0xFF0000FFu}, std::pair{"Blink-0002_216", 0xFF00FF00u},
                                       std::pair{"Blink-0003_216", 0xFF0000FFu}}) {
    SAtlasImage frame;
    ASSERT_TRUE(AtlasReadImage(dir + "/scratch/Small/" + pName + ".png", &frame, &error)) << error;
    EXPECT_EQ(frame.texels[3], uiColor) << pName;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/scratch/Small/Blink-0004_216.png"));
  // An ellipse fills its rectangle's width on its middle rows; a disc of the same size is only as wide as it is high.
  for (const auto& [pName, iCovered] : {std::pair{"Flat", 12}, std::pair{"Dot", 4}}) {
    SAtlasImage image;
    ASSERT_TRUE(AtlasReadImage(dir + "/scratch/Small/" + std::string(pName) + ".png", &image, &error)) << error;
    EXPECT_EQ(std::count(image.texels.begin(), image.texels.end(), 0x80000000u), iCovered) << pName;
    EXPECT_EQ(image.texels[0], 0u) << pName << ": the corner stays clear";
  }

  // Layers go over the pattern in order, premultiplied source over, cut off at the image's edges; a polygon fills
  // the texels whose centre lies inside; an earlier image is laid again through its tint.
  const auto texels = [&](const char* pName) {
    SAtlasImage image;
    EXPECT_TRUE(AtlasReadImage(dir + "/scratch/Small/" + std::string(pName) + ".png", &image, &error)) << error;
    return image.texels;
  };
  // Back is 4 x 4 blue; its layer at (2, -1) loses the row above the image and the columns past x
  // 3, so only texels 2 and 3 of row 0 change.
  const std::vector<uint32_t> back = texels("Back");
  ASSERT_EQ(back.size(), 16u);
  EXPECT_EQ(back[0], 0xFF0000FFu);
  // Half red premultiplied over opaque blue keeps alpha 0xFF, gives red 0x80 and leaves blue times
  // (1 - 0x80/0xFF), which is 0x7F.
  EXPECT_EQ(back[2], 0xFF80007Fu) << "half red over blue";
  EXPECT_EQ(back[3], 0xFF80007Fu);
  EXPECT_EQ(back[4 + 2], 0xFF0000FFu) << "the layer's second row is above the image";
  // With corners (0,0), (3.2,0), (0,3.2), a texel's centre is inside when x + y + 1 < 3.2, i.e. x
  // + y <= 2: six texels, and (3, 0) stays clear.
  const std::vector<uint32_t> tri = texels("Tri");
  EXPECT_EQ(std::count(tri.begin(), tri.end(), 0xFFFFFFFFu), 6);
  EXPECT_EQ(tri[3], 0u);
  // Dim starts transparent, lays Back scaled by the half-alpha tint (0xFF0000FF becomes
  // 0x80000080, 0xFF80007F becomes 0x80400040), then Tri at (3, 3), where only Tri's corner texel
  // lands inside.
  const std::vector<uint32_t> dim = texels("Dim");
  EXPECT_EQ(dim[0], 0x80000080u);
  EXPECT_EQ(dim[2], 0x80400040u);
  EXPECT_EQ(dim[15], 0xFFFFFFFFu) << "the triangle's corner texel, laid at (3, 3)";
  EXPECT_EQ(dim[14], 0x80000080u);

  struct SCase {
    const char* pJson;
    const char* pMessage;
  };
  // Each faulty description must fail with a message holding its JSON path, or file:line:column
  // for a syntax fault.
  for (const SCase& c : {
           SCase{R"({"atlases": [{"name": "A", "folder": "A", "images": [{"path": "X", "width": 2, "height": 2,
                 "layers": [{"image": "Later"}]}, {"path": "Later", "width": 2, "height": 2}]}]})",
                 "/atlases/0/images/0/layers/0/image: error: \"Later\" is not an image made earlier"},
           SCase{R"({"images": [{"path": "a.png", "width": 4, "height": 4, "pattern": "polygon"}]})",
                 "/images/0/points: error: is needed"},
           SCase{R"({"images": [{"path": "a.png", "width": 4, "height": 4, "pattern": "polygon",
                 "points": [[0, 0], [1], [2, 2]]}]})", "/images/0/points/1: error: a corner is [x, y]"},
           SCase{R"({"images": [{"path": "a.png", "width": 4, "height": 4, "layers": [{"path": "b", "width": 1,
                 "height": 1}]}]})", "/images/0/layers/0/path: error: is not a key here"},
           SCase{R"({"images": [{"path": "a.png", "width": 4, "height": 4, "colors": ["red"]}]})",
                 "/images/0/colors/0: error: \"red\" is not a colour"},
           SCase{R"({"images": [{"path": "a.png", "width": 0, "height": 4}]})", "/images/0/width: error:"},
           SCase{R"({"images": [{"path": "../a.png", "width": 4, "height": 4}]})", "/images/0/path: error:"},
           SCase{R"({"images": [{"path": "a.png", "width": 4, "height": 4, "pattern": "plaid"}]})",
                 "/images/0/pattern: error: \"plaid\""},
           SCase{"{\n  \"images\": [\n    {\"path\": }\n  ]\n}", "content.json:3:14: error:"},
           SCase{R"({"atlases": [{"name": "A", "folder": "A", "images": [{"path": "Run", "frames": 2, "width": 2,
                 "height": 2}]}]})", "/atlases/0/images/0/path: error: \"Run\" needs one \"%04d\""},
           SCase{R"({"atlases": [{"name": "A", "folder": "A", "images": [{"path": "Run-%04d", "frames": 0, "width": 2,
                 "height": 2}]}]})", "/atlases/0/images/0/frames: error:"},
       }) {
    // The description is rewritten each time and lines cleared, so no output of an earlier case is
    // checked.
    std::ofstream(dir + "/content.json") << c.pJson;
    lines.clear();
    EXPECT_FALSE(AtlasMakeContent(dir + "/content.json", dir + "/out", dir + "/scratch", &lines, &error)) << c.pJson;
    EXPECT_NE(error.find(c.pMessage), std::string::npos) << error;
  }
}

// The sample atlases the build made are accepted by the engine and list every image by name.
TEST(Atlasc, SampleAtlasesAreWhatTheEngineReads) {
  // The build's sample atlases, read from the content images folder.
  for (const char* pAtlas : {"TexturesUI/TexturesUI", "TexturesGame/TexturesGame"}) {
    const std::vector<uint8_t> file = readBytes(std::string(KV_CONTENT_IMAGES_DIR) + "/" + pAtlas + ".atf");
    std::string text;
    std::string error;
    // Listing without names still decodes every entry, so the table is one the engine reads.
    ASSERT_TRUE(AtlasList(file, {}, &text, &error)) << pAtlas << ": " << error;
    const std::string listing = std::string(KV_CONTENT_IMAGES_DIR) + "/" + pAtlas + ".atf.txt";
    const std::string built = KvTestFileBytes(listing);
    // The listing written by the build must name every hash, none shown as " ? ".
    EXPECT_EQ(built.find(" ? "), std::string::npos) << "every image named in " << listing;
  }
}

// An atlas of one page over one of four leaves none of the old pages: those the old table names (a page the engine
// takes as a .bmp too) or, when the table does not read or is gone, those of the tool's names "W_<i>.png". Nothing
// else in the folder goes: files of other names, and what is no file.
TEST(Atlasc, AnAtlasThatShrinksLeavesNoPageOfTheOldOne) {
  // Entries that must survive: names close to page names but not exactly "W_<i>.png", and W_7.png,
  // which has a page's name but is a pipe.
  const std::set<std::string> unrelated = {"notes.txt file", "W_x.png file",  "W_01.png file", "W_1_0.png file",
                                           "Wide_1.png file", "W_1.txt file", "W.atf.txt file", "W_7.png pipe"};
  SAtlasPackOptions options;
  options.iPageSize = 16;
  options.iPadding = 14;  // one image a page
  // Three states for the old table: readable, garbage, or deleted before the smaller atlas is
  // packed.
  for (const std::string old : {"the old table", "a table that does not read", "no table"}) {
    SCOPED_TRACE(old);
    const std::string dir = KvTestTempDir("atlasc-shrinks");
    const std::string out = dir + "/out";
    std::string error;
    // Four 2 x 2 images, one to a page.
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(AtlasWriteImage(dir + "/four/I" + std::to_string(i) + ".png", solid("I", 2, 2, 0xFF000000u | i),
                                  &error))
          << error;
    }
    ASSERT_TRUE(AtlasWriteImage(dir + "/one/I0.png", solid("I0", 2, 2, 0xFF00FF00u), &error)) << error;
    std::vector<std::string> written;
    ASSERT_TRUE(AtlasPackFolder(dir + "/four", out, "W", options, &written, &error)) << error;
    // Four pages plus the table.
    ASSERT_EQ(written.size(), 5u);
    // Page 3 is renamed to .bmp, a name the engine also takes for the page but not the tool's own
    // "W_<i>.png" pattern.
    std::filesystem::rename(out + "/W_3.png", out + "/W_3.bmp");
    ASSERT_TRUE(KvTestMakeEntries(out, unrelated));
    if (old == "a table that does not read") std::ofstream(out + "/W.atf", std::ios::trunc) << "junk";
    if (old == "no table") std::filesystem::remove(out + "/W.atf");

    ASSERT_TRUE(AtlasPackFolder(dir + "/one", out, "W", options, &written, &error)) << error;
    std::set<std::string> expected = unrelated;
    expected.insert({"W.atf file", "W_0.png file"});
    // Only a readable old table names W_3.bmp for removal; without it the tool falls back to the
    // .png pattern and the .bmp stays.
    if (old != "the old table") expected.insert("W_3.bmp file");
    EXPECT_EQ(KvTestFolderNamesAndKinds(out), expected);
    // Every page the new table names exists and opens.
    EXPECT_TRUE(AtlasCheckPages(readBytes(out + "/W.atf"), out + "/W.atf", &error)) << error;
  }
}

}  // namespace
