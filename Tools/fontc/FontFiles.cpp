/*
 * Writes the engine's family and font images and reads them back through the engine's own check
 * and relocation. CImage lays each file out as one flat byte image in which every link is a 4-byte
 * offset from the image's start, stored in the slot the engine's structure keeps for that link.
 * FontWriteFamily and FontWriteFont fill such images from the plain descriptions. The check,
 * page-check and dump functions each copy the bytes into a 16-byte aligned SAlignedImage and run
 * the engine's check for the name the file is loaded by; all but the two plain checks then
 * relocate it and walk its structures. FontCheckFamilyFiles follows a family to each font beside
 * it, and each font to its glyph pages.
 */
#include "Tools/fontc/FontFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Memory/KvAlloc.h"
#include "Corvane/UI/ClFontFamilyMgr.h"
#include "Corvane/UI/KvFontFiles.h"
#include "Tools/Common/ToolFiles.h"
#include "Tools/atlasc/AtlasBuilder.h"

namespace fs = std::filesystem;

namespace {

// A file image grown record by record; every record starts on a 4-byte boundary.
class CImage {
 public:
  // Pads the image up to the next multiple of 4, then appends uiBytes zero bytes: at size 10,
  // add(8) returns 12 and leaves 20 bytes. The zero fill gives every unwritten field a 0 and ends
  // strings that are copied without their terminator.
  uint32_t add(size_t uiBytes) {
    const uint32_t uiAt = static_cast<uint32_t>((m_bytes.size() + 3) & ~size_t{3});
    m_bytes.resize(uiAt + uiBytes, 0);
    return uiAt;
  }
  // Copies value's bytes to uiAt without growing the image, so uiAt and its sizeof(T) bytes must
  // lie inside a record that add has already made.
  template <typename T>
  void put(uint32_t uiAt, T value) {
    std::memcpy(m_bytes.data() + uiAt, &value, sizeof(T));
  }
  // A table of offsets whose own offset goes to uiSlot.
  uint32_t table(uint32_t uiSlot, size_t uiCount) {
    // The table's entries start as 0. The caller stores each record's offset at uiTable + 4 *
    // index.
    const uint32_t uiTable = add(4 * uiCount);
    put<uint32_t>(uiSlot, uiTable);
    return uiTable;
  }
  // Moves the bytes out, so call it once, after the last record.
  std::vector<uint8_t> take() { return std::move(m_bytes); }

