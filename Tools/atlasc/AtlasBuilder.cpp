/*
 * Builds, writes, checks and lists the engine's texture atlases. Images come from a folder's .png,
 * .bmp and .tga files, decoded with stb_image into 0xAARRGGBB texels, or are drawn from a JSON
 * description of patterns and layers. AtlasPack may trim each image to its opaque box, places the
 * images with stb_rect_pack on as many pages as needed, and sorts the placements; AtlasWriteTable
 * then lays out the binary table. AtlasPackFolder writes the pages and the table as one file set,
 * the table last and checked by AtlasList. The checks reuse the engine's own table check and the
 * D3DX image reader.
 */
#include "Tools/atlasc/AtlasBuilder.h"

#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_rect_pack.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <utility>

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Graphics/ClAtlasMgr.h"
#include "Platform/D3D9/D3DXImageCheck.h"
#include "Tools/Common/ClToolFileSet.h"
#include "Tools/Common/ToolFiles.h"
#include "Tools/Common/ToolFolders.h"
#include "Tools/Common/ToolText.h"

namespace fs = std::filesystem;

namespace {

std::string lowerExtension(const std::string& path) {
  // The extension keeps its dot and is lower-cased: "Hero.PNG" gives ".png", and a name without
  // one gives "".
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool isImageFile(const std::string& path) {
  const std::string extension = lowerExtension(path);
  return extension == ".png" || extension == ".bmp" || extension == ".tga";
}

void put32(std::vector<uint8_t>* pOut, uint32_t uiValue) {
  // Little-endian, low byte first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) pOut->push_back(static_cast<uint8_t>(uiValue >> (8 * i)));
}

void putFloat(std::vector<uint8_t>* pOut, float fValue) {
  uint32_t uiBits;
  // The float's bit pattern is stored, so the table holds the value exactly, in put32's byte
  // order.
  std::memcpy(&uiBits, &fValue, 4);
  put32(pOut, uiBits);
}

float floatAt(const std::vector<uint8_t>& file, size_t uiOffset) {
  float fValue;
  // memcpy reads the float whatever the offset's alignment.
  std::memcpy(&fValue, file.data() + uiOffset, 4);
  return fValue;
}

// The box of texels whose alpha is not 0 (the whole image when none is).
void opaqueBox(const SAtlasImage& image, int* pX, int* pY, int* pW, int* pH) {
  // Example: a 4x4 image with alpha only at (1,2) and (2,3) gives x 1, y 2, w 2, h 2.
  int iMinX = image.iWidth;
  int iMinY = image.iHeight;
  int iMaxX = -1;
  int iMaxY = -1;
  for (int y = 0; y < image.iHeight; ++y) {
    for (int x = 0; x < image.iWidth; ++x) {
      if ((image.texels[static_cast<size_t>(y) * image.iWidth + x] >> 24) != 0) {
        iMinX = std::min(iMinX, x);
        iMinY = std::min(iMinY, y);
        iMaxX = std::max(iMaxX, x);
        iMaxY = std::max(iMaxY, y);
      }
    }
  }
  // A fully transparent image keeps its full size, so trimming never yields an empty box.
  if (iMaxX < 0) {
    *pX = 0;
    *pY = 0;
    *pW = image.iWidth;
    *pH = image.iHeight;
    return;
  }
  *pX = iMinX;
  *pY = iMinY;
  *pW = iMaxX - iMinX + 1;
  *pH = iMaxY - iMinY + 1;
}

// --- Content descriptions ---

struct SJsonError {
  // Thrown by the description readers and caught in AtlasMakeContent; where is a path in the
  // description such as "/images/0/width".
  std::string where;
  std::string message;
};

uint32_t parseColor(const nlohmann::json& value, const std::string& where) {
  // A plain unsigned number is taken as is; a text must be "0x" followed by eight hex digits, so
  // "0x80FF0000" passes, while "0xFF" and "FF0000" are refused.
  if (value.is_number_unsigned()) return value.get<uint32_t>();
  if (!value.is_string()) throw SJsonError{where, "a colour is \"0xAARRGGBB\""};
  const std::string text = value.get<std::string>();
  char* pEnd = nullptr;
  const unsigned long ulValue = std::strtoul(text.c_str(), &pEnd, 16);
  // With base 16, strtoul accepts the "0x" itself; *pEnd at the terminator means every character
  // was taken.
  if (text.size() != 10 || text.rfind("0x", 0) != 0 || *pEnd != '\0' || ulValue > 0xFFFFFFFFul) {
    throw SJsonError{where, "\"" + text + "\" is not a colour \"0xAARRGGBB\""};
  }
  return static_cast<uint32_t>(ulValue);
}

int intField(const nlohmann::json& object, const char* pKey, const std::string& where, int iDefault, int iMin,
             int iMax) {
  if (!object.contains(pKey)) {
    // A default below the minimum makes the key required: width and height pass 0 with a minimum
    // of 1, so a missing one reads "is needed".
    if (iDefault < iMin) throw SJsonError{where + "/" + pKey, "is needed"};
    return iDefault;
  }
  const nlohmann::json& value = object.at(pKey);
  // The range is checked on the long long value before get<int>, so a value outside int's range is
  // refused rather than narrowed.
  if (!value.is_number_integer() || value.get<long long>() < iMin || value.get<long long>() > iMax) {
    throw SJsonError{where + "/" + pKey, "a whole number from " + std::to_string(iMin) + " to " + std::to_string(iMax)};
  }
  return value.get<int>();
}

std::string textField(const nlohmann::json& object, const char* pKey, const std::string& where, const char* pDefault) {
  if (!object.contains(pKey)) return pDefault;
  if (!object.at(pKey).is_string()) throw SJsonError{where + "/" + pKey, "a text in double quotes is needed"};
  return object.at(pKey).get<std::string>();
}

uint32_t lerpColor(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int iShift = 0; iShift < 32; iShift += 8) {
    const float fA = static_cast<float>((a >> iShift) & 0xFF);
    const float fB = static_cast<float>((b >> iShift) & 0xFF);
    // Each byte is blended separately and rounded: t 0.5 from 0xFF000000 to 0xFF0000FF gives
    // 0xFF000080.
    out |= static_cast<uint32_t>(std::lround(fA + (fB - fA) * t)) << iShift;
  }
  return out;
}

// Every key of an object is one the description knows: a misspelt key would otherwise be passed over in silence.
void checkKeys(const nlohmann::json& object, const std::string& where, std::initializer_list<const char*> known) {
  for (const auto& item : object.items()) {
    bool bKnown = false;
    // The message lists the keys allowed, as in "/images/0/colour: is not a key here (path, width,
    // ...)".
    for (const char* pKey : known) bKnown = bKnown || item.key() == pKey;
    if (!bKnown) {
      std::string list;
      for (const char* pKey : known) list += std::string(list.empty() ? "" : ", ") + pKey;
      throw SJsonError{where + "/" + item.key(), "is not a key here (" + list + ")"};
    }
  }
}

// The corners of a polygon, [[x, y], ...] in texels from the image's top-left; three at least.
std::vector<std::pair<float, float>> pointsField(const nlohmann::json& description, const std::string& where) {
  const std::string at = where + "/points";
  if (!description.contains("points")) throw SJsonError{at, "is needed: the polygon's corners [[x, y], ...]"};
  const nlohmann::json& list = description.at("points");
  if (!list.is_array() || list.size() < 3) throw SJsonError{at, "a list of three or more corners [x, y]"};
  std::vector<std::pair<float, float>> points;
  for (size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& point = list[i];
    if (!point.is_array() || point.size() != 2 || !point[0].is_number() || !point[1].is_number()) {
      throw SJsonError{at + "/" + std::to_string(i), "a corner is [x, y], two numbers"};
    }
    points.emplace_back(point[0].get<float>(), point[1].get<float>());
  }
  return points;
}

// Whether a texel's centre lies inside the polygon (even-odd rule).
bool insidePolygon(const std::vector<std::pair<float, float>>& points, float fX, float fY) {
  bool bInside = false;
  // A ray to the right of the point crosses edges, and each crossing flips the answer. j trails i,
  // starting at the last corner, so the closing edge counts too. A horizontal edge fails the first
  // test, so the division never divides by zero.
  for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const auto [fXi, fYi] = points[i];
    const auto [fXj, fYj] = points[j];
    if ((fYi > fY) != (fYj > fY) && fX < fXj + (fY - fYj) * (fXi - fXj) / (fYi - fYj)) bInside = !bInside;
  }
  return bInside;
}

