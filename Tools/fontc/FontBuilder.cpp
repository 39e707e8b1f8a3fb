#include "Tools/fontc/FontBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "Tools/Common/ClToolFileSet.h"
#include "Tools/Common/ToolFiles.h"
#include "Tools/Common/ToolFolders.h"
#include "Tools/Common/ToolJson.h"
#include "Tools/Common/ToolText.h"
#include "Tools/atlasc/AtlasBuilder.h"

namespace fs = std::filesystem;

namespace {

// The UI's design height: a font for screen height H is rasterised H / 216 times its point size.
constexpr double gc_dDESIGN_HEIGHT = 216.0;
// The largest number of pages a font may use; pack tries one page first and then this many.
constexpr int gc_iMAX_PAGES = 2;

// FreeType's library and face, released in any case.
class CFace {
 public:
  // The face is released before the library because it belongs to the library, and each is
  // released only if it was created, so a failure partway through open frees exactly what was
  // made.
  ~CFace() {
    if (m_face != nullptr) FT_Done_Face(m_face);
    if (m_library != nullptr) FT_Done_FreeType(m_library);
  }
  // The steps run in order: library, file bytes, face from those bytes, Unicode map. Each failure
  // sets *pError and returns, and the destructor frees whatever was already created.
  bool open(const std::string& path, std::string* pError) {
    if (FT_Init_FreeType(&m_library) != 0) {
      *pError = "FreeType cannot start";
      return false;
    }
    // FreeType reads the face from memory for its whole life: the bytes stay with it.
    std::string why;
    if (!ToolReadFile(path, &m_bytes, &why)) {
      *pError = path + ": error: cannot read the file (it " + why + ")";
      return false;
    }
    if (FT_New_Memory_Face(m_library, reinterpret_cast<const FT_Byte*>(m_bytes.data()),
                           static_cast<FT_Long>(m_bytes.size()), 0, &m_face) != 0) {
      *pError = path + ": error: not a font FreeType can read";
      return false;
    }
    // With the Unicode map selected, FT_Get_Char_Index takes code points directly.
    if (FT_Select_Charmap(m_face, FT_ENCODING_UNICODE) != 0) {
      *pError = path + ": error: the font has no Unicode character map";
      return false;
    }
    return true;
  }
  FT_Face get() const { return m_face; }