 private:
  std::vector<uint8_t> m_bytes;
};

// A 16-byte aligned copy of a file image that the engine may relocate, freed with its relocation.
struct SAlignedImage {
  // Asks for one byte more than the image, so the request is never for zero bytes. pData stays
  // null when the allocation fails, and every user tests for that before checking.
  explicit SAlignedImage(const std::vector<uint8_t>& bytes)
      : pData(static_cast<u8*>(KvAlignedAlloc(bytes.size() + 1, 16))) {
    if (pData != nullptr && !bytes.empty()) std::memcpy(pData, bytes.data(), bytes.size());
  }
  ~SAlignedImage() {
    KvAlignedFree(pRelocation);
    KvAlignedFree(pData);
  }
  // Owns both blocks, so a copy would free them twice.
  SAlignedImage(const SAlignedImage&) = delete;
  SAlignedImage& operator=(const SAlignedImage&) = delete;
  u8* pData;
  // Whatever the relocation returned. It stays null until checkAndRelocate relocates, and it stays
  // null after a refused check.
  void* pRelocation = nullptr;
};

using CheckFunction = bool (*)(const u8*, u32, const char*, u32, char*, u32);

// The name the loader loads a file by: its file name without folder and extension.
std::string loadedName(const std::string& fileName) {
  // "Fonts/Trip_0.kcf" and "Fonts\Trip_0.kcf" both give "Trip_0". Only the last dot is cut, so
  // "a.b.kcf" gives "a.b", and a name without a dot stays whole.
  const size_t uiSlash = fileName.find_last_of("/\\");
  std::string name = uiSlash == std::string::npos ? fileName : fileName.substr(uiSlash + 1);
  const size_t uiDot = name.find_last_of('.');
  return uiDot == std::string::npos ? name : name.substr(0, uiDot);
}

// Declared ahead because checkAndRelocate uses it before its definition below.
bool check(CheckFunction pfnCheck, const std::vector<uint8_t>& bytes, const std::string& fileName, u8* pImage,
           std::string* pError);

// Checks the image and relocates it as the loader does; false with the check's reason or the relocation's.
bool checkAndRelocate(CheckFunction pfnCheck, void* (*pfnRelocate)(u8*), const std::vector<uint8_t>& bytes,
                      const std::string& fileName, SAlignedImage* pImage, std::string* pError) {
  // The relocation is only run on an image that the check accepted.
  if (pImage->pData == nullptr || !check(pfnCheck, bytes, fileName, pImage->pData, pError)) return false;
  pImage->pRelocation = pfnRelocate(pImage->pData);
  if (pImage->pRelocation == nullptr) {
    *pError = fileName + ": no memory for the relocation";
    return false;
  }
  return true;
}

// The path of a file of the data root a family or font file lies in ("<root>/Fonts/<file>"): the folder above its
// own, as the loader's paths are built from the data root.
std::string belowDataRootOf(const std::string& path, const std::string& below) {
  // "out/Fonts/Trip_0.kcf" with "ImagesFonts/Trip_0_0.png" gives
  // "out/Fonts/../ImagesFonts/Trip_0_0.png", which is normalised to
  // "out/ImagesFonts/Trip_0_0.png".
  return (fs::path(ToolFolderOf(path)) / ".." / below).lexically_normal().string();
}

// Every glyph page of a relocated font, opened as the texture manager opens it, holds the glyphs that draw on it.
bool checkGlyphPages(const SFontData* pData, const std::string& fontName, const std::string& fontPath,
                     std::string* pError) {
  // Each page scans every glyph, so the work grows with pages times glyphs. A glyph becomes a
  // placement only if it has this page's index and a nonzero width and height, so a glyph that
  // draws nothing asks nothing of any page.
  for (i32 t = 0; t < pData->mp_iNumberTextures; ++t) {
    std::vector<SAtlasPlacement> placements;
    for (i32 g = 0; g < pData->mp_iNumberGlyphs; ++g) {
      const SFontGlyph* pGlyph = pData->mp_ppGlyphs[g];
      if (pGlyph->mp_iTextureIndex != t || pGlyph->mp_fWidth == 0.0f || pGlyph->mp_fHeight == 0.0f) continue;
      placements.push_back({pGlyph->mp_fU0, pGlyph->mp_fV0, pGlyph->mp_fU1, pGlyph->mp_fV1, pGlyph->mp_fWidth,
                            pGlyph->mp_fHeight});
    }
    const std::string page = belowDataRootOf(fontPath, std::string("ImagesFonts/") + pData->mp_ppTextureNames[t]);
    // The label names the page by index and the font by its loaded name, so an error reads e.g.
    // "texture 1 of the font Trip_0".
    if (!AtlasCheckPage(page, "texture " + std::to_string(t) + " of the font " + fontName, placements, pError)) {
      return false;
    }
  }
  return true;
}

bool check(CheckFunction pfnCheck, const std::vector<uint8_t>& bytes, const std::string& fileName, u8* pImage,
           std::string* pError) {
  char szError[gc_uiFONT_FILE_ERROR_SIZE];
  // The size is passed to the engine as a u32, so a larger image is refused here rather than cut
  // short.
  if (bytes.size() > 0xFFFFFFFFu) {
    *pError = fileName + ": the file is larger than 4 GiB";
    return false;
  }
  // The check is given the hash of the loaded name: "Fonts/Trip_0.kcf" gives KvStrHash("Trip_0").
  // The writer stores the hash of SFontDesc::name, so the two are equal only when the font is
  // named like its file. On refusal, pError takes the engine's message from szError.
  if (!pfnCheck(pImage, static_cast<u32>(bytes.size()), fileName.c_str(), KvStrHash(loadedName(fileName).c_str()),
                szError, sizeof(szError))) {
    *pError = szError;
    return false;
  }
  return true;
}

}  // namespace