// A premultiplied texel laid over another (source over).
uint32_t over(uint32_t uiSource, uint32_t uiDest) {
  // uiKeep is the share of the destination that the source's alpha leaves, and +127 rounds the
  // division by 255. Example: 0x80800000 over 0xFF0000FF keeps 127 and gives 0xFF80007F. The min
  // caps a sum above 255.
  const uint32_t uiKeep = 255u - (uiSource >> 24);
  uint32_t out = 0;
  for (int iShift = 0; iShift < 32; iShift += 8) {
    const uint32_t uiValue = ((uiSource >> iShift) & 0xFF) + (((uiDest >> iShift) & 0xFF) * uiKeep + 127u) / 255u;
    out |= std::min(uiValue, 255u) << iShift;
  }
  return out;
}

// A premultiplied texel tinted by a straight-alpha colour, as the premultiplied blend's shader tints.
uint32_t tinted(uint32_t uiTexel, uint32_t uiTint) {
  const uint32_t uiAlpha = uiTint >> 24;
  // Alpha is scaled by the tint's alpha. Each colour byte is scaled by the tint's colour times its
  // alpha, both over 255, hence the divisor 65025 and the rounding term 32512. Tint 0xFFFFFFFF
  // leaves a texel unchanged, and 0x80FFFFFF takes 255 to 128.
  uint32_t out = (((uiTexel >> 24) * uiAlpha + 127u) / 255u) << 24;
  for (int iShift = 0; iShift < 24; iShift += 8) {
    const uint32_t uiFactor = ((uiTint >> iShift) & 0xFF) * uiAlpha;
    out |= ((((uiTexel >> iShift) & 0xFF) * uiFactor + 32512u) / 65025u) << iShift;
  }
  return out;
}

// The images made so far in one list, by name: what a layer may lay again.
using SMadeImages = std::map<std::string, SAtlasImage>;

SAtlasImage synthesize(const nlohmann::json& description, const std::string& where, size_t uiFirstColor = 0,
                       const SMadeImages* pMade = nullptr);

// Lays an image's "layers" over it in order: each a shape of its own (the image keys without a path) or an earlier
// image of the list ("image", tinted by "tint"), with its top-left at "x", "y"; what falls outside is cut off.
void drawLayers(const nlohmann::json& description, const std::string& where, SAtlasImage* pImage,
                const SMadeImages* pMade) {
  // A missing "layers" key is an empty list, so nothing is drawn.
  const nlohmann::json layers = description.contains("layers") ? description.at("layers") : nlohmann::json::array();
  if (!layers.is_array()) throw SJsonError{where + "/layers", "a list [ ... ] is needed"};
  for (size_t i = 0; i < layers.size(); ++i) {
    const std::string at = where + "/layers/" + std::to_string(i);
    const nlohmann::json& layer = layers[i];
    if (!layer.is_object()) throw SJsonError{at, "a layer is an object"};
    SAtlasImage shape;
    uint32_t uiTint = 0xFFFFFFFFu;
    if (layer.contains("image")) {
      checkKeys(layer, at, {"image", "x", "y", "tint"});
      const std::string name = textField(layer, "image", at, "");
      // pMade is null when a shape layer or a sequence frame is drawn, so an "image" layer there
      // is refused.
      const auto it = pMade != nullptr ? pMade->find(name) : SMadeImages::const_iterator{};
      if (pMade == nullptr || it == pMade->end()) {
        throw SJsonError{at + "/image", "\"" + name + "\" is not an image made earlier in this list"};
      }
      shape = it->second;
      if (layer.contains("tint")) uiTint = parseColor(layer.at("tint"), at + "/tint");
    } else {
      // "layers" is not among a shape's keys, so a shape layer cannot carry layers of its own.
      checkKeys(layer, at, {"x", "y", "width", "height", "pattern", "colors", "cell", "thickness", "direction", "points"});
      shape = synthesize(layer, at);
    }
    const int iLeft = intField(layer, "x", at, 0, -4096, 4096);
    const int iTop = intField(layer, "y", at, 0, -4096, 4096);
    // Offsets may be negative: the loops start at the first texel that lands inside the image and
    // stop at its right and bottom edges. x -3 on a 10-wide shape skips its first three columns.
    for (int y = std::max(0, -iTop); y < shape.iHeight && iTop + y < pImage->iHeight; ++y) {
      for (int x = std::max(0, -iLeft); x < shape.iWidth && iLeft + x < pImage->iWidth; ++x) {
        uint32_t& texel = pImage->texels[static_cast<size_t>(iTop + y) * pImage->iWidth + (iLeft + x)];
        // Tint first, then source over the texel already there, so later layers cover earlier
        // ones.
        texel = over(tinted(shape.texels[static_cast<size_t>(y) * shape.iWidth + x], uiTint), texel);
      }
    }
  }
}