 private:
  // Holds the font file's bytes for as long as m_face reads from them; the destructor frees the
  // face before this member is destroyed.
  std::string m_bytes;
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
};

// A glyph's metrics and texture coordinates together with its coverage bitmap, which is copied
// into the atlas.
struct SRasterGlyph {
  SFontGlyphDesc desc;
  SAtlasImage bitmap;  // empty for a glyph that draws nothing
};

// Rasterises one font: glyph metrics, bitmaps and kerning at a pixel size.
bool rasterise(FT_Face face, const std::vector<uint16_t>& characters, uint32_t uiPixels,
               std::vector<SRasterGlyph>* pGlyphs, float* pfLineHeight, std::string* pError) {
  // A width of 0 asks FreeType to use the height for the width as well.
  if (FT_Set_Pixel_Sizes(face, 0, uiPixels) != 0) {
    *pError = "the font cannot be set to " + std::to_string(uiPixels) + " pixels";
    return false;
  }
  // FreeType's size metrics are in 26.6 fixed point (1/64 pixel): an ascender of 960 is 15 pixels.
  const float fAscender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
  *pfLineHeight = std::round(static_cast<float>(face->size->metrics.height) / 64.0f);
  std::vector<FT_UInt> indices;
  for (uint16_t usCode : characters) {
    const FT_UInt uiIndex = FT_Get_Char_Index(face, usCode);
    // Index 0 means the font lacks the character, and such characters are dropped; a space is kept
    // even then, so a font always gets its space advance.
    if (uiIndex == 0 && usCode != ' ') continue;
    // FT_LOAD_RENDER leaves the rendered bitmap in face->glyph, replacing the glyph loaded before
    // it.
    if (FT_Load_Glyph(face, uiIndex, FT_LOAD_RENDER) != 0) {
      *pError = "the glyph of U+" + std::to_string(usCode) + " cannot be rendered";
      return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    SRasterGlyph glyph;
    glyph.desc.uiCode = usCode;
    glyph.desc.fAdvanceX = static_cast<float>(slot->advance.x) / 64.0f;
    glyph.desc.fAdvanceY = 0.0f;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Only a non-empty 8-bit gray bitmap is copied; any other glyph keeps just its advance, with
    // zero size and offsets.
    if (bitmap.width > 0 && bitmap.rows > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      glyph.bitmap.iWidth = static_cast<int>(bitmap.width);
      glyph.bitmap.iHeight = static_cast<int>(bitmap.rows);
      glyph.bitmap.texels.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
      for (unsigned y = 0; y < bitmap.rows; ++y) {
        for (unsigned x = 0; x < bitmap.width; ++x) {
          const uint32_t a = bitmap.buffer[static_cast<ptrdiff_t>(y) * bitmap.pitch + x];
          // The coverage value goes into all four channels, giving white premultiplied by alpha: a
          // coverage of 0x80 becomes 0x80808080.
          glyph.bitmap.texels[static_cast<size_t>(y) * bitmap.width + x] = a << 24 | a << 16 | a << 8 | a;
        }
      }
      glyph.desc.fWidth = static_cast<float>(bitmap.width);
      glyph.desc.fHeight = static_cast<float>(bitmap.rows);
      glyph.desc.fOffsetX = static_cast<float>(slot->bitmap_left);
      // Offsets are measured down from the top of the line: with an ascender of 15 and a
      // bitmap_top of 11, the bitmap starts 4 pixels below the line's top.
      glyph.desc.fOffsetY = fAscender - static_cast<float>(slot->bitmap_top);
    }
    // indices[g] is glyph g's FreeType index only because *pGlyphs starts empty, as addFamily
    // passes it; the kerning loop relies on this pairing.
    indices.push_back(uiIndex);
    pGlyphs->push_back(std::move(glyph));
  }
  // Every ordered pair is asked, so the cost is quadratic in the glyph count. Each nonzero amount
  // for "p followed by g" is stored on the right-hand glyph g under the left-hand glyph's code;
  // pairs that fail or are zero are skipped.
  if (FT_HAS_KERNING(face)) {
    for (size_t g = 0; g < pGlyphs->size(); ++g) {
      for (size_t p = 0; p < pGlyphs->size(); ++p) {
        FT_Vector delta{0, 0};
        if (FT_Get_Kerning(face, indices[p], indices[g], FT_KERNING_DEFAULT, &delta) != 0) continue;
        if (delta.x == 0 && delta.y == 0) continue;
        (*pGlyphs)[g].desc.kerning.push_back(SFontKerningDesc{(*pGlyphs)[p].desc.uiCode,
                                                              static_cast<float>(delta.x) / 64.0f,
                                                              static_cast<float>(delta.y) / 64.0f});
      }
    }
  }
  return true;
}

// Packs the glyph bitmaps on at most two pages, as small a square page size as holds them.
bool pack(const std::vector<SRasterGlyph>& glyphs, const std::string& baseName, int iMaxPageSize,
          SAtlasPacked* pPacked, std::string* pError) {
  // Glyphs without texels, such as the space, are not packed, so they get no placement.
  std::vector<SAtlasImage> images;
  for (const SRasterGlyph& glyph : glyphs) {
    if (glyph.bitmap.texels.empty()) continue;
    SAtlasImage image = glyph.bitmap;
    // The name is the code point in decimal ('A' becomes "u65"), and addFamily matches placements
    // back to glyphs by it.
    image.name = "u" + std::to_string(glyph.desc.uiCode);
    images.push_back(std::move(image));
  }
  SAtlasPackOptions options;
  // Without trimming each placed rectangle is the whole FreeType bitmap, which is what the glyph's
  // size and offsets describe.
  options.bTrim = false;
  options.iPadding = 2;
  std::string lastError;
  // One page when any size holds them all (one texture a font draws in fewer batches), else two.
  for (int iPages = 1; iPages <= gc_iMAX_PAGES; ++iPages) {
    // Page sizes double from 128 up to iMaxPageSize: with a limit of 512 it tries 128, 256 and 512
    // on one page, then the same sizes again allowing two. A limit under 128 tries nothing and
    // fails.
    for (options.iPageSize = 128; options.iPageSize <= iMaxPageSize; options.iPageSize *= 2) {
      // A packing that needs more pages than this pass allows is passed over; lastError keeps the
      // last reason AtlasPack gave, for the message below.
      if (AtlasPack(images, baseName, options, pPacked, &lastError) &&
          static_cast<int>(pPacked->pages.size()) <= iPages) {
        return true;
      }
    }
  }
  *pError = "the glyphs of " + baseName + " do not fit on " + std::to_string(gc_iMAX_PAGES) + " pages of " +
            std::to_string(iMaxPageSize) + " texels" + (lastError.empty() ? "" : " (" + lastError + ")");
  return false;
}

// Font files go in the archive uncompressed and unencrypted ("plain").
void appendLine(std::string* pLines, const std::string& archivePath, const std::string& file) {
  *pLines += "file " + ToolQuoteWord(archivePath) + " " + ToolQuoteWord(file) + " plain\n";
}

}  // namespace

// Appends one 16-bit unit for each code point up to U+FFFF. On the first bad sequence it returns
// false with that sequence's first byte offset; units appended before that point stay in *pUnits.
bool FontUtf8ToUnits(const std::string& text, std::vector<uint16_t>* pUnits, size_t* puiBadByte) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. A continuation byte or a byte of 0xF8 and above gives 0 and is refused, as is a sequence
    // cut off at the end of the text.
    int iLength = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (iLength == 0 || i + static_cast<size_t>(iLength) > text.size()) {
      *puiBadByte = i;
      return false;
    }
    // The mask keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F for two bytes, 0x0F for three
    // and 0x07 for four.
    uint32_t uiCode = iLength == 1 ? c : c & (0x7Fu >> iLength);
    for (int k = 1; k < iLength; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        *puiBadByte = i;
        return false;
      }
      uiCode = uiCode << 6 | (next & 0x3Fu);
    }
    // Each length has a smallest code point, so overlong forms are refused: C0 80 decodes to 0,
    // which is below 0x80. Surrogates and values past U+10FFFF are refused too.
    const uint32_t auiMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (uiCode < auiMin[iLength] || (uiCode >= 0xD800 && uiCode < 0xE000) || uiCode > 0x10FFFF) {
      *puiBadByte = i;
      return false;
    }
    // Code points above U+FFFF are dropped without an error, since a unit holds only 16 bits.
    if (uiCode <= 0xFFFF) pUnits->push_back(static_cast<uint16_t>(uiCode));
    i += static_cast<size_t>(iLength);
  }
  return true;
}