// Layout order: the header, then the sizes table and its records, then the resolutions table. Each
// resolution is followed by its record, its fonts table and its font records.
std::vector<uint8_t> FontWriteFamily(const SFontFamilyDesc& family) {
  CImage image;
  // Adding to the empty image puts the header at offset 0, so offsetof gives each header field's
  // place in the file.
  image.add(sizeof(SFontFamilyData));
  image.put<int32_t>(offsetof(SFontFamilyData, mp_iNumberResolutions), static_cast<int32_t>(family.resolutions.size()));
  image.put<int32_t>(offsetof(SFontFamilyData, mp_iNumberSizes), static_cast<int32_t>(family.sizes.size()));
  // The name is cut to gc_iFONT_FAMILY_NAME_SIZE - 1 characters in a zeroed buffer, so it always
  // ends in a 0. The whole buffer is copied, padding included, and the hash is taken of the cut
  // name.
  char acName[gc_iFONT_FAMILY_NAME_SIZE] = {};
  std::strncpy(acName, family.name.c_str(), sizeof(acName) - 1);
  for (size_t i = 0; i < sizeof(acName); ++i) image.put<char>(static_cast<uint32_t>(offsetof(SFontFamilyData, mp_acName) + i), acName[i]);
  image.put<uint32_t>(offsetof(SFontFamilyData, mp_uiNameHash), KvStrHash(acName));
  const uint32_t uiSizes = image.table(offsetof(SFontFamilyData, mp_ppSizes), family.sizes.size());
  for (size_t i = 0; i < family.sizes.size(); ++i) {
    const uint32_t uiRecord = image.add(sizeof(SFontSize));
    // The point size goes in at the record's first byte.
    image.put<uint32_t>(uiRecord, family.sizes[i]);
    image.put<uint32_t>(static_cast<uint32_t>(uiSizes + 4 * i), uiRecord);
  }
  const uint32_t uiResolutions = image.table(offsetof(SFontFamilyData, mp_ppResolutions), family.resolutions.size());
  for (size_t r = 0; r < family.resolutions.size(); ++r) {
    const SFontResolutionDesc& resolution = family.resolutions[r];
    const uint32_t uiRecord = image.add(sizeof(SFontResolution));
    image.put<uint32_t>(static_cast<uint32_t>(uiResolutions + 4 * r), uiRecord);
    image.put<int32_t>(uiRecord + offsetof(SFontResolution, mp_iNumberFonts),
                       static_cast<int32_t>(resolution.fontNumbers.size()));
    image.put<uint32_t>(uiRecord + offsetof(SFontResolution, mp_uiHeight), resolution.uiHeight);
    // The fonts table's offset goes into the slot at the very start of the resolution record.
    const uint32_t uiFonts = image.table(uiRecord, resolution.fontNumbers.size());
    for (size_t f = 0; f < resolution.fontNumbers.size(); ++f) {
      const uint32_t uiFont = image.add(sizeof(SFontRecord));
      // The caller gives one number per size. With sizes [10, 14] and heights [720, 1080] numbered
      // as the builder does, 720 names fonts 0 and 1, and 1080 names fonts 2 and 3.
      image.put<int32_t>(uiFont + offsetof(SFontRecord, mp_iFontNumber), resolution.fontNumbers[f]);
      image.put<uint32_t>(static_cast<uint32_t>(uiFonts + 4 * f), uiFont);
    }
  }
  return image.take();
}