// An image of a description; its colour list starts at entry uiFirstColor (the frame number of a sequence).
SAtlasImage synthesize(const nlohmann::json& description, const std::string& where, size_t uiFirstColor,
                       const SMadeImages* pMade) {
  // Width and height are required, from 1 to 4096; the pattern defaults to solid and the colours
  // to one opaque white. Every pattern sets each texel, and the layers are then drawn over them.
  if (!description.is_object()) throw SJsonError{where, "an image is an object"};
  SAtlasImage image;
  image.iWidth = intField(description, "width", where, 0, 1, 4096);
  image.iHeight = intField(description, "height", where, 0, 1, 4096);
  const std::string pattern = textField(description, "pattern", where, "solid");
  std::vector<uint32_t> colors;
  if (description.contains("colors")) {
    const nlohmann::json& list = description.at("colors");
    if (!list.is_array() || list.empty()) throw SJsonError{where + "/colors", "a list of one or more colours"};
    for (size_t i = 0; i < list.size(); ++i) colors.push_back(parseColor(list[i], where + "/colors/" + std::to_string(i)));
  } else {
    colors.push_back(0xFFFFFFFFu);
  }
  // Colours wrap: with three colours and uiFirstColor 1, entries 0, 1, 2 and 3 give colours 1, 2,
  // 0 and 1, so frame k of a sequence shifts the pattern by k.
  auto color = [&](size_t i) { return colors[(i + uiFirstColor) % colors.size()]; };
  const int w = image.iWidth;
  const int h = image.iHeight;
  image.texels.assign(static_cast<size_t>(w) * h, 0);
  // The corners are read once, before the loop; other patterns never look at "points".
  const std::vector<std::pair<float, float>> corners =
      pattern == "polygon" ? pointsField(description, where) : std::vector<std::pair<float, float>>{};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t& texel = image.texels[static_cast<size_t>(y) * w + x];
      if (pattern == "solid") {
        texel = color(0);
      } else if (pattern == "rows") {
        texel = color(static_cast<size_t>(y));
      } else if (pattern == "columns") {
        texel = color(static_cast<size_t>(x));
      } else if (pattern == "checker") {
        const int iCell = intField(description, "cell", where, 1, 1, 4096);
        // With cell 2, texel (3,1) lies in cell (1,0), whose sum 1 picks colour 1.
        texel = color(static_cast<size_t>((x / iCell + y / iCell) % 2));
      } else if (pattern == "gradient") {
        const bool bVertical = textField(description, "direction", where, "horizontal") == "vertical";
        const int iSteps = bVertical ? h : w;
        // t runs from 0 at the first column or row to 1 at the last, and is 0 for a one-texel run.
        // With a single colour, color(1) wraps to colour 0 and the gradient is flat.
        const float t = iSteps > 1 ? static_cast<float>(bVertical ? y : x) / static_cast<float>(iSteps - 1) : 0.0f;
        texel = lerpColor(color(0), color(1), t);
      } else if (pattern == "disc") {
        const float fDx = static_cast<float>(x) + 0.5f - static_cast<float>(w) * 0.5f;
        const float fDy = static_cast<float>(y) + 0.5f - static_cast<float>(h) * 0.5f;
        // Each texel's centre is measured from the image's centre against half the shorter side,
        // so a 10x6 image gets a disc of radius 3 centred at (5,3).
        const float fRadius = static_cast<float>(std::min(w, h)) * 0.5f;
        texel = fDx * fDx + fDy * fDy <= fRadius * fRadius ? color(0) : 0u;
      } else if (pattern == "ellipse") {
        // The disc stretched to fill the whole rectangle (a drop shadow: wide and flat).
        const float fDx = (static_cast<float>(x) + 0.5f) / static_cast<float>(w) * 2.0f - 1.0f;
        const float fDy = (static_cast<float>(y) + 0.5f) / static_cast<float>(h) * 2.0f - 1.0f;
        texel = fDx * fDx + fDy * fDy <= 1.0f ? color(0) : 0u;
      } else if (pattern == "border") {
        const int iThickness = intField(description, "thickness", where, 1, 1, 4096);
        // Thickness 2 on 8x8 paints rows and columns 0, 1, 6 and 7 with colour 0 and the inside
        // with colour 1, which is colour 0 again when only one colour is given.
        const bool bEdge = x < iThickness || y < iThickness || x >= w - iThickness || y >= h - iThickness;
        texel = bEdge ? color(0) : color(1);
      } else if (pattern == "polygon") {
        // Corners are in texels from the top-left corner, and the test uses each texel's centre.
        texel = insidePolygon(corners, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) ? color(0) : 0u;
      } else {
        // Width and height are at least 1, so the loop always reaches this branch and an unknown
        // pattern is always refused.
        throw SJsonError{where + "/pattern", "\"" + pattern + "\" is not one of solid, rows, columns, checker, gradient, "
                                             "disc, ellipse, border, polygon"};
      }
    }
  }
  // pMade is passed on, so an image's layers may lay images made before it in the same list.
  drawLayers(description, where, &image, pMade);
  return image;
}

std::string flagsOf(const nlohmann::json& description, const std::string& where) {
  std::string flags = textField(description, "flags", where, "plain");
  // Only these four texts are accepted, compared whole, so "encrypt compress" is refused.
  for (const char* pAllowed : {"plain", "compress", "encrypt", "compress encrypt"}) {
    if (flags == pAllowed) return flags;
  }
  throw SJsonError{where + "/flags", "\"" + flags + "\" is not plain, compress, encrypt or \"compress encrypt\""};
}

std::string pathField(const nlohmann::json& description, const char* pKey, const std::string& where) {
  if (!description.contains(pKey) || !description.at(pKey).is_string() || description.at(pKey).get<std::string>().empty()) {
    throw SJsonError{where + "/" + pKey, "a non-empty text is needed"};
  }
  const std::string path = description.at(pKey).get<std::string>();
  // Refused: any "..", even inside a name like "a..b", a leading "/", and any backslash.
  if (path.find("..") != std::string::npos || path[0] == '/' || path.find('\\') != std::string::npos) {
    throw SJsonError{where + "/" + pKey, "\"" + path + "\" must stay below the output folder and use \"/\""};
  }
  return path;
}

// A list member: absent is empty, anything but a list is refused.
nlohmann::json listField(const nlohmann::json& object, const char* pKey, const std::string& where) {
  if (!object.contains(pKey)) return nlohmann::json::array();
  if (!object.at(pKey).is_array()) throw SJsonError{where + "/" + pKey, "a list [ ... ] is needed"};
  return object.at(pKey);
}

}  // namespace