namespace {

// Adds a family's glyph pages, fonts and family file to the set, each font and the family file checked with the
// engine's loader; the family file's path in *pKey, the archive lines appended to pManifestLines.
bool addFamily(const SFontBuildRequest& request, const std::string& outDir, ClToolFileSet* pFiles, std::string* pKey,
               std::string* pManifestLines, std::string* pError) {
  CFace face;
  if (!face.open(request.fontPath, pError)) return false;
  std::set<uint16_t> unique;
  // Printable ASCII is always included. Requested control characters, DEL and surrogates are left
  // out, and the set sorts the characters and removes duplicates.
  for (uint16_t usCode = 0x20; usCode < 0x7F; ++usCode) unique.insert(usCode);
  for (uint16_t usCode : request.characters) {
    if (usCode >= 0x20 && usCode != 0x7F && !(usCode >= 0xD800 && usCode < 0xE000)) unique.insert(usCode);
  }
  // The default character is added unconditionally; FontMakeContent only accepts one of 0x20 or
  // above.
  unique.insert(request.usDefault);
  const std::vector<uint16_t> characters(unique.begin(), unique.end());
  SFontFamilyDesc family;
  family.name = request.familyName;
  family.sizes = request.sizes;
  // Fonts are numbered across the whole family, heights outside and sizes inside: with heights
  // {720, 1080} and sizes {10, 20}, the font "<family>_2" is size 10 at height 1080.
  int32_t iNumber = 0;
  for (uint32_t uiHeight : request.heights) {
    SFontResolutionDesc resolution;
    resolution.uiHeight = uiHeight;
    for (uint32_t uiSize : request.sizes) {
      const std::string fontName = request.familyName + "_" + std::to_string(iNumber);
      // The pixel size is the point size times height / 216, rounded and at least 1: size 12 at
      // height 1080 gives 60 pixels, and size 1 at height 100 gives 0.46, which rounds to 0 and is
      // raised to 1.
      const uint32_t uiPixels =
          std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(uiSize * uiHeight / gc_dDESIGN_HEIGHT)));
      std::vector<SRasterGlyph> glyphs;
      SFontDesc font;
      font.name = fontName;
      if (!rasterise(face.get(), characters, uiPixels, &glyphs, &font.fLineHeight, pError)) {
        *pError = request.fontPath + ": error: " + fontName + ": " + *pError;
        return false;
      }
      // The default character must have a glyph, which rasterise gives it only if the font has one
      // (or it is the space).
      if (std::none_of(glyphs.begin(), glyphs.end(),
                       [&](const SRasterGlyph& glyph) { return glyph.desc.uiCode == request.usDefault; })) {
        *pError = request.fontPath + ": error: the font has no glyph for the default character U+" +
                  std::to_string(request.usDefault);
        return false;
      }
      font.fEmptyLineHeight = font.fLineHeight;
      font.usDefaultCharacter = request.usDefault;
      SAtlasPacked packed;
      if (!pack(glyphs, fontName, request.iMaxPageSize, &packed, pError)) return false;
      for (const SAtlasImage& page : packed.pages) {
        // AtlasPack names the pages "<fontName>_<i>", and the font refers to them by that name,
        // without folder or extension.
        const std::string archivePath = "ImagesFonts/" + page.name + ".png";
        const std::string file = (fs::path(outDir) / archivePath).string();
        std::vector<uint8_t> encoded;
        // The pages are only encoded, not checked; the font and family files below are read back
        // with the engine's loaders before they count.
        if (!AtlasEncodeImage(file, page, &encoded, pError) ||
            !pFiles->add(file, encoded.data(), encoded.size(), pError)) {
          return false;
        }
        appendLine(pManifestLines, archivePath, file);
        font.textures.push_back(page.name);
      }
      for (SRasterGlyph& glyph : glyphs) {
        const std::string name = "u" + std::to_string(glyph.desc.uiCode);
        // The texture coordinates are the placed rectangle divided by its page's size: x 130 and
        // width 10 on a 256-texel page give u0 = 0.5078 and u1 = 0.5469. A glyph with no placement
        // keeps its default page and zero coordinates.
        for (const SAtlasPlacedImage& placed : packed.placed) {
          if (placed.name != name) continue;
          const SAtlasImage& page = packed.pages[placed.uiPage];
          glyph.desc.iTexture = static_cast<int32_t>(placed.uiPage);
          glyph.desc.fU0 = static_cast<float>(placed.iX) / static_cast<float>(page.iWidth);
          glyph.desc.fV0 = static_cast<float>(placed.iY) / static_cast<float>(page.iHeight);
          glyph.desc.fU1 = static_cast<float>(placed.iX + placed.iWidth) / static_cast<float>(page.iWidth);
          glyph.desc.fV1 = static_cast<float>(placed.iY + placed.iHeight) / static_cast<float>(page.iHeight);
        }
        font.glyphs.push_back(glyph.desc);
      }
      const std::string archivePath = "Fonts/" + fontName + ".kcf";
      const std::string file = (fs::path(outDir) / archivePath).string();
      const std::vector<uint8_t> bytes = FontWriteFont(font);
      // The bytes are accepted only if FontCheckFont, the engine's font reader, takes them.
      if (!pFiles->addChecked(file, bytes,
                            [&](const std::vector<unsigned char>& written, std::string* pProblem) {
                              return FontCheckFont(written, file, pProblem);
                            },
                            pError)) {
        return false;
      }
      appendLine(pManifestLines, archivePath, file);
      // A resolution lists its fonts in the order of the sizes, one font per size.
      resolution.fontNumbers.push_back(iNumber++);
    }
    family.resolutions.push_back(resolution);
  }
  // The family file is this family's key in the set.
  const std::string archivePath = "Fonts/" + request.familyName + ".kff";
  *pKey = (fs::path(outDir) / archivePath).string();
  if (!pFiles->addChecked(*pKey, FontWriteFamily(family),
                          [&](const std::vector<unsigned char>& written, std::string* pProblem) {
                            return FontCheckFamily(written, *pKey, pProblem);
                          },
                          pError)) {
    return false;
  }
  appendLine(pManifestLines, archivePath, *pKey);
  return true;
}