// Layout order: the header, the texture-name table and the names, then the glyph table. Each
// glyph's record is followed by its kerning table and its pairs.
std::vector<uint8_t> FontWriteFont(const SFontDesc& font) {
  // The sort works on a copy, so the description is untouched. std::sort is not stable, so glyphs
  // that share a code are left in no set order.
  std::vector<SFontGlyphDesc> glyphs = font.glyphs;
  std::sort(glyphs.begin(), glyphs.end(),
            [](const SFontGlyphDesc& a, const SFontGlyphDesc& b) { return a.uiCode < b.uiCode; });
  CImage image;
  image.add(sizeof(SFontData));
  image.put<int32_t>(offsetof(SFontData, mp_iNumberGlyphs), static_cast<int32_t>(glyphs.size()));
  image.put<int32_t>(offsetof(SFontData, mp_iNumberTextures), static_cast<int32_t>(font.textures.size()));
  image.put<uint32_t>(offsetof(SFontData, mp_uiNameHash), KvStrHash(font.name.c_str()));
  image.put<float>(offsetof(SFontData, mp_fLineHeight), font.fLineHeight);
  image.put<float>(offsetof(SFontData, mp_fEmptyLineHeight), font.fEmptyLineHeight);
  // The default code is stored whether or not any glyph has it; FontDumpFont reports which is the
  // case.
  image.put<uint16_t>(offsetof(SFontData, mp_usDefaultCharacter), font.usDefaultCharacter);
  const uint32_t uiNames = image.table(offsetof(SFontData, mp_ppTextureNames), font.textures.size());
  for (size_t t = 0; t < font.textures.size(); ++t) {
    // Takes the name's length plus one zeroed byte, so the untouched last byte is the terminator.
    const uint32_t uiName = image.add(font.textures[t].size() + 1);
    for (size_t c = 0; c < font.textures[t].size(); ++c) image.put<char>(static_cast<uint32_t>(uiName + c), font.textures[t][c]);
    image.put<uint32_t>(static_cast<uint32_t>(uiNames + 4 * t), uiName);
  }
  const uint32_t uiGlyphs = image.table(offsetof(SFontData, mp_ppGlyphs), glyphs.size());
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const SFontGlyphDesc& glyph = glyphs[g];
    const uint32_t uiGlyph = image.add(sizeof(SFontGlyph));
    image.put<uint32_t>(static_cast<uint32_t>(uiGlyphs + 4 * g), uiGlyph);
    image.put<uint32_t>(uiGlyph + offsetof(SFontGlyph, mp_uiCode), glyph.uiCode);
    const float afFields[] = {glyph.fAdvanceX, glyph.fAdvanceY, glyph.fWidth, glyph.fHeight, glyph.fOffsetX,
                              glyph.fOffsetY,  glyph.fU0,       glyph.fV0,    glyph.fU1,     glyph.fV1};
    // The ten floats go into consecutive 4-byte fields starting at mp_fAdvanceX, so this list must
    // follow SFontGlyph's field order.
    for (size_t i = 0; i < std::size(afFields); ++i) {
      image.put<float>(static_cast<uint32_t>(uiGlyph + offsetof(SFontGlyph, mp_fAdvanceX) + 4 * i), afFields[i]);
    }
    image.put<int32_t>(uiGlyph + offsetof(SFontGlyph, mp_iTextureIndex), glyph.iTexture);
    std::vector<SFontKerningDesc> kerning = glyph.kerning;
    std::sort(kerning.begin(), kerning.end(),
              [](const SFontKerningDesc& a, const SFontKerningDesc& b) { return a.uiPrevious < b.uiPrevious; });
    image.put<int32_t>(uiGlyph + offsetof(SFontGlyph, mp_iNumberKernings), static_cast<int32_t>(kerning.size()));
    // The kerning table's offset goes in at the glyph record's first byte. A glyph with no pairs
    // still gets an offset, to an empty table.
    const uint32_t uiKerning = image.table(uiGlyph, kerning.size());
    for (size_t k = 0; k < kerning.size(); ++k) {
      const uint32_t uiRecord = image.add(sizeof(SFontKerning));
      // Each pair holds the previous code at byte 0, x at byte 4 and y at byte 8.
      image.put<uint32_t>(uiRecord, kerning[k].uiPrevious);
      image.put<float>(uiRecord + 4, kerning[k].fX);
      image.put<float>(uiRecord + 8, kerning[k].fY);
      image.put<uint32_t>(static_cast<uint32_t>(uiKerning + 4 * k), uiRecord);
    }
  }
  return image.take();
}