bool AtlasReadImage(const std::string& path, SAtlasImage* pImage, std::string* pError) {
  std::string read;
  std::string why;
  if (!ToolReadFile(path, &read, &why)) {
    *pError = path + ": error: cannot read the file (it " + why + ")";
    return false;
  }
  const std::vector<uint8_t> bytes(read.begin(), read.end());
  if (bytes.empty()) {
    *pError = path + ": error: not an image this tool reads (empty)";
    return false;
  }
  // The engine's check first: a header that claims more texels than the file holds would make the decoder
  // allocate what it claims.
  if (!D3DXImageHeaderPlausible(bytes.data(), bytes.size(), D3DXImageFileFormatOf(bytes.data(), bytes.size()))) {
    *pError = path + ": error: not an image the engine reads (its header claims a size of 0 or over 8192 texels, a "
                     "depth or coding it does not know, or more texels than the file holds)";
    return false;
  }
  int iWidth = 0;
  int iHeight = 0;
  int iComponents = 0;
  // stb takes the size as an int, so a larger buffer is not handed over and counts as a failed
  // decode; the last argument asks for four components, RGBA, whatever the file holds.
  stbi_uc* pPixels = bytes.size() > static_cast<size_t>(INT32_MAX)
                         ? nullptr
                         : stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &iWidth, &iHeight,
                                                 &iComponents, 4);
  if (pPixels == nullptr || iWidth <= 0 || iHeight <= 0) {
    // A decode that returns texels without a size is refused as well.
    const char* pReason = pPixels != nullptr ? "no texels" : stbi_failure_reason();
    stbi_image_free(pPixels);
    *pError = path + ": error: not an image this tool reads (" + (pReason != nullptr ? pReason : "no reason given") + ")";
    return false;
  }
  // The image's name is the file's stem, so "sprites/Hero.png" gives "Hero", the name later hashed
  // for the table.
  pImage->name = fs::path(path).stem().string();
  pImage->iWidth = iWidth;
  pImage->iHeight = iHeight;
  pImage->texels.resize(static_cast<size_t>(iWidth) * iHeight);
  for (size_t i = 0; i < pImage->texels.size(); ++i) {
    const stbi_uc* p = pPixels + i * 4;
    // stb gives the bytes R, G, B, A; they become one 0xAARRGGBB word.
    pImage->texels[i] = (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[0]) << 16) |
                        (static_cast<uint32_t>(p[1]) << 8) | p[2];
  }
  stbi_image_free(pPixels);
  return true;
}

bool AtlasEncodeImage(const std::string& path, const SAtlasImage& image, std::vector<uint8_t>* pEncoded,
                      std::string* pError) {
  std::vector<uint8_t> rgba(image.texels.size() * 4);
  for (size_t i = 0; i < image.texels.size(); ++i) {
    const uint32_t t = image.texels[i];
    rgba[i * 4 + 0] = static_cast<uint8_t>(t >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(t >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(t);
    rgba[i * 4 + 3] = static_cast<uint8_t>(t >> 24);
  }
  pEncoded->clear();
  // The stb writers hand over their output in pieces; append grows *pEncoded with each piece.
  const auto append = [](void* pContext, void* pData, int iSize) {
    auto* pBytes = static_cast<std::vector<uint8_t>*>(pContext);
    pBytes->insert(pBytes->end(), static_cast<uint8_t*>(pData), static_cast<uint8_t*>(pData) + iSize);
  };
  const std::string extension = lowerExtension(path);
  int iOk = 0;
  if (extension == ".png") {
    iOk = stbi_write_png_to_func(append, pEncoded, image.iWidth, image.iHeight, 4, rgba.data(), image.iWidth * 4);
  } else if (extension == ".bmp") {
    iOk = stbi_write_bmp_to_func(append, pEncoded, image.iWidth, image.iHeight, 4, rgba.data());
  } else if (extension == ".tga") {
    iOk = stbi_write_tga_to_func(append, pEncoded, image.iWidth, image.iHeight, 4, rgba.data());
  } else {
    *pError = path + ": error: the extension is not .png, .bmp or .tga";
    return false;
  }
  if (iOk == 0) {
    *pError = path + ": error: cannot encode the image";
    return false;
  }
  return true;
}

bool AtlasWriteImage(const std::string& path, const SAtlasImage& image, std::string* pError) {
  const std::string folder = fs::path(path).parent_path().string();
  // Missing parent folders are made first, and the path's extension picks the format.
  if (!folder.empty() && !ToolMakeFolder(folder, pError)) return false;
  // Encoded in memory, then written as every tool output is.
  std::vector<uint8_t> encoded;
  if (!AtlasEncodeImage(path, image, &encoded, pError)) return false;
  // Goes out through ToolWriteFile, so a failed write leaves an old file of that name as it was.
  if (std::string why; !ToolWriteFile(path, encoded.data(), encoded.size(), &why)) {
    *pError = path + ": error: " + why;
    return false;
  }
  return true;
}

bool AtlasFolderImages(const std::string& folder, std::vector<std::string>* pPaths, std::string* pError) {
  std::vector<SToolFolderFile> files;
  // Not below the folder: subfolders are passed over, and only the three extensions, in any case,
  // are kept, in the walk's sorted order.
  if (!ToolListFolder(folder, false, &files, pError)) return false;
  pPaths->clear();
  for (const SToolFolderFile& file : files) {
    if (isImageFile(file.path)) pPaths->push_back(file.path);
  }
  return true;
}

bool AtlasReadFolder(const std::string& folder, std::vector<SAtlasImage>* pImages, std::string* pError) {
  std::vector<std::string> paths;
  if (!AtlasFolderImages(folder, &paths, pError)) return false;
  pImages->clear();
  for (const std::string& path : paths) {
    SAtlasImage image;
    // The first image that cannot be read fails the whole folder, and *pImages then holds only
    // those read before it.
    if (!AtlasReadImage(path, &image, pError)) return false;
    pImages->push_back(std::move(image));
  }
  return true;
}

// Places images in rounds, one page per round. Each round offers every pending image to
// stb_rect_pack on a fresh square of iPageSize, keeps what was placed, and carries the rest on to
// the next round. A page is only as large as its placed rectangles reach.
bool AtlasPack(const std::vector<SAtlasImage>& images, const std::string& baseName, const SAtlasPackOptions& options,
               SAtlasPacked* pPacked, std::string* pError) {
  *pPacked = SAtlasPacked{};
  // The table finds images by hash alone, so two names with one hash, or one name given twice, are
  // refused before anything is packed.
  std::map<uint32_t, std::string> hashes;
  struct SPending {
    size_t uiImage;
    int iTrimX, iTrimY, iTrimW, iTrimH;
  };
  std::vector<SPending> pending;
  for (size_t i = 0; i < images.size(); ++i) {
    const SAtlasImage& image = images[i];
    const uint32_t uiHash = KvStrHash(image.name.c_str());
    auto [it, bNew] = hashes.emplace(uiHash, image.name);
    if (!bNew) {
      *pError = "images \"" + it->second + "\" and \"" + image.name + "\" have the same name hash";
      return false;
    }
    SPending item{i, 0, 0, image.iWidth, image.iHeight};
    if (options.bTrim) opaqueBox(image, &item.iTrimX, &item.iTrimY, &item.iTrimW, &item.iTrimH);
    // An image too large for an empty page could never be placed, so it is refused here rather
    // than left pending forever.
    if (item.iTrimW + options.iPadding > options.iPageSize || item.iTrimH + options.iPadding > options.iPageSize) {
      *pError = "image \"" + image.name + "\" (" + std::to_string(item.iTrimW) + " x " + std::to_string(item.iTrimH) +
                ") does not fit a page of " + std::to_string(options.iPageSize);
      return false;
    }
    pending.push_back(item);
  }
  // One node per column of the page, as stbrp_init_target is given them; the same nodes are reused
  // for every round.
  std::vector<stbrp_node> nodes(static_cast<size_t>(options.iPageSize));
  while (!pending.empty()) {
    stbrp_context context;
    stbrp_init_target(&context, options.iPageSize, options.iPageSize, nodes.data(), options.iPageSize);
    std::vector<stbrp_rect> rects(pending.size());
    for (size_t i = 0; i < pending.size(); ++i) {
      rects[i] = stbrp_rect{};
      // id maps each rectangle back to its entry in pending.
      rects[i].id = static_cast<int>(i);
      rects[i].w = pending[i].iTrimW + options.iPadding;
      rects[i].h = pending[i].iTrimH + options.iPadding;
    }
    stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()));
    const uint32_t uiPage = static_cast<uint32_t>(pPacked->pages.size());
    SAtlasImage page;
    page.name = baseName + "_" + std::to_string(uiPage);
    std::vector<SPending> left;
    for (const stbrp_rect& rect : rects) {
      const SPending& item = pending[static_cast<size_t>(rect.id)];
      if (!rect.was_packed) {
        left.push_back(item);
        continue;
      }
      const SAtlasImage& image = images[item.uiImage];
      SAtlasPlacedImage placed;
      placed.name = image.name;
      placed.uiHash = KvStrHash(image.name.c_str());
      placed.uiPage = uiPage;
      // Padding is added once per rectangle, half of it before the image: with padding 2, a 30x20
      // image takes 32x22 and starts at +1, +1.
      placed.iX = rect.x + options.iPadding / 2;
      placed.iY = rect.y + options.iPadding / 2;
      placed.iWidth = item.iTrimW;
      placed.iHeight = item.iTrimH;
      placed.iFrameWidth = image.iWidth;
      placed.iFrameHeight = image.iHeight;
      // Frame size and anchor keep the untrimmed image: the anchor is the trimmed box's top-left
      // within it.
      placed.iAnchorX = item.iTrimX;
      placed.iAnchorY = item.iTrimY;
      // The page grows to the furthest right and bottom edge of anything placed, padding included.
      page.iWidth = std::max(page.iWidth, rect.x + rect.w);
      page.iHeight = std::max(page.iHeight, rect.y + rect.h);
      pPacked->placed.push_back(placed);
    }
    page.texels.assign(static_cast<size_t>(page.iWidth) * page.iHeight, 0);
    // Every placement so far is scanned, but only this page's are copied. Names are distinct
    // because their hashes are, so the name lookup finds the one source image.
    for (const SAtlasPlacedImage& placed : pPacked->placed) {
      if (placed.uiPage != uiPage) continue;
      const SAtlasImage* pImage = nullptr;
      for (const SAtlasImage& image : images) {
        if (image.name == placed.name) pImage = &image;
      }
      for (int y = 0; y < placed.iHeight; ++y) {
        // Four bytes a texel: each memcpy copies one row of the trimmed box, starting at its
        // anchor in the source.
        std::memcpy(&page.texels[static_cast<size_t>(placed.iY + y) * page.iWidth + placed.iX],
                    &pImage->texels[static_cast<size_t>(placed.iAnchorY + y) * pImage->iWidth + placed.iAnchorX],
                    static_cast<size_t>(placed.iWidth) * 4);
      }
    }
    pPacked->pages.push_back(std::move(page));
    // A round that placed nothing would repeat exactly, so the loop stops with an error.
    if (left.size() == pending.size()) {
      *pError = "the packer placed nothing on page " + std::to_string(uiPage);
      return false;
    }
    pending = std::move(left);
  }
  // The table's order: descending signed name hashes.
  std::sort(pPacked->placed.begin(), pPacked->placed.end(), [](const SAtlasPlacedImage& a, const SAtlasPlacedImage& b) {
    // Compared as signed 32-bit numbers, so 0x80000000 sorts after 0x7FFFFFFF, not before it.
    return static_cast<int32_t>(a.uiHash) > static_cast<int32_t>(b.uiHash);
  });
  return true;
}