// The old family's fonts and glyph pages in outDir that the new families replace, as FontBuilder.h says.
void addOldFamilyFiles(const std::string& outDir, const std::string& familyName, std::vector<std::string>* pFiles) {
  const std::string fontsDir = (fs::path(outDir) / "Fonts").string();
  const std::string pagesDir = (fs::path(outDir) / "ImagesFonts").string();
  const std::string familyPath = fontsDir + "/" + familyName + ".kff";
  std::string bytes;
  std::string ignored;
  nlohmann::ordered_json family;
  if (!ToolReadFile(familyPath, &bytes) ||
      !FontDumpFamily(std::vector<uint8_t>(bytes.begin(), bytes.end()), familyPath, &family, &ignored)) {
    for (const std::string& file : ToolNumberedFiles(fontsDir, {familyName + "_", ".kcf"})) pFiles->push_back(file);
    for (const std::string& file : ToolNumberedFiles(pagesDir, {familyName + "_", "_", ".png"})) {
      pFiles->push_back(file);
    }
    return;
  }
  std::set<std::string> fonts;
  for (const auto& resolution : family["resolutions"]) {
    for (const auto& font : resolution["fonts"]) fonts.insert(font.get<std::string>());
  }
  for (const std::string& fontName : fonts) {
    // Only fonts and textures with this tool's numbered names are taken, so files of other names
    // that a family lists are not replaced.
    if (!ToolIsNumberedName(fontName, {familyName + "_", ""})) continue;
    const std::string fontPath = fontsDir + "/" + fontName + ".kcf";
    pFiles->push_back(fontPath);
    nlohmann::ordered_json font;
    if (!ToolReadFile(fontPath, &bytes) ||
        !FontDumpFont(std::vector<uint8_t>(bytes.begin(), bytes.end()), fontPath, &font, &ignored)) {
      // When a listed font does not read, its pages are found by the names "<font>_<n>.png".
      for (const std::string& file : ToolNumberedFiles(pagesDir, {fontName + "_", ".png"})) pFiles->push_back(file);
      continue;
    }
    for (const auto& texture : font["textures"]) {
      if (!ToolIsNumberedName(texture.get<std::string>(), {fontName + "_", ""})) continue;
      // The file the engine would load for the texture (.bmp, .png, .tga or no extension); none
      // found gives "" and nothing is added.
      const std::string page = AtlasPageFile(pagesDir + "/" + texture.get<std::string>());
      if (!page.empty()) pFiles->push_back(page);
    }
  }
}