// Only checks; nothing is relocated or followed.
bool FontCheckFamily(const std::vector<uint8_t>& bytes, const std::string& fileName, std::string* pError) {
  SAlignedImage image(bytes);
  return image.pData != nullptr && check(KvCheckFontFamily, bytes, fileName, image.pData, pError);
}

bool FontCheckFont(const std::vector<uint8_t>& bytes, const std::string& fileName, std::string* pError) {
  SAlignedImage image(bytes);
  return image.pData != nullptr && check(KvCheckFontFile, bytes, fileName, image.pData, pError);
}

bool FontCheckFontPages(const std::vector<uint8_t>& bytes, const std::string& path, std::string* pError) {
  SAlignedImage image(bytes);
  // Glyphs and texture names are read through image.pData once the relocation has run. Messages
  // name the font by its loaded name, e.g. "Trip_0".
  return checkAndRelocate(KvCheckFontFile, KvRelocateFontFile, bytes, path, &image, pError) &&
         checkGlyphPages(reinterpret_cast<const SFontData*>(image.pData), loadedName(path), path, pError);
}

bool FontCheckFamilyFiles(const std::vector<uint8_t>& bytes, const std::string& path, std::string* pError) {
  SAlignedImage image(bytes);
  if (!checkAndRelocate(KvCheckFontFamily, KvRelocateFontFamily, bytes, path, &image, pError)) return false;
  const SFontFamilyData* pData = reinterpret_cast<const SFontFamilyData*>(image.pData);
  // A font number named by several resolutions is read and checked only once.
  std::set<std::string> checked;
  for (i32 r = 0; r < pData->mp_iNumberResolutions; ++r) {
    const SFontResolution* pResolution = pData->mp_ppResolutions[r];
    for (i32 f = 0; f < pResolution->mp_iNumberFonts; ++f) {
      const std::string fontName =
          std::string(pData->mp_acName) + "_" + std::to_string(pResolution->mp_ppFonts[f]->mp_iFontNumber);
      if (!checked.insert(fontName).second) continue;
      // The name comes from the family name stored in the file, not from the file's own name. With
      // "out/Fonts/Trip.kff" and font 3 the path is "out/Fonts/Trip_3.kcf".
      const std::string fontPath = (fs::path(ToolFolderOf(path)) / (fontName + ".kcf")).lexically_normal().string();
      std::string font;
      if (std::string why; !ToolReadFile(fontPath, &font, &why)) {
        *pError = fontPath + ": error: the family's font " + fontName + " cannot be read (it " + why + ")";
        return false;
      }
      // Stops at the first font or page refused, with pError already set.
      if (!FontCheckFontPages(std::vector<uint8_t>(font.begin(), font.end()), fontPath, pError)) return false;
    }
  }
  return true;
}