// Writes the header words, the base name and its terminating zero, zeros up to a multiple of 4,
// the table of record offsets, and then one record per placement. Each record written here is
// twelve 4-byte words.
std::vector<uint8_t> AtlasWriteTable(const SAtlasPacked& packed, const std::string& baseName) {
  std::vector<uint8_t> file;
  const size_t uiNameEnd = gc_uiATLAS_HEADER_SIZE + baseName.size() + 1;
  // Rounded up to a multiple of 4: a name ending at byte 37 puts the table at 40, and one ending
  // at 40 puts it at 40.
  const uint32_t uiTable = static_cast<uint32_t>((uiNameEnd + 3) & ~size_t{3});
  const uint32_t uiCount = static_cast<uint32_t>(packed.placed.size());
  const uint32_t uiRecords = uiTable + 4 * uiCount;
  // The header words in order: the offset table's position, three zeros, the entry count, a zero,
  // and the page count.
  for (uint32_t uiWord : {uiTable, 0u, 0u, 0u, uiCount, 0u, static_cast<uint32_t>(packed.pages.size())}) {
    put32(&file, uiWord);
  }
  file.insert(file.end(), baseName.begin(), baseName.end());
  // resize fills up to the table with zeros, the name's terminating zero among them.
  file.resize(uiTable, 0);
  // Records follow the offset table back to back, record i at uiRecords plus i records.
  for (uint32_t i = 0; i < uiCount; ++i) put32(&file, uiRecords + i * gc_uiATLAS_RECORD_SIZE);
  for (const SAtlasPlacedImage& placed : packed.placed) {
    const SAtlasImage& page = packed.pages[placed.uiPage];
    const float fW = static_cast<float>(page.iWidth);
    const float fH = static_cast<float>(page.iHeight);
    put32(&file, placed.uiHash);
    put32(&file, placed.uiPage);
    // UVs are fractions of the page's actual size, measured from its top-left: x 64 on a 256-wide
    // page gives 0.25.
    putFloat(&file, static_cast<float>(placed.iX) / fW);
    putFloat(&file, static_cast<float>(placed.iY) / fH);
    putFloat(&file, static_cast<float>(placed.iX + placed.iWidth) / fW);
    putFloat(&file, static_cast<float>(placed.iY + placed.iHeight) / fH);
    // Size, frame and anchor stay in texels, stored as floats.
    putFloat(&file, static_cast<float>(placed.iWidth));
    putFloat(&file, static_cast<float>(placed.iHeight));
    putFloat(&file, static_cast<float>(placed.iFrameWidth));
    putFloat(&file, static_cast<float>(placed.iFrameHeight));
    putFloat(&file, static_cast<float>(placed.iAnchorX));
    putFloat(&file, static_cast<float>(placed.iAnchorY));
  }
  return file;
}

