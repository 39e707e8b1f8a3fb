// D3DX textures: image files in memory decoded with libpng (PNG) and SDL2_image (BMP, TGA), texture saving, and
// D3DXCreateTexture.
#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Common/PlatformFiles.h"
#include "Platform/D3D9/D3D9Internal.h"
#include "Platform/D3D9/D3DX9.h"
#include "Platform/D3D9/D3DXImageCheck.h"
#include "Platform/Win32/Win32KernelObjects.h"

namespace {

// Lets SurfacePtr free an SDL surface with SDL_FreeSurface when it goes out of scope on any return
// path.
struct SSurfaceDeleter {
  void operator()(SDL_Surface* pSurface) const { SDL_FreeSurface(pSurface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SSurfaceDeleter>;

// A decoded image as 0xAARRGGBB texels (B, G, R, A in memory), top row first, with what the file said.
struct SImage {
  // The width and height come from the decoder; texels holds uiWidth * uiHeight words, row y
  // starting at y * uiWidth.
  UINT uiWidth = 0;
  UINT uiHeight = 0;
  std::vector<DWORD> texels;
  // True when the file carries alpha in any form (an alpha channel, a PNG tRNS chunk, an SDL
  // colour key or an alpha palette). formatFor uses it to choose A8R8G8B8 over X8R8G8B8.
  bool bAlpha = false;
  D3DXIMAGE_FILEFORMAT eFileFormat = D3DXIFF_PNG;
};

// The largest side accepted from any file and for any texture made here. PNG applies it through
// libpng's user limits; BMP and TGA check it after decoding.
constexpr int gc_iMAX_IMAGE_SIDE = 8192;

// Why the calling thread's last image was refused (cleared as each load starts).
thread_local std::string t_lastProblem;

// Records the reason for D3DXGetLastImageProblem and returns false, so a decoder can fail with
// `return refuse(...)` in one statement.
bool refuse(const std::string& why) {
  t_lastProblem = why;
  return false;
}

// A PNG file in memory as libpng reads it, and the reason it was refused. Its errors are taken here instead of
// being printed: the refusal says them.
struct SPngInput {
  // pData and uiSize describe the whole file, and uiAt is how far pngRead has consumed it. szWhy
  // stays empty until the first failure is recorded.
  const BYTE* pData = nullptr;
  size_t uiSize = 0;
  size_t uiAt = 0;
  char szWhy[160] = "";
};

// Keeps only the first reason: when pngRead has already written szWhy and passes it in as
// pMessage, the buffer is non-empty and is left alone. It then jumps back to the setjmp in
// decodePng and never returns.
[[noreturn]] void pngFailed(png_structp pPng, png_const_charp pMessage) {
  auto* pInput = static_cast<SPngInput*>(png_get_error_ptr(pPng));
  if (pInput->szWhy[0] == '\0') std::snprintf(pInput->szWhy, sizeof(pInput->szWhy), "libpng error: %s", pMessage);
  png_longjmp(pPng, 1);
}

// Warnings (an ancillary chunk left out, a profile libpng doubts) do not refuse the image.
void pngWarned(png_structp, png_const_charp) {}

void pngRead(png_structp pPng, png_bytep pOut, size_t uiCount) {
  auto* pInput = static_cast<SPngInput*>(png_get_io_ptr(pPng));
  // The request is compared with the bytes left rather than with uiAt + uiCount, so the check
  // cannot overflow. Asking for 8 bytes with 5 left refuses the image instead of reading past the
  // buffer.
  if (uiCount > pInput->uiSize - pInput->uiAt) {
    std::snprintf(pInput->szWhy, sizeof(pInput->szWhy), "the PNG data ends at byte %zu, inside its image",
                  pInput->uiSize);
    png_error(pPng, pInput->szWhy);
  }
  std::memcpy(pOut, pInput->pData + pInput->uiAt, uiCount);
  pInput->uiAt += uiCount;
}

// A PNG file as 0xAARRGGBB texels, converted as SDL2_image converts it (16-bit channels cut to 8, palettes and grey
// expanded, transparency from a tRNS chunk as alpha, no gamma correction). Only plain data lives here between
// setjmp and a libpng error: the texels and row pointers belong to the caller's objects.
bool decodePng(SPngInput* pInput, SImage* pImage, std::vector<png_bytep>* pRows) {
  // libpng's error handler receives pInput, so pngFailed can record the reason in szWhy.
  png_structp pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, pInput, &pngFailed, &pngWarned);
  png_infop pInfo = pPng != nullptr ? png_create_info_struct(pPng) : nullptr;
  if (pInfo == nullptr) {
    png_destroy_read_struct(&pPng, nullptr, nullptr);
    return refuse("libpng error: out of memory");
  }
  // Any png_error raised by a later libpng call comes back here with a non-zero value. Both
  // structs are freed, and the reason recorded in szWhy becomes the refusal.
  if (setjmp(png_jmpbuf(pPng)) != 0) {
    png_destroy_read_struct(&pPng, &pInfo, nullptr);
    return refuse(pInput->szWhy);
  }
  png_set_read_fn(pPng, pInput, &pngRead);
  // libpng raises an error from png_read_info when a side exceeds 8192, before any texel memory is
  // allocated.
  png_set_user_limits(pPng, gc_iMAX_IMAGE_SIDE, gc_iMAX_IMAGE_SIDE);
  png_read_info(pPng, pInfo);
  const int iColour = png_get_color_type(pPng, pInfo);
  const bool bTransparency = png_get_valid(pPng, pInfo, PNG_INFO_tRNS) != 0;
  // Taken before the transforms are set, since png_set_expand turns tRNS into a real alpha channel
  // afterwards.
  pImage->bAlpha = (iColour & PNG_COLOR_MASK_ALPHA) != 0 || bTransparency;
  png_set_strip_16(pPng);
  png_set_packing(pPng);
  png_set_expand(pPng);  // palette to RGB, grey of 1 to 4 bits to 8, tRNS to alpha
  if ((iColour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(pPng);
  // An image without alpha gets an opaque 0xFF byte after each RGB triple, so every row has 4
  // bytes per texel, the same as an image with alpha.
  if (!pImage->bAlpha) png_set_filler(pPng, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(pPng);  // B, G, R, A in memory: a little-endian 0xAARRGGBB word
  png_set_interlace_handling(pPng);
  png_read_update_info(pPng, pInfo);
  pImage->uiWidth = png_get_image_width(pPng, pInfo);
  pImage->uiHeight = png_get_image_height(pPng, pInfo);
  // A guard that the transforms produced exactly 4 bytes per texel. Any other layout would overrun
  // the texel rows, so it is turned into a refusal through the error path.
  if (png_get_rowbytes(pPng, pInfo) != static_cast<size_t>(pImage->uiWidth) * 4) {
    png_error(pPng, "the image does not convert to 8-bit BGRA");
  }
  // The texels are sized before the row pointers are taken. Resizing afterwards could move the
  // storage and leave libpng writing through stale pointers.
  pImage->texels.resize(static_cast<size_t>(pImage->uiWidth) * pImage->uiHeight);
  pRows->resize(pImage->uiHeight);
  for (UINT y = 0; y < pImage->uiHeight; ++y) {
    (*pRows)[y] = reinterpret_cast<png_bytep>(&pImage->texels[static_cast<size_t>(y) * pImage->uiWidth]);
  }
  // With interlace handling on, libpng runs every pass itself over these row pointers.
  png_read_image(pPng, pRows->data());
  png_destroy_read_struct(&pPng, &pInfo, nullptr);
  return true;
}

// Fills pImage from a BMP, PNG or TGA file in memory, or refuses it with a reason. PNG goes to
// libpng. BMP and TGA go to SDL2_image and end up as ARGB8888, either by a direct pixel conversion
// or through a converted surface.
bool decode(LPCVOID pData, UINT uiSize, SImage* pImage) {
  if (pData == nullptr || uiSize == 0) return refuse("it is empty");
  // SDL_RWFromConstMem takes an int size, so anything larger than INT32_MAX cannot be passed to
  // it.
  if (uiSize > static_cast<UINT>(INT32_MAX)) return refuse("it is larger than 2 GiB");
  // The header check comes first, so data that cannot hold its claimed header is refused before
  // either decoder sees it. TGA is the fallback kind, which is why a TGA failure says the data is
  // neither BMP nor PNG.
  pImage->eFileFormat = D3DXImageFileFormatOf(pData, uiSize);
  if (!D3DXImageHeaderPlausible(pData, uiSize, pImage->eFileFormat)) {
    const std::string size = std::to_string(uiSize);
    return refuse(pImage->eFileFormat == D3DXIFF_TGA
                      ? "it is neither a BMP nor a PNG file, and no TGA image of " + size + " bytes"
                      : std::string("its ") + (pImage->eFileFormat == D3DXIFF_BMP ? "BMP" : "PNG") +
                            " header does not fit its " + size + " bytes");
  }
  if (pImage->eFileFormat == D3DXIFF_PNG) {
    SPngInput input{static_cast<const BYTE*>(pData), uiSize};
    std::vector<png_bytep> rows;
    return decodePng(&input, pImage, &rows);
  }
  SDL_RWops* pRw = SDL_RWFromConstMem(pData, static_cast<int>(uiSize));
  if (pRw == nullptr) return refuse(std::string("SDL: ") + SDL_GetError());
  // Cleared so that an empty SDL_GetError after a failed load means the loader set no message, not
  // that an earlier error is still standing.
  SDL_ClearError();
  SurfacePtr decoded(pImage->eFileFormat == D3DXIFF_BMP ? IMG_LoadBMP_RW(pRw) : IMG_LoadTGA_RW(pRw));
  SDL_RWclose(pRw);
  if (decoded == nullptr) {
    const std::string error = SDL_GetError();
    return refuse(std::string("SDL_image: ") + (error.empty() ? "cannot decode it" : error));
  }
  // The same 1 to 8192 range that libpng enforces for PNG, applied here after decoding.
  if (decoded->w <= 0 || decoded->h <= 0 || decoded->w > gc_iMAX_IMAGE_SIDE || decoded->h > gc_iMAX_IMAGE_SIDE) {
    return refuse("its size " + std::to_string(decoded->w) + " x " + std::to_string(decoded->h) +
                  " is not within 1 to 8192 texels a side");
  }
  // A colour key counts as alpha because the keyed texels become transparent in the ARGB8888
  // result.
  pImage->bAlpha = SDL_ISPIXELFORMAT_ALPHA(decoded->format->format) || SDL_HasColorKey(decoded.get()) ||
                   (decoded->format->palette != nullptr && decoded->format->Amask != 0);
  const Uint32 uiFormat = decoded->format->format;
  const bool bFourChannels = uiFormat == SDL_PIXELFORMAT_ABGR8888 || uiFormat == SDL_PIXELFORMAT_ARGB8888;
  // Surfaces with a colour key are left to SDL_ConvertSurfaceFormat, because SDL_ConvertPixels
  // works on raw pixels and ignores the surface's key.
  if (bFourChannels && !SDL_HasColorKey(decoded.get())) {
    // Four 8-bit channels with alpha (the usual PNG): the channels are reordered straight into the texels, without
    // a converted surface between.
    pImage->uiWidth = static_cast<UINT>(decoded->w);
    pImage->uiHeight = static_cast<UINT>(decoded->h);
    pImage->texels.resize(static_cast<size_t>(pImage->uiWidth) * pImage->uiHeight);
    if (SDL_ConvertPixels(decoded->w, decoded->h, uiFormat, decoded->pixels, decoded->pitch,
                          SDL_PIXELFORMAT_ARGB8888, pImage->texels.data(), decoded->w * 4) != 0) {
      return refuse(std::string("SDL: ") + SDL_GetError());
    }
    return true;
  }
  // The general path covers palettes, 24-bit and 16-bit layouts; SDL does the conversion to
  // ARGB8888.
  SurfacePtr converted(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (converted == nullptr) return refuse(std::string("SDL: ") + SDL_GetError());
  pImage->uiWidth = static_cast<UINT>(converted->w);
  pImage->uiHeight = static_cast<UINT>(converted->h);
  pImage->texels.resize(static_cast<size_t>(pImage->uiWidth) * pImage->uiHeight);
  // Copied row by row because the converted surface's pitch can be wider than uiWidth * 4.
  for (UINT y = 0; y < pImage->uiHeight; ++y) {
    std::memcpy(&pImage->texels[static_cast<size_t>(y) * pImage->uiWidth],
                static_cast<const BYTE*>(converted->pixels) + static_cast<size_t>(y) * converted->pitch,
                pImage->uiWidth * 4u);
  }
  return true;
}

// The smallest power of two that is not below uiValue, for example 300 gives 512 and 256 stays
// 256. Zero gives 1.
UINT nextPowerOfTwo(UINT uiValue) {
  UINT uiPower = 1;
  while (uiPower < uiValue) uiPower <<= 1;
  return uiPower;
}

// The size asked for, from the file's.
UINT sizeFor(UINT uiAsked, UINT uiFile) {
  // D3DX_DEFAULT_NONPOW2 and D3DX_FROM_FILE keep the file's size exactly.
  if (uiAsked == D3DX_DEFAULT_NONPOW2 || uiAsked == D3DX_FROM_FILE) return uiFile;
  // 0 and D3DX_DEFAULT round up, so a 300 x 200 file becomes a 512 x 256 texture and is stretched
  // to fit. Any other value is used as given.
  if (uiAsked == 0 || uiAsked == D3DX_DEFAULT) return nextPowerOfTwo(uiFile);
  return uiAsked;
}

// Texels of a w x h region (at x0 of a wider image) scaled to the target size. The whole image at its own size is
// taken from it (its texels are left empty) rather than copied.
std::vector<DWORD> scaled(SImage& image, UINT uiX0, UINT uiWidth, UINT uiTargetWidth, UINT uiTargetHeight,
                          DWORD dwFilter) {
  // The move applies only to the 2D path at the file's size. A cube face always has uiWidth below
  // the strip's width, so image.texels survives for all six faces.
  if (uiX0 == 0 && uiWidth == image.uiWidth && uiWidth == uiTargetWidth && image.uiHeight == uiTargetHeight) {
    return std::move(image.texels);
  }
  std::vector<DWORD> region(static_cast<size_t>(uiWidth) * image.uiHeight);
  for (UINT y = 0; y < image.uiHeight; ++y) {
    std::memcpy(&region[static_cast<size_t>(y) * uiWidth], &image.texels[static_cast<size_t>(y) * image.uiWidth + uiX0],
                uiWidth * 4u);
  }
  // The region is already the target size, so no SDL surfaces are needed.
  if (uiWidth == uiTargetWidth && image.uiHeight == uiTargetHeight) return region;
  std::vector<DWORD> out(static_cast<size_t>(uiTargetWidth) * uiTargetHeight);
  SurfacePtr source(SDL_CreateRGBSurfaceWithFormatFrom(region.data(), static_cast<int>(uiWidth),
                                                       static_cast<int>(image.uiHeight), 32,
                                                       static_cast<int>(uiWidth * 4), SDL_PIXELFORMAT_ARGB8888));
  SurfacePtr target(SDL_CreateRGBSurfaceWithFormatFrom(out.data(), static_cast<int>(uiTargetWidth),
                                                       static_cast<int>(uiTargetHeight), 32,
                                                       static_cast<int>(uiTargetWidth * 4), SDL_PIXELFORMAT_ARGB8888));
  if (source != nullptr && target != nullptr) {
    // The low byte of dwFilter carries the D3DX filter type. POINT and NONE take nearest-texel
    // stretching; every other type is stretched linearly.
    const bool bPoint = (dwFilter & 0xFF) == D3DX_FILTER_POINT || (dwFilter & 0xFF) == D3DX_FILTER_NONE;
    if (bPoint) {
      SDL_SoftStretch(source.get(), nullptr, target.get(), nullptr);
    } else {
      SDL_SoftStretchLinear(source.get(), nullptr, target.get(), nullptr);
    }
  }
  return out;
}

// The texture format from the file and the request; UNKNOWN when the request cannot be met.
D3DFORMAT formatFor(D3DFORMAT eAsked, const SImage& image) {
  // With the format left to the file, the choice follows bAlpha. Only the two 32-bit layouts are
  // ever produced, since the texels are ARGB8888 words.
  if (eAsked == D3DFMT_UNKNOWN || eAsked == D3DFMT_FROM_FILE) return image.bAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  return eAsked == D3DFMT_A8R8G8B8 || eAsked == D3DFMT_X8R8G8B8 ? eAsked : D3DFMT_UNKNOWN;
}

// The next smaller level of a w x h image of 8-bit channels: each texel the rounded mean of the 2 x 2 block it
// covers (a side already 1 texel long keeps its texel).
std::vector<DWORD> halved(const std::vector<DWORD>& texels, UINT uiWidth, UINT uiHeight, UINT uiHalfWidth,
                          UINT uiHalfHeight) {
  // The half sizes come from the caller. The clamps on rows and columns make a side that did not
  // halve evenly reuse its last row or column; for example, with width 3 halved to 2, output x = 1
  // reads x0 = x1 = 2.
  std::vector<DWORD> out(static_cast<size_t>(uiHalfWidth) * uiHalfHeight);
  for (UINT y = 0; y < uiHalfHeight; ++y) {
    const DWORD* pRow0 = &texels[static_cast<size_t>(std::min(2 * y, uiHeight - 1)) * uiWidth];
    const DWORD* pRow1 = &texels[static_cast<size_t>(std::min(2 * y + 1, uiHeight - 1)) * uiWidth];
    DWORD* pOut = &out[static_cast<size_t>(y) * uiHalfWidth];
    for (UINT x = 0; x < uiHalfWidth; ++x) {
      const UINT x0 = std::min(2 * x, uiWidth - 1);
      const UINT x1 = std::min(2 * x + 1, uiWidth - 1);
      // For one channel, texels of 1, 2, 2 and 2 give (7 + 2) >> 2 = 2, a rounded mean. At most 4
      // * 255 + 2 = 1022 fits its 16-bit lane, and the bits the shift moves into the lane below
      // are cleared by the mask.
      const DWORD a = pRow0[x0], b = pRow0[x1], c = pRow1[x0], d = pRow1[x1];
      // Two channels at a time: each 8-bit channel's sum of four fits in its 16-bit lane.
      const DWORD uiEven = ((a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu) +
                            0x00020002u) >> 2;
      const DWORD uiOdd = (((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu) +
                           ((d >> 8) & 0x00FF00FFu) + 0x00020002u) >> 2;
      pOut[x] = (uiEven & 0x00FF00FFu) | ((uiOdd & 0x00FF00FFu) << 8);
    }
  }
  return out;
}

// Writes level 0 of a face and makes every smaller level from it on the CPU (a 2 x 2 box filter), which costs far
// less than the driver's mipmap generation on a software renderer.
void uploadWithMipmaps(CD3D9TextureBase* pBase, UINT uiFace, std::vector<DWORD> texels) {
  // Each smaller level is halved from the level just made, not from level 0, and the same vector
  // is reused for it. Level sizes come from the texture, so they match what it allocated.
  pBase->upload(uiFace, 0, texels.data());
  for (UINT uiLevel = 1; uiLevel < pBase->desc().uiLevels; ++uiLevel) {
    texels = halved(texels, pBase->levelWidth(uiLevel - 1), pBase->levelHeight(uiLevel - 1), pBase->levelWidth(uiLevel),
                    pBase->levelHeight(uiLevel));
    pBase->upload(uiFace, uiLevel, texels.data());
  }
}

// A colour key of 0 means no key. Matching compares all 32 bits, alpha included, so 0xFF00FF00
// removes only opaque pure green. The texels have already been scaled, so linearly filtered texels
// near keyed ones no longer match.
void applyColorKeyAndFormat(std::vector<DWORD>* pTexels, D3DCOLOR colorKey, D3DFORMAT eFormat) {
  if (colorKey == 0 && eFormat != D3DFMT_X8R8G8B8) return;
  for (DWORD& texel : *pTexels) {
    // A keyed texel becomes 0. In X8R8G8B8 the next line then makes it 0xFF000000, opaque black.
    if (colorKey != 0 && texel == colorKey) texel = 0;
    if (eFormat == D3DFMT_X8R8G8B8) texel |= 0xFF000000u;
  }
}

// The level count is capped at the full chain for the size: 0 and D3DX_DEFAULT ask for the whole
// chain, and D3DX_FROM_FILE gives one level.
UINT levelsFor(UINT uiAsked, UINT uiWidth, UINT uiHeight) {
  const UINT uiFull = D3D9FullMipChain(uiWidth, uiHeight);
  if (uiAsked == 0 || uiAsked == D3DX_DEFAULT) return uiFull;
  if (uiAsked == D3DX_FROM_FILE) return 1;
  return std::min(uiAsked, uiFull);
}

// The width is passed separately so that a cube reports its face width rather than the strip's.
// The height is the file's either way.
void fillInfo(D3DXIMAGE_INFO* pInfo, const SImage& image, UINT uiWidth, D3DFORMAT eFormat, D3DRESOURCETYPE eType) {
  if (pInfo == nullptr) return;
  *pInfo = D3DXIMAGE_INFO{uiWidth, image.uiHeight, 1, 1, eFormat, eType, image.eFileFormat};
}

// The file a texture is saved to, through a descriptor of a new or emptied regular file (a pipe in its place is
// refused at once, never written to); null with why otherwise.
SDL_RWops* openForSaving(const std::string& path, std::string* pWhy) {
  // Failures are reported through pWhy. The caller prints pWhy after a null return.
  SPlatformFileProblem problem;
  const int iFd = PlatformOpenFileForWriting(path.c_str(), &problem);
  if (iFd < 0) {
    *pWhy = "it " + PlatformDescribeFileProblem(problem);
    return nullptr;
  }
  // fdopen hands the descriptor to the FILE. From here on, fclose closes it, and only a failed
  // fdopen needs the explicit close.
  std::FILE* pFile = ::fdopen(iFd, "wb");
  if (pFile == nullptr) {
    *pWhy = std::strerror(errno);
    ::close(iFd);
    return nullptr;
  }
  // Because SDL_TRUE is passed, SDL_RWclose on the returned stream also closes the FILE and the
  // descriptor.
  SDL_RWops* pRw = SDL_RWFromFP(pFile, SDL_TRUE);
  if (pRw == nullptr) {
    *pWhy = SDL_GetError();
    std::fclose(pFile);
  }
  return pRw;
}

HRESULT save(const std::string& path, D3DXIMAGE_FILEFORMAT eFormat, LPDIRECT3DBASETEXTURE9 pTexture) {
  CD3D9TextureBase* pBase = D3D9TextureOf(pTexture);
  // Cube textures are refused, as is any file kind other than PNG or BMP. Only level 0 of face 0
  // of a 2D texture is written.
  if (pBase == nullptr || pBase->isCube() || (eFormat != D3DXIFF_PNG && eFormat != D3DXIFF_BMP)) {
    return D3DERR_INVALIDCALL;
  }
  const D3DFORMAT eTexFormat = pBase->desc().eFormat;
  if (eTexFormat != D3DFMT_A8R8G8B8 && eTexFormat != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
  const UINT uiWidth = pBase->desc().uiWidth;
  const UINT uiHeight = pBase->desc().uiHeight;
  std::vector<DWORD> texels(static_cast<size_t>(uiWidth) * uiHeight);
  // The read fills the whole level-0 buffer, width * height ARGB words, which the surface below
  // wraps without copying.
  if (!pBase->read(0, 0, texels.data())) return D3DERR_INVALIDCALL;
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(texels.data(), static_cast<int>(uiWidth),
                                                        static_cast<int>(uiHeight), 32, static_cast<int>(uiWidth * 4),
                                                        SDL_PIXELFORMAT_ARGB8888));
  if (surface == nullptr) return E_OUTOFMEMORY;
  // A texture without alpha is written without it.
  SurfacePtr written(eTexFormat == D3DFMT_X8R8G8B8 ? SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGB24, 0)
                                                   : SDL_DuplicateSurface(surface.get()));
  // An X8R8G8B8 texture is written as 24-bit RGB, so its unused alpha byte does not reach the
  // file.
  if (written == nullptr) return E_OUTOFMEMORY;
  std::string why;
  SDL_RWops* pRw = openForSaving(path, &why);
  if (pRw != nullptr) {
    // Both savers return 0 on success. SDL's error text is kept for the message printed below.
    bool bWritten = (eFormat == D3DXIFF_PNG ? IMG_SavePNG_RW(written.get(), pRw, 0)
                                            : SDL_SaveBMP_RW(written.get(), pRw, 0)) == 0;
    if (!bWritten) why = SDL_GetError();
    // Closing flushes: a failure there is a failed write too.
    if (SDL_RWclose(pRw) != 0 && bWritten) {
      bWritten = false;
      why = SDL_GetError();
    }
    if (bWritten) return D3D_OK;
  }
  // Reached both when the file cannot be opened and when writing or closing fails; why holds the
  // reason from whichever step failed.
  std::fprintf(stderr, "D3D9 stand-in: cannot write \"%s\": %s\n", path.c_str(), why.c_str());
  return E_FAIL;
}

}  // namespace

// Returns false without touching pBits when there is no device, the level does not exist, or the
// format is a depth format. Otherwise the device is acquired and any pending copy applied before
// the backend reads the level into pBits.
bool CD3D9TextureBase::read(UINT uiFace, UINT uiLevel, void* pBits) {
  if (mp_pDevice == nullptr || uiLevel >= m_desc.uiLevels || D3D9FindTextureFormat(m_desc.eFormat)->bDepth) {
    return false;
  }
  mp_pDevice->acquire();
  applyPendingCopy();
  mp_pDevice->backend()->readTexture(m_uiHandle, uiFace, uiLevel, pBits);
  return true;
}

// The sequence is decode, pick format, size the texture, create it, then fill level 0 and the mip
// chain. The mip filter argument is unnamed and unused, because mips always come from the 2 x 2
// box filter.
HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT uiSrcDataSize,
                                            UINT uiWidth, UINT uiHeight, UINT uiMipLevels, DWORD dwUsage,
                                            D3DFORMAT eFormat, D3DPOOL ePool, DWORD dwFilter, DWORD,
                                            D3DCOLOR colorKey, D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                            LPDIRECT3DTEXTURE9* ppTexture) {
  // The reason is cleared first, so after a success D3DXGetLastImageProblem returns an empty
  // string.
  t_lastProblem.clear();
  // Returning a palette is not supported, so asking for one fails the call.
  if (ppTexture == nullptr || pDevice == nullptr || pPalette != nullptr) return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  SImage image;
  // Only undecodable data gives D3DXERR_INVALIDDATA. Its reason is then available from
  // D3DXGetLastImageProblem on this thread.
  if (!decode(pSrcData, uiSrcDataSize, &image)) return D3DXERR_INVALIDDATA;
  const D3DFORMAT eTexFormat = formatFor(eFormat, image);
  if (eTexFormat == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
  const UINT uiTexWidth = sizeFor(uiWidth, image.uiWidth);
  const UINT uiTexHeight = sizeFor(uiHeight, image.uiHeight);
  // Explicitly requested sizes are checked too. Only the file's size was limited to 8192 by the
  // decoders.
  if (uiTexWidth == 0 || uiTexHeight == 0 || uiTexWidth > 8192 || uiTexHeight > 8192) return D3DERR_INVALIDCALL;
  IDirect3DTexture9* pTexture = nullptr;
  const HRESULT hr = pDevice->CreateTexture(uiTexWidth, uiTexHeight, levelsFor(uiMipLevels, uiTexWidth, uiTexHeight),
                                            dwUsage, eTexFormat, ePool, &pTexture, nullptr);
  if (FAILED(hr)) return hr;
  // This may move the decoded texels out of image. Afterwards only image's size, alpha flag and
  // file format are used.
  std::vector<DWORD> texels = scaled(image, 0, image.uiWidth, uiTexWidth, uiTexHeight, dwFilter);
  applyColorKeyAndFormat(&texels, colorKey, eTexFormat);
  // D3D9TextureOf is applied to the texture just created by the device.
  uploadWithMipmaps(D3D9TextureOf(pTexture), 0, std::move(texels));
  fillInfo(pSrcInfo, image, image.uiWidth, eTexFormat, D3DRTYPE_TEXTURE);
  *ppTexture = pTexture;
  return D3D_OK;
}

// The file holds the six faces side by side as one strip. For example, a 384 x 64 image gives 64 x
// 64 faces, with face i taken from x = 64 * i.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT uiSrcDataSize,
                                                UINT uiSize, UINT uiMipLevels, DWORD dwUsage, D3DFORMAT eFormat,
                                                D3DPOOL ePool, DWORD dwFilter, DWORD, D3DCOLOR colorKey,
                                                D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                                LPDIRECT3DCUBETEXTURE9* ppCubeTexture) {
  t_lastProblem.clear();
  if (ppCubeTexture == nullptr || pDevice == nullptr || pPalette != nullptr) return D3DERR_INVALIDCALL;
  *ppCubeTexture = nullptr;
  SImage image;
  if (!decode(pSrcData, uiSrcDataSize, &image)) return D3DXERR_INVALIDDATA;
  // Checked before the format and the device, so a wrong shape is reported as bad data with its
  // reason.
  if (image.uiWidth != image.uiHeight * 6) {
    refuse("its " + std::to_string(image.uiWidth) + " x " + std::to_string(image.uiHeight) +
           " texels are not six square faces side by side");
    return D3DXERR_INVALIDDATA;
  }
  const D3DFORMAT eTexFormat = formatFor(eFormat, image);
  if (eTexFormat == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
  const UINT uiFace = image.uiHeight;
  // Unlike the 2D path, D3DX_DEFAULT keeps the face size rather than rounding it up to a power of
  // two.
  const UINT uiEdge = uiSize == 0 || uiSize == D3DX_DEFAULT || uiSize == D3DX_FROM_FILE ? uiFace : uiSize;
  if (uiEdge > 8192) return D3DERR_INVALIDCALL;
  IDirect3DCubeTexture9* pTexture = nullptr;
  const HRESULT hr = pDevice->CreateCubeTexture(uiEdge, levelsFor(uiMipLevels, uiEdge, uiEdge), dwUsage, eTexFormat,
                                                ePool, &pTexture, nullptr);
  if (FAILED(hr)) return hr;
  CD3D9TextureBase* pBase = D3D9TextureOf(pTexture);
  for (UINT uiIndex = 0; uiIndex < 6; ++uiIndex) {
    // Each face is copied out of the strip and scaled on its own, then keyed and mipmapped into
    // cube face uiIndex.
    std::vector<DWORD> texels = scaled(image, uiIndex * uiFace, uiFace, uiEdge, uiEdge, dwFilter);
    applyColorKeyAndFormat(&texels, colorKey, eTexFormat);
    uploadWithMipmaps(pBase, uiIndex, std::move(texels));
  }
  fillInfo(pSrcInfo, image, uiFace, eTexFormat, D3DRTYPE_CUBETEXTURE);
  *ppCubeTexture = pTexture;
  return D3D_OK;
}

// Decodes the whole image just to report its size, file format and the format that loading it
// would choose.
HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT uiSrcDataSize, D3DXIMAGE_INFO* pSrcInfo) {
  t_lastProblem.clear();
  if (pSrcInfo == nullptr) return D3DERR_INVALIDCALL;
  SImage image;
  if (!decode(pSrcData, uiSrcDataSize, &image)) return D3DXERR_INVALIDDATA;
  fillInfo(pSrcInfo, image, image.uiWidth, formatFor(D3DFMT_UNKNOWN, image), D3DRTYPE_TEXTURE);
  return D3D_OK;
}

// The pointer refers to thread-local storage and stays valid only until the next load on the same
// thread clears or sets it.
const char* D3DXGetLastImageProblem() { return t_lastProblem.c_str(); }

HRESULT D3DXSaveTextureToFileA(LPCSTR pDestFile, D3DXIMAGE_FILEFORMAT eFormat, LPDIRECT3DBASETEXTURE9 pSrcTexture,
                               const PALETTEENTRY* pSrcPalette) {
  if (pDestFile == nullptr || pSrcPalette != nullptr) return D3DERR_INVALIDCALL;
  return save(pDestFile, eFormat, pSrcTexture);
}

HRESULT D3DXSaveTextureToFileW(LPCWSTR pDestFile, D3DXIMAGE_FILEFORMAT eFormat, LPDIRECT3DBASETEXTURE9 pSrcTexture,
                               const PALETTEENTRY* pSrcPalette) {
  if (pDestFile == nullptr || pSrcPalette != nullptr) return D3DERR_INVALIDCALL;
  // The wide path is converted to UTF-8 before it reaches the same save.
  return save(Win32Internal::utf16ToUtf8(pDestFile), eFormat, pSrcTexture);
}

// Unlike the file loaders, 0 and D3DX_DEFAULT give 256 texels here, and D3DFMT_UNKNOWN gives
// A8R8G8B8.
HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE9 pDevice, UINT uiWidth, UINT uiHeight, UINT uiMipLevels, DWORD dwUsage,
                          D3DFORMAT eFormat, D3DPOOL ePool, LPDIRECT3DTEXTURE9* ppTexture) {
  if (pDevice == nullptr || ppTexture == nullptr) return D3DERR_INVALIDCALL;
  if (uiWidth == 0 || uiWidth == D3DX_DEFAULT) uiWidth = 256;
  if (uiHeight == 0 || uiHeight == D3DX_DEFAULT) uiHeight = 256;
  // D3DX_DEFAULT becomes 0, which Direct3D 9's CreateTexture takes as the full mip chain.
  if (uiMipLevels == D3DX_DEFAULT) uiMipLevels = 0;
  if (eFormat == D3DFMT_UNKNOWN) eFormat = D3DFMT_A8R8G8B8;
  return pDevice->CreateTexture(uiWidth, uiHeight, uiMipLevels, dwUsage, eFormat, ePool, ppTexture, nullptr);
}