bool FontDumpFamily(const std::vector<uint8_t>& bytes, const std::string& fileName, nlohmann::ordered_json* pOut,
                    std::string* pError) {
  SAlignedImage image(bytes);
  if (!checkAndRelocate(KvCheckFontFamily, KvRelocateFontFamily, bytes, fileName, &image, pError)) return false;
  const SFontFamilyData* pData = reinterpret_cast<const SFontFamilyData*>(image.pData);
  nlohmann::ordered_json out;
  // Yields e.g.
  // {"name":"Trip","nameHash":…,"sizes":[10,14],"resolutions":[{"height":720,"fonts":["Trip_0","Trip_1"]}]}.
  out["name"] = pData->mp_acName;
  out["nameHash"] = pData->mp_uiNameHash;
  nlohmann::ordered_json sizes = nlohmann::ordered_json::array();
  for (i32 i = 0; i < pData->mp_iNumberSizes; ++i) sizes.push_back(pData->mp_ppSizes[i]->mp_uiPointSize);
  out["sizes"] = sizes;
  nlohmann::ordered_json resolutions = nlohmann::ordered_json::array();
  for (i32 r = 0; r < pData->mp_iNumberResolutions; ++r) {
    const SFontResolution* pResolution = pData->mp_ppResolutions[r];
    nlohmann::ordered_json fonts = nlohmann::ordered_json::array();
    for (i32 f = 0; f < pResolution->mp_iNumberFonts; ++f) {
      fonts.push_back(std::string(pData->mp_acName) + "_" + std::to_string(pResolution->mp_ppFonts[f]->mp_iFontNumber));
    }
    resolutions.push_back({{"height", pResolution->mp_uiHeight}, {"fonts", fonts}});
  }
  out["resolutions"] = resolutions;
  *pOut = out;
  return true;
}

bool FontDumpFont(const std::vector<uint8_t>& bytes, const std::string& fileName, nlohmann::ordered_json* pOut,
                  std::string* pError) {
  SAlignedImage image(bytes);
  if (!checkAndRelocate(KvCheckFontFile, KvRelocateFontFile, bytes, fileName, &image, pError)) return false;
  const SFontData* pData = reinterpret_cast<const SFontData*>(image.pData);
  nlohmann::ordered_json out;
  out["nameHash"] = pData->mp_uiNameHash;
  out["lineHeight"] = pData->mp_fLineHeight;
  out["emptyLineHeight"] = pData->mp_fEmptyLineHeight;
  out["defaultCharacter"] = pData->mp_usDefaultCharacter;
  // Uses the engine's own glyph lookup on the relocated font, so false means the game finds no
  // glyph for the default code.
  out["defaultCharacterHasGlyph"] = ClFontFamilyMgr::findGlyph(pData, pData->mp_usDefaultCharacter) != nullptr;
  nlohmann::ordered_json textures = nlohmann::ordered_json::array();
  for (i32 t = 0; t < pData->mp_iNumberTextures; ++t) textures.push_back(pData->mp_ppTextureNames[t]);
  out["textures"] = textures;
  nlohmann::ordered_json glyphs = nlohmann::ordered_json::array();
  for (i32 g = 0; g < pData->mp_iNumberGlyphs; ++g) {
    const SFontGlyph* pGlyph = pData->mp_ppGlyphs[g];
    nlohmann::ordered_json glyph = {{"code", pGlyph->mp_uiCode},
                                    {"advance", {pGlyph->mp_fAdvanceX, pGlyph->mp_fAdvanceY}},
                                    {"size", {pGlyph->mp_fWidth, pGlyph->mp_fHeight}},
                                    {"offset", {pGlyph->mp_fOffsetX, pGlyph->mp_fOffsetY}},
                                    {"uv", {pGlyph->mp_fU0, pGlyph->mp_fV0, pGlyph->mp_fU1, pGlyph->mp_fV1}},
                                    {"texture", pGlyph->mp_iTextureIndex}};
    // The "kerning" key is left out for a glyph with no pairs. Each pair prints as [previous code,
    // x, y].
    if (pGlyph->mp_iNumberKernings > 0) {
      nlohmann::ordered_json kerning = nlohmann::ordered_json::array();
      for (i32 k = 0; k < pGlyph->mp_iNumberKernings; ++k) {
        const SFontKerning* pKerning = pGlyph->mp_ppKerning[k];
        kerning.push_back({pKerning->mp_uiPrevious, pKerning->mp_fX, pKerning->mp_fY});
      }
      glyph["kerning"] = kerning;
    }
    glyphs.push_back(glyph);
  }
  out["glyphs"] = glyphs;
  *pOut = out;
  return true;
}