namespace {

// The texture manager's probing order for a name without extension.
constexpr const char* gc_apPAGE_EXTENSIONS[] = {".bmp", ".png", ".tga", ""};

// The file the engine loads for a page, or "" with the first thing of its names that is no file it can open (and
// what it is) when there is one.
std::string findPage(const std::string& name, std::string* pRefused, std::string* pWhy) {
  // The first name that exists and passes ToolWhyNotTaken wins; names that do not exist are
  // skipped silently. Only the first name that exists but is refused is kept for the message. For
  // "out/ui_0", with a pipe at "out/ui_0.bmp" and a good "out/ui_0.png", the .png is returned.
  for (const char* pExtension : gc_apPAGE_EXTENSIONS) {
    const std::string path = name + pExtension;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    const std::string why = ToolWhyNotTaken(path);
    if (why.empty()) return path;
    if (pRefused->empty()) {
      *pRefused = path;
      *pWhy = why;
    }
  }
  return "";
}

// A folder's path joined with a name below it, without a leading "./".
std::string pathBelow(const std::string& folder, const std::string& name) {
  // lexically_normal drops "./" and doubled slashes: (".", "ui_0") gives "ui_0".
  return (fs::path(folder) / name).lexically_normal().string();
}

// A table aligned as the engine reads it (the archive reader hands images over 16-byte aligned); its header, base
// name and records are read once AtlasCheck accepted it.
struct STableView {
  // (size+3)/4 words hold the file, and four more words of zeros follow, so reads just past its
  // end stay inside the copy.
  explicit STableView(const std::vector<uint8_t>& file)
      : aligned((file.size() + 3) / 4 + 4, 0) {
    // An empty file copies nothing, so memcpy never gets an empty vector's data.
    if (!file.empty()) std::memcpy(aligned.data(), file.data(), file.size());
  }
  const u8* data() const { return reinterpret_cast<const u8*>(aligned.data()); }
  const SAtlasFileHeader& header() const { return *reinterpret_cast<const SAtlasFileHeader*>(data()); }
  std::string baseName() const { return reinterpret_cast<const char*>(data() + gc_uiATLAS_HEADER_SIZE); }
  // Reads the i-th offset from the offset table, then the record at that offset, both copied out
  // by memcpy.
  SAtlasTexInfo record(i32 i) const {
    uint32_t uiOffset;
    std::memcpy(&uiOffset, data() + header().mp_uiEntryTableOffset + 4u * static_cast<uint32_t>(i), 4);
    SAtlasTexInfo info;
    std::memcpy(&info, data() + uiOffset, sizeof(info));
    return info;
  }
  std::vector<uint32_t> aligned;
};

// The old atlas's pages in outDir that a new table for baseName replaces, as AtlasPackFolder says.
std::vector<std::string> oldPages(const std::string& outDir, const std::string& baseName) {
  std::string bytes;
  // When the table now in outDir reads and passes the engine's check, its own page count decides
  // which pages are old, each found by the engine's probing. A table of another base name yields
  // no pages. Otherwise, every regular file named <base>_<n>.png is taken.
  if (ToolReadFile(outDir + "/" + baseName + ".atf", &bytes)) {
    const std::vector<uint8_t> file(bytes.begin(), bytes.end());
    std::string ignored;
    // An empty name list runs only the engine's checks.
    if (AtlasCheck(file, {}, &ignored)) {
      const STableView table(file);
      std::vector<std::string> pages;
      for (i32 i = 0; table.baseName() == baseName && i < table.header().mp_iNumTextures; ++i) {
        std::string refused;
        const std::string page = findPage(outDir + "/" + baseName + "_" + std::to_string(i), &refused, &ignored);
        if (!page.empty()) pages.push_back(page);
      }
      return pages;
    }
  }
  return ToolNumberedFiles(outDir, {baseName + "_", ".png"});
}

}  // namespace

std::string AtlasPageFile(const std::string& name) {
  std::string refused;
  std::string why;
  return findPage(name, &refused, &why);
}

bool AtlasCheckPage(const std::string& name, const std::string& what, const std::vector<SAtlasPlacement>& placements,
                    std::string* pError) {
  std::string refused;
  std::string why;
  // The page's size comes from the D3DX header read, and every placement's right and bottom edges
  // must fit within it.
  const std::string path = findPage(name, &refused, &why);
  if (path.empty()) {
    *pError = refused.empty() ? name + ": error: " + what + ": no image of that name (.bmp, .png, .tga or none)"
                              : refused + ": error: " + what + " cannot be read (it " + why + ")";
    return false;
  }
  std::string bytes;
  if (!ToolReadFile(path, &bytes, &why)) {
    *pError = path + ": error: " + what + " cannot be read (it " + why + ")";
    return false;
  }
  // A read is bounded below 4 GiB: the size fits.
  D3DXIMAGE_INFO info{};
  if (FAILED(D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<UINT>(bytes.size()), &info))) {
    *pError = path + ": error: " + what + " is not an image the engine reads (" + D3DXGetLastImageProblem() + ")";
    return false;
  }
  // What the table places on the page, in texels; a float's rounding is not taken for a texel more.
  constexpr double dSLACK = 0.01;
  const double dWidth = info.Width;
  const double dHeight = info.Height;
  double dRight = 0.0;
  double dBottom = 0.0;
  for (const SAtlasPlacement& placement : placements) {
    // Both ways of reaching the edge are measured, from U0 plus the width and from U1, so a width
    // that disagrees with the UVs still has to fit.
    dRight = std::max({dRight, placement.fU0 * dWidth + placement.fWidth, placement.fU1 * dWidth});
    dBottom = std::max({dBottom, placement.fV0 * dHeight + placement.fHeight, placement.fV1 * dHeight});
  }
  if (dRight > dWidth + dSLACK || dBottom > dHeight + dSLACK) {
    *pError = path + ": error: " + what + " is " + std::to_string(info.Width) + " x " + std::to_string(info.Height) +
              " texels, too small for what the table places on it (up to " +
              std::to_string(static_cast<long long>(std::ceil(dRight - dSLACK))) + " x " +
              std::to_string(static_cast<long long>(std::ceil(dBottom - dSLACK))) + ")";
    return false;
  }
  return true;
}

bool AtlasCheckPages(const std::vector<uint8_t>& file, const std::string& tablePath, std::string* pError) {
  // Expects a table that AtlasCheck accepted: page indices and offsets are used as read. Each page
  // is looked for beside the table as <base>_<i>, with any of the probed extensions.
  const STableView table(file);
  std::vector<std::vector<SAtlasPlacement>> placed(static_cast<size_t>(table.header().mp_iNumTextures));
  for (i32 i = 0; i < table.header().mp_iNumEntries; ++i) {
    const SAtlasTexInfo record = table.record(i);
    placed[record.mp_uiTextureIndex].push_back(
        {record.mp_fU0, record.mp_fV0, record.mp_fU1, record.mp_fV1, record.mp_fWidth, record.mp_fHeight});
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    const std::string name = pathBelow(ToolFolderOf(tablePath), table.baseName() + "_" + std::to_string(i));
    if (!AtlasCheckPage(name, "page " + std::to_string(i) + " of the atlas", placed[i], pError)) return false;
  }
  return true;
}