// Builds the families into outDir and puts them in as one set (FontBuilder.h).
bool buildFamilies(const std::vector<SFontBuildRequest>& requests, const std::string& outDir,
                   std::string* pManifestLines, std::string* pError) {
  // With no requests nothing is made: no folders, files or manifest lines.
  if (requests.empty()) return true;
  // The folders this build makes go again when it fails (those it left empty).
  std::vector<std::string> made;
  // On any early return the destructor removes the folders this build made (those left empty);
  // bKeep is set only once everything is in place.
  struct SMadeFolders {
    const std::vector<std::string>& made;
    bool bKeep = false;
    ~SMadeFolders() {
      if (!bKeep) ToolRemoveMadeFolders(made);
    }
  } madeFolders{made};
  for (const std::string& folder : {outDir, (fs::path(outDir) / "Fonts").string(),
                                    (fs::path(outDir) / "ImagesFonts").string()}) {
    // Each folder made here is recorded in made, so a failure can take it away again.
    if (!ToolMakeFolder(folder, pError, &made)) return false;
  }
  // Every family's files are made before any goes in; its new files go before the folders made for them.
  ClToolFileSet files;
  std::vector<std::string> keys(requests.size());
  std::string lines;
  for (size_t i = 0; i < requests.size(); ++i) {
    // The first family that fails stops the build before anything is put in place, so no family's
    // files are half installed.
    if (!addFamily(requests[i], outDir, &files, &keys[i], &lines, pError)) return false;
  }
  // The old families' files are listed from what is on disk and passed to putInPlace together with
  // the keys.
  const auto oldFiles = [&requests, &outDir] {
    std::vector<std::string> old;
    for (const SFontBuildRequest& request : requests) addOldFamilyFiles(outDir, request.familyName, &old);
    return old;
  };
  if (!files.putInPlace(keys, oldFiles, pError)) return false;
  *pManifestLines += lines;
  madeFolders.bKeep = true;
  return true;
}

}  // namespace