bool AtlasPackFolder(const std::string& folder, const std::string& outDir, const std::string& baseName,
                     const SAtlasPackOptions& options, std::vector<std::string>* pWritten, std::string* pError) {
  std::vector<SAtlasImage> images;
  if (!AtlasReadFolder(folder, &images, pError)) return false;
  SAtlasPacked packed;
  if (!AtlasPack(images, baseName, options, &packed, pError)) {
    *pError = folder + ": error: " + *pError;
    return false;
  }
  if (!ToolMakeFolder(outDir, pError)) return false;
  const std::vector<uint8_t> table = AtlasWriteTable(packed, baseName);
  const std::string tablePath = outDir + "/" + baseName + ".atf";
  std::vector<std::string> names;
  // The source images' names, each of which the table must hold when it is checked.
  for (const SAtlasImage& image : images) names.push_back(image.name);
  // The pages and the table go in as one set, the table last: a page is never beside another version's table.
  ClToolFileSet files;
  pWritten->clear();
  for (const SAtlasImage& page : packed.pages) {
    const std::string path = outDir + "/" + page.name + ".png";
    std::vector<uint8_t> encoded;
    if (!AtlasEncodeImage(path, page, &encoded, pError) || !files.add(path, encoded.data(), encoded.size(), pError)) {
      return false;
    }
    pWritten->push_back(path);
  }
  // The table's check is the engine's checks plus every source image's name; the listing text it
  // makes is not used.
  const auto loads = [&names](const std::vector<unsigned char>& bytes, std::string* pProblem) {
    std::string text;
    return AtlasList(bytes, names, &text, pProblem);
  };
  if (!files.addChecked(tablePath, table, loads, pError) ||
      !files.putInPlace({tablePath}, [&outDir, &baseName] { return oldPages(outDir, baseName); }, pError)) {
    return false;
  }
  // The table comes last in *pWritten, after the pages; AtlasMakeContent tells it apart by its
  // .atf extension.
  pWritten->push_back(tablePath);
  return true;
}

namespace {

// The engine's checks, then every named image among the entries.
bool checkTable(const u8* pData, u32 uiSize, const std::vector<std::string>& names, std::string* pError) {
  char szReason[256] = "";
  if (!ClAtlasMgr::checkAtlasImage(pData, uiSize, szReason, sizeof(szReason))) {
    *pError = szReason;
    return false;
  }
  const SAtlasFileHeader& header = *reinterpret_cast<const SAtlasFileHeader*>(pData);
  // Every entry's hash, read through the offset table that the engine's check accepted.
  std::set<uint32_t> held;
  for (i32 i = 0; i < header.mp_iNumEntries; ++i) {
    uint32_t uiOffset;
    std::memcpy(&uiOffset, pData + header.mp_uiEntryTableOffset + 4u * static_cast<uint32_t>(i), 4);
    uint32_t uiHash;
    std::memcpy(&uiHash, pData + uiOffset, 4);
    held.insert(uiHash);
  }
  size_t uiMissing = 0;
  std::string first;
  for (const std::string& name : names) {
    if (held.count(KvStrHash(name.c_str())) != 0) continue;
    // Counts the missing names and keeps the first for the message: with 3 names and only "a"
    // held, it reads "\"b\" is named for the atlas but is not in it (2 of 3 named images
    // missing)".
    if (uiMissing++ == 0) first = name;
  }
  if (uiMissing == 0) return true;
  if (header.mp_iNumEntries == 0) {
    *pError = "the atlas holds no images, while " + std::to_string(names.size()) + (names.size() == 1 ? " is" : " are") +
              " named for it (\"" + first + "\" first)";
  } else {
    *pError = "\"" + first + "\" is named for the atlas but is not in it (" + std::to_string(uiMissing) + " of " +
              std::to_string(names.size()) + " named images missing)";
  }
  return false;
}

}  // namespace

bool AtlasCheck(const std::vector<uint8_t>& file, const std::vector<std::string>& names, std::string* pError) {
  // The check runs on the aligned copy, with the file's real size rather than the padded one.
  return checkTable(STableView(file).data(), static_cast<u32>(file.size()), names, pError);
}

bool AtlasList(const std::vector<uint8_t>& file, const std::vector<std::string>& names, std::string* pText,
               std::string* pError) {
  const STableView table(file);
  const u8* pData = table.data();
  if (!checkTable(pData, static_cast<u32>(file.size()), names, pError)) return false;
  std::map<uint32_t, std::string> byHash;
  for (const std::string& name : names) byHash[KvStrHash(name.c_str())] = name;
  const SAtlasFileHeader& header = *reinterpret_cast<const SAtlasFileHeader*>(pData);
  char szLine[512];
  // The base name is escaped for the listing, and snprintf cuts any line at 511 characters.
  std::snprintf(szLine, sizeof(szLine), "base %s, %d textures, %d entries\n",
                ToolEscapeText(reinterpret_cast<const char*>(pData + gc_uiATLAS_HEADER_SIZE)).c_str(),
                header.mp_iNumTextures,
                header.mp_iNumEntries);
  *pText = szLine;
  for (i32 i = 0; i < header.mp_iNumEntries; ++i) {
    uint32_t uiOffset;
    std::memcpy(&uiOffset, pData + header.mp_uiEntryTableOffset + 4u * static_cast<uint32_t>(i), 4);
    uint32_t uiHash;
    uint32_t uiPage;
    // Fields are read from the file's own bytes at offsets the check accepted: the hash at +0, the
    // page at +4, then ten floats from +8 to +44.
    std::memcpy(&uiHash, file.data() + uiOffset, 4);
    std::memcpy(&uiPage, file.data() + uiOffset + 4, 4);
    // An entry whose hash matches no given name is listed as "?".
    auto it = byHash.find(uiHash);
    std::snprintf(szLine, sizeof(szLine),
                  "0x%08X %-32s page %u uv (%.6f, %.6f)-(%.6f, %.6f) size %gx%g frame %gx%g anchor (%g, %g)\n", uiHash,
                  it != byHash.end() ? it->second.c_str() : "?", uiPage, floatAt(file, uiOffset + 8),
                  floatAt(file, uiOffset + 12), floatAt(file, uiOffset + 16), floatAt(file, uiOffset + 20),
                  floatAt(file, uiOffset + 24), floatAt(file, uiOffset + 28), floatAt(file, uiOffset + 32),
                  floatAt(file, uiOffset + 36), floatAt(file, uiOffset + 40), floatAt(file, uiOffset + 44));
    *pText += szLine;
  }
  return true;
}