// A single family is built through the same path as several, as a set of one.
bool FontBuildFamily(const SFontBuildRequest& request, const std::string& outDir, std::string* pManifestLines,
                     std::string* pError) {
  return buildFamilies({request}, outDir, pManifestLines, pError);
}


namespace {

// Thrown while reading the description: where is the place in the JSON, such as
// "/families/0/sizes/1", and what is the problem.
struct SPlaceError {
  std::string where;
  std::string what;
};

// Requires a non-empty list of integers from 1 to uiMax, and with bAscending each must be larger
// than the one before: sizes [10, 10] fail at "/sizes/1".
std::vector<uint32_t> positiveList(const nlohmann::json& object, const char* pKey, const std::string& where,
                                   uint32_t uiMax, bool bAscending) {
  const std::string place = where + "/" + pKey;
  if (!object.contains(pKey) || !object.at(pKey).is_array() || object.at(pKey).empty()) {
    throw SPlaceError{place, "a list of whole numbers is needed"};
  }
  std::vector<uint32_t> values;
  for (size_t i = 0; i < object.at(pKey).size(); ++i) {
    const nlohmann::json& value = object.at(pKey)[i];
    if (!value.is_number_integer() || value.get<int64_t>() < 1 || value.get<int64_t>() > uiMax) {
      throw SPlaceError{place + "/" + std::to_string(i), "a whole number from 1 to " + std::to_string(uiMax)};
    }
    values.push_back(value.get<uint32_t>());
    if (bAscending && i > 0 && values[i] <= values[i - 1]) {
      throw SPlaceError{place + "/" + std::to_string(i), "the list ascends strictly"};
    }
  }
  return values;
}

// A missing key gives "" unless it is needed; a value that is present but not a string always
// throws.
std::string textOf(const nlohmann::json& object, const char* pKey, const std::string& where, bool bNeeded) {
  if (!object.contains(pKey)) {
    if (bNeeded) throw SPlaceError{where + "/" + pKey, "is needed"};
    return "";
  }
  if (!object.at(pKey).is_string()) throw SPlaceError{where + "/" + pKey, "a text in double quotes is needed"};
  return object.at(pKey).get<std::string>();
}

}  // namespace

bool FontMakeContent(const std::string& descriptionPath, const std::string& outDir, const std::string& fontsDir,
                     std::string* pManifestLines, std::string* pError) {
  std::string text;
  if (!ToolReadTextSource(descriptionPath, &text, pError)) return false;
  nlohmann::json description;
  if (!ToolJsonParse(text, descriptionPath, true, &description, pError)) return false;
  std::vector<SFontBuildRequest> requests;
  try {
    // A top-level error has an empty place, which the catch reports as "/".
    if (!description.is_object() || !description.contains("families") || !description["families"].is_array()) {
      throw SPlaceError{"", "the description is an object with a list \"families\""};
    }
    const nlohmann::json& families = description["families"];
    for (size_t f = 0; f < families.size(); ++f) {
      const std::string where = "/families/" + std::to_string(f);
      const nlohmann::json& entry = families[f];
      if (!entry.is_object()) throw SPlaceError{where, "a family is an object"};
      // Unknown fields are refused, so a misspelled field is an error rather than being silently
      // ignored.
      for (auto it = entry.begin(); it != entry.end(); ++it) {
        static const std::set<std::string> known = {"name", "font", "sizes", "resolutions", "characters", "strings", "default"};
        if (known.count(it.key()) == 0) throw SPlaceError{where + "/" + it.key(), "is not a family field"};
      }
      SFontBuildRequest request;
      request.familyName = textOf(entry, "name", where, true);
      // The name becomes part of file names ("<name>.kff", "<name>_<n>.kcf",
      // "<name>_<n>_<m>.png"), so separators, ':', dots and blanks are refused.
      if (request.familyName.empty() || request.familyName.size() >= 48 ||
          request.familyName.find_first_of("/\\:. ") != std::string::npos) {
        throw SPlaceError{where + "/name", "a name of 1 to 47 characters without '/', '\\', ':', '.' or blanks"};
      }
      const std::string font = textOf(entry, "font", where, true);
      // A relative font path is resolved against fontsDir; an absolute one is used as given.
      request.fontPath = fs::path(font).is_absolute() ? font : (fs::path(fontsDir) / font).string();
      // Sizes must ascend strictly and stay at most 400; resolution heights go up to 8192, in any
      // order.
      request.sizes = positiveList(entry, "sizes", where, 400, true);
      request.heights = positiveList(entry, "resolutions", where, 8192, false);
      size_t uiBad = 0;
      if (!FontUtf8ToUnits(textOf(entry, "characters", where, false), &request.characters, &uiBad)) {
        throw SPlaceError{where + "/characters", "not UTF-8 at byte " + std::to_string(uiBad)};
      }
      if (entry.contains("strings")) {
        if (!entry["strings"].is_array()) throw SPlaceError{where + "/strings", "a list of files is needed"};
        for (size_t s = 0; s < entry["strings"].size(); ++s) {
          const std::string place = where + "/strings/" + std::to_string(s);
          if (!entry["strings"][s].is_string()) throw SPlaceError{place, "a file name in double quotes is needed"};
          // String files are read relative to the description's folder, and every character in
          // them is added to the family's set.
          const std::string path =
              (fs::path(descriptionPath).parent_path() / entry["strings"][s].get<std::string>()).string();
          std::string strings;
          if (std::string why; !ToolReadFile(path, &strings, &why)) throw SPlaceError{place, path + " " + why};
          if (!FontUtf8ToUnits(strings, &request.characters, &uiBad)) {
            throw SPlaceError{place, path + " is not UTF-8 at byte " + std::to_string(uiBad)};
          }
        }
      }
      const std::string defaultCharacter = textOf(entry, "default", where, false);
      if (!defaultCharacter.empty()) {
        std::vector<uint16_t> units;
        // Exactly one unit of 0x20 or above is needed; a character above U+FFFF decodes to no unit
        // and is refused.
        if (!FontUtf8ToUnits(defaultCharacter, &units, &uiBad) || units.size() != 1 || units[0] < 0x20) {
          throw SPlaceError{where + "/default", "one printable character is needed"};
        }
        request.usDefault = units[0];
      }
      requests.push_back(request);
    }
  } catch (const SPlaceError& error) {
    *pError = descriptionPath + ": " + (error.where.empty() ? "/" : error.where) + ": " + error.what;
    return false;
  } catch (const nlohmann::json::exception& error) {
    *pError = descriptionPath + ": error: " + ToolJsonMessage(error);
    return false;
  }
  // The build starts only after every family was read, so a bad family anywhere in the list writes
  // nothing.
  return buildFamilies(requests, outDir, pManifestLines, pError);
}