// Reads a JSON description, comments allowed, and writes each loose image to outDir with a
// manifest line for it. For each atlas it then draws the images into an emptied scratch folder,
// packs that folder into outDir/<folder>, and adds one manifest line per file written. Description
// errors carry a path such as "/atlases/0/images/2/width".
bool AtlasMakeContent(const std::string& descriptionPath, const std::string& outDir, const std::string& scratchDir,
                      std::string* pManifestLines, std::string* pError) {
  std::string text;
  if (!ToolReadTextSource(descriptionPath, &text, pError)) {
    return false;
  }
  nlohmann::json description;
  try {
    description = nlohmann::json::parse(text, nullptr, true, true);
  } catch (const nlohmann::json::parse_error& error) {
    // The byte the parser stopped at, as a line and column.
    size_t uiLine = 1;
    size_t uiColumn = 1;
    for (size_t i = 0; i + 1 < error.byte && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++uiLine;
        uiColumn = 1;
      } else {
        ++uiColumn;
      }
    }
    *pError = descriptionPath + ":" + std::to_string(uiLine) + ":" + std::to_string(uiColumn) + ": error: " + error.what();
    return false;
  } catch (const nlohmann::json::exception& error) {
    // A number the parser cannot hold (1e400) and the like.
    *pError = descriptionPath + ": error: " + error.what();
    return false;
  }
  try {
    if (!description.is_object()) throw SJsonError{"", "the description is an object"};
    checkKeys(description, "", {"images", "atlases"});
    if (!description.contains("images") && !description.contains("atlases")) {
      throw SJsonError{"", "the description has neither \"images\" nor \"atlases\": it would make nothing"};
    }
    const nlohmann::json images = listField(description, "images", "");
    SMadeImages looseImages;
    for (size_t i = 0; i < images.size(); ++i) {
      const std::string where = "/images/" + std::to_string(i);
      if (!images[i].is_object()) throw SJsonError{where, "an image is an object"};
      checkKeys(images[i], where,
                {"path", "width", "height", "pattern", "colors", "cell", "thickness", "direction", "points", "layers",
                 "flags"});
      const std::string path = pathField(images[i], "path", where);
      if (!isImageFile(path)) throw SJsonError{where + "/path", "\"" + path + "\" is not a .png, .bmp or .tga file"};
      // A loose image may lay any loose image listed before it, named by its path.
      const SAtlasImage image = synthesize(images[i], where, 0, &looseImages);
      // Recorded only after it is drawn, so an image cannot lay itself.
      looseImages[path] = image;
      const std::string file = outDir + "/" + path;
      if (!AtlasWriteImage(file, image, pError)) return false;
      *pManifestLines +=
          "file " + ToolQuoteWord(path) + " " + ToolQuoteWord(file) + " " + flagsOf(images[i], where) + "\n";
    }
    const nlohmann::json atlases = listField(description, "atlases", "");
    for (size_t i = 0; i < atlases.size(); ++i) {
      const std::string where = "/atlases/" + std::to_string(i);
      const nlohmann::json& atlas = atlases[i];
      if (!atlas.is_object()) throw SJsonError{where, "an atlas is an object"};
      checkKeys(atlas, where, {"name", "folder", "flags", "images"});
      const std::string name = pathField(atlas, "name", where);
      const std::string folder = pathField(atlas, "folder", where);
      const std::string flags = flagsOf(atlas, where);
      const std::string sourceDir = scratchDir + "/" + name;
      std::error_code error;
      // The scratch folder is emptied first, so images of an earlier run under other names cannot
      // slip into this atlas; the removal's own error is not used.
      fs::remove_all(sourceDir, error);
      if (!ToolMakeFolder(sourceDir, pError)) return false;
      const nlohmann::json atlasImages = listField(atlas, "images", where);
      SMadeImages madeImages;
      for (size_t j = 0; j < atlasImages.size(); ++j) {
        const std::string imageWhere = where + "/images/" + std::to_string(j);
        if (!atlasImages[j].is_object()) throw SJsonError{imageWhere, "an image is an object"};
        checkKeys(atlasImages[j], imageWhere,
                  {"path", "width", "height", "pattern", "colors", "cell", "thickness", "direction", "points",
                   "layers", "frames"});
        const std::string imageName = pathField(atlasImages[j], "path", imageWhere);
        const int iFrames =
            atlasImages[j].contains("frames") ? intField(atlasImages[j], "frames", imageWhere, 1, 1, 9999) : 0;
        if (iFrames == 0) {
          const SAtlasImage image = synthesize(atlasImages[j], imageWhere, 0, &madeImages);
          if (!AtlasWriteImage(sourceDir + "/" + imageName + ".png", image, pError)) return false;
          madeImages[imageName] = image;
          continue;
        }
        // A sequence: "%04d" in the name is the frame number from 0001; frame k starts its colours at entry k.
        const size_t uiNumber = imageName.find("%04d");
        // Exactly one "%04d" and no other '%': "walk_%04d" with 3 frames gives walk_0001,
        // walk_0002 and walk_0003.
        if (uiNumber == std::string::npos || imageName.find('%', uiNumber + 1) != std::string::npos) {
          throw SJsonError{imageWhere + "/path", "\"" + imageName + "\" needs one \"%04d\" for the frame number"};
        }
        for (int k = 0; k < iFrames; ++k) {
          char szNumber[16];
          std::snprintf(szNumber, sizeof(szNumber), "%04d", k + 1);
          const std::string frameName = imageName.substr(0, uiNumber) + szNumber + imageName.substr(uiNumber + 4);
          // Frames get no pMade, so their layers cannot name earlier images, and they are not
          // added to madeImages.
          if (!AtlasWriteImage(sourceDir + "/" + frameName + ".png",
                               synthesize(atlasImages[j], imageWhere, static_cast<size_t>(k)), pError)) {
            return false;
          }
        }
      }
      std::vector<std::string> written;
      // Every atlas made here is packed with the default options.
      if (!AtlasPackFolder(sourceDir, outDir + "/" + folder, name, SAtlasPackOptions{}, &written, pError)) return false;
      // Pages are stored plain (PNG does not shrink); the flags are the table's.
      for (const std::string& file : written) {
        const bool bTable = lowerExtension(file) == ".atf";
        *pManifestLines += "file " + ToolQuoteWord(folder + "/" + fs::path(file).filename().string()) + " " +
                           ToolQuoteWord(file) + " " + (bTable ? flags : std::string("plain")) + "\n";
      }
    }
  } catch (const SJsonError& error) {
    *pError = descriptionPath + ": " + error.where + ": error: " + error.message;
    return false;
  } catch (const nlohmann::json::exception& error) {
    *pError = descriptionPath + ": error: " + error.what();
    return false;
  }
  return true;
}
