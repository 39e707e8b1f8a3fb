/*
 * Packs files into an archive made of two files, a table of contents and a data file.
 * MagReadManifest turns a manifest into explicit file inputs and pattern rules, and
 * MagGatherInputs walks a folder, giving each file the flags of the first rule that matches it.
 * MagBuildArchive keys each input by the hash of its backslash path and sorts by that hash. It
 * then lays out the table while storeEntry appends each entry's stored bytes to the data image.
 * MagWriteArchiveFiles writes both images, and MagWriteArchive runs the build and the write in
 * that order.
 */
#include "Tools/magpack/MagPacker.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <fnmatch.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Files/ClCrypto.h"
#include "Corvane/Files/ClMagFileIO.h"
#include "Tools/Common/ClToolFileSet.h"
#include "Tools/Common/ToolFiles.h"
#include "Tools/Common/ToolFolders.h"
#include "Tools/Common/ToolText.h"

namespace fs = std::filesystem;

namespace {

// Rounds up to the next multiple of uiAlignment: alignUp(37, 16) is 48 and alignUp(48, 16) stays
// 48.
u32 alignUp(u32 uiValue, u32 uiAlignment) { return (uiValue + uiAlignment - 1) / uiAlignment * uiAlignment; }

bool readWholeFile(const std::string& path, std::vector<u8>* pBytes, std::string* pError) {
  std::string bytes;
  std::string why;
  if (!ToolReadFile(path, &bytes, &why)) {
    *pError = "cannot read [" + path + "]: it " + why;
    return false;
  }
  pBytes->assign(bytes.begin(), bytes.end());
  return true;
}

// Archive paths use backslashes: "Fonts/a.kff" becomes "Fonts\a.kff". That text is what
// MagBuildArchive hashes to key the entry.
std::string toArchivePath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Returns the lower-cased extension with its dot, or an empty string when no dot follows the last
// slash or backslash. For example, "Shaders\X.FXO" gives ".fxo", and "a.b/c" gives an empty
// string.
std::string lowerExtension(const std::string& path) {
  const size_t uiDot = path.find_last_of('.');
  const size_t uiSeparator = path.find_last_of("\\/");
  if (uiDot == std::string::npos || (uiSeparator != std::string::npos && uiDot < uiSeparator)) {
    return "";
  }
  std::string extension = path.substr(uiDot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Parses the flags from words[uiFirst] on; false with the index of the offending word.
bool parseFlags(const std::vector<SToolWord>& words, size_t uiFirst, SMagPackRule* pRule, size_t* puiBad) {
  // Flags apply left to right, so later words win: "plain compress" leaves only compression on,
  // while "compress plain" leaves neither. Once skip is set, nothing here clears it.
  for (size_t i = uiFirst; i < words.size(); ++i) {
    const std::string& word = words[i].text;
    if (word == "plain") {
      pRule->bCompress = false;
      pRule->bEncrypt = false;
    } else if (word == "compress") {
      pRule->bCompress = true;
    } else if (word == "encrypt") {
      pRule->bEncrypt = true;
    } else if (word == "skip") {
      pRule->bSkip = true;
    } else {
      *puiBad = i;
      return false;
    }
  }
  return true;
}

// Stores the value little-endian whatever the host order. The vector must already reach uiOffset +
// 4, since it is indexed, not grown.
void writeU32(std::vector<u8>* pOut, u32 uiOffset, u32 uiValue) {
  for (i32 i = 0; i < 4; ++i) {
    (*pOut)[uiOffset + static_cast<u32>(i)] = static_cast<u8>(uiValue >> (8 * i));
  }
}

// Encodes one entry as asked and allowed; appends the stored bytes to the data image.
bool storeEntry(const SMagPackInput& input, i32 iNameHash, const u8* pucKey, std::vector<u8>* pData,
                SMagPackedEntry* pPacked, std::string* pError) {
  const u32 uiFinalSize = static_cast<u32>(input.bytes.size());
  // Entries for which MagIsAsyncLoaded holds (.fxo paths) are never compressed or encrypted,
  // whatever their flags ask.
  const bool bAsync = MagIsAsyncLoaded(input.archivePath);
  const bool bEncrypt = input.bEncrypt && !bAsync;
  bool bCompress = input.bCompress && !bAsync;
  std::vector<u8> stored;

  if (bCompress) {
    // zlib's default level: its best took six times as long over the sample archives for no smaller result.
    uLongf uiStreamSize = compressBound(uiFinalSize);
    stored.resize(uiStreamSize);
    if (compress2(stored.data(), &uiStreamSize, input.bytes.data(), uiFinalSize, Z_DEFAULT_COMPRESSION) != Z_OK) {
      *pError = "zlib could not compress [" + input.sourcePath + "]";
      return false;
    }
    // Compression is kept only if the stream is smaller and, when encrypting, its block-padded
    // size still fits in the original size. With 16-byte blocks, 100 bytes compressing to 90 pads
    // to 96 and is kept, while compressing to 99 pads to 112 and falls back to the raw bytes.
    const u32 uiLimit = bEncrypt ? alignUp(static_cast<u32>(uiStreamSize), gc_iCRYPTO_BLOCK_SIZE) : uiStreamSize;
    if (uiStreamSize < uiFinalSize && uiLimit <= uiFinalSize) {
      stored.resize(uiStreamSize);
      pPacked->uiCompressedSize = static_cast<u32>(uiStreamSize);
    } else {
      bCompress = false;
    }
  }
  if (!bCompress) {
    stored = input.bytes;
  }
  if (bEncrypt) {
    // Uncompressed data must already fill whole blocks, so the 100-byte fallback case above ends
    // here with an error.
    if (!bCompress && uiFinalSize % gc_iCRYPTO_BLOCK_SIZE != 0) {
      *pError = "[" + input.archivePath + "] cannot be encrypted: " + std::to_string(uiFinalSize) +
                " bytes is not a whole number of 16-byte blocks, and it does not compress to fit";
      return false;
    }
    // An empty entry is refused. It cannot have been compressed either, since a stream is never
    // smaller than zero bytes.
    if (uiFinalSize == 0) {
      *pError = "[" + input.archivePath + "] cannot be encrypted: it is empty";
      return false;
    }
    // Only a compressed stream can need padding here. Zeros fill it to the next block boundary,
    // and that padded length is what uiEncryptedSize records.
    stored.resize(alignUp(static_cast<u32>(stored.size()), gc_iCRYPTO_BLOCK_SIZE), 0);
    u8 aucIV[gc_iCRYPTO_BLOCK_SIZE];
    // The IV is built from the key and this entry's name hash, and CBC encryption then runs in
    // place over the whole padded buffer.
    ClCrypto::buildIV(pucKey, iNameHash, aucIV);
    CryptoPP::CBC_Mode<CryptoPP::Rijndael>::Encryption encryption(pucKey, gc_iCRYPTO_KEY_SIZE, aucIV);
    encryption.ProcessData(stored.data(), stored.data(), stored.size());
    pPacked->uiEncryptedSize = static_cast<u32>(stored.size());
  }
  // Each entry starts at the next gc_uiMAG_ALIGNMENT boundary of the data image, and the resize
  // zero-fills the gap.
  const u32 uiOffset = alignUp(static_cast<u32>(pData->size()), gc_uiMAG_ALIGNMENT);
  // The sum is taken in 64 bits so the check itself cannot wrap; offsets are stored as u32 in the
  // table.
  if (static_cast<u64>(uiOffset) + stored.size() > 0xFFFFFFFFull) {
    *pError = "the data file would pass 4 GiB at [" + input.archivePath + "]";
    return false;
  }
  pData->resize(uiOffset, 0);
  pData->insert(pData->end(), stored.begin(), stored.end());
  pPacked->archivePath = input.archivePath;
  pPacked->iNameHash = iNameHash;
  pPacked->bCompressed = bCompress;
  pPacked->bEncrypted = bEncrypt;
  pPacked->uiDataOffset = uiOffset;
  pPacked->uiFinalSize = uiFinalSize;
  return true;
}

}  // namespace

bool MagIsAsyncLoaded(const std::string& archivePath) { return lowerExtension(archivePath) == ".fxo"; }

// Joins outDir with the archive name, the platform suffix and the table extension; MagDataFileName
// differs only in the extension.
std::string MagTOCFileName(const std::string& outDir, const std::string& archiveName) {
  return (fs::path(outDir) / (archiveName + gc_pMAG_PLATFORM_SUFFIX + gc_pMAG_TOC_EXTENSION)).string();
}

std::string MagDataFileName(const std::string& outDir, const std::string& archiveName) {
  return (fs::path(outDir) / (archiveName + gc_pMAG_PLATFORM_SUFFIX + gc_pMAG_DATA_EXTENSION)).string();
}

// Reads the manifest line by line and stops at the first bad line, with its line and column in
// pError. Inputs and rules read before that stay in pManifest.
bool MagReadManifest(const std::string& manifestPath, SMagManifest* pManifest, std::string* pError) {
  std::string contents;
  if (!ToolReadTextSource(manifestPath, &contents, pError)) {
    return false;
  }
  const fs::path baseDir = fs::path(manifestPath).parent_path();
  std::istringstream lines(contents);
  std::string line;
  int iLine = 0;
  while (std::getline(lines, line)) {
    ++iLine;
    const auto fail = [&](int iColumn, const std::string& what) {
      *pError = ToolErrorAt(manifestPath, iLine, iColumn, what);
      return false;
    };
    std::vector<SToolWord> words;
    int iBadColumn = 0;
    if (!ToolSplitWords(line, &words, &iBadColumn)) {
      return fail(iBadColumn, "a quoted word has no closing double quote");
    }
    // Blank lines, and lines whose first word starts with #, are skipped.
    if (words.empty() || words[0].text.rfind('#', 0) == 0) {
      continue;
    }
    SMagPackRule rule;
    size_t uiBad = 0;
    // A file line reads its source now, relative to the manifest's folder. A pattern line is only
    // stored, for MagGatherInputs to match later.
    if (words[0].text == "file") {
      if (words.size() < 3) {
        // The column points just past the end of the line, where the missing word would go.
        return fail(static_cast<int>(line.size()) + 1, "a file line needs an archive path and a source file");
      }
      if (!parseFlags(words, 3, &rule, &uiBad)) {
        return fail(words[uiBad].iColumn, "unknown flag [" + words[uiBad].text + "]");
      }
      // A skipped file line is dropped after its flags are checked and before its source is read.
      if (rule.bSkip) {
        continue;
      }
      SMagPackInput input;
      input.archivePath = toArchivePath(words[1].text);
      input.sourcePath = (baseDir / words[2].text).string();
      input.bCompress = rule.bCompress;
      input.bEncrypt = rule.bEncrypt;
      std::string readError;
      if (!readWholeFile(input.sourcePath, &input.bytes, &readError)) {
        return fail(words[2].iColumn, readError);
      }
      pManifest->files.push_back(std::move(input));
    } else {
      rule.pattern = words[0].text;
      if (!parseFlags(words, 1, &rule, &uiBad)) {
        return fail(words[uiBad].iColumn, "unknown flag [" + words[uiBad].text + "]");
      }
      pManifest->rules.push_back(rule);
    }
  }
  return true;
}

// Walks rootDir when one is given, then appends the manifest's file lines after the folder's
// files. A path found both ways yields two inputs with one name hash, which MagBuildArchive
// refuses.
bool MagGatherInputs(const std::string& rootDir, const SMagManifest& manifest, std::vector<SMagPackInput>* pInputs,
                     std::string* pError) {
  if (!rootDir.empty()) {
    std::vector<SToolFolderFile> found;
    if (!ToolListFolder(rootDir, true, &found, pError)) {
      return false;
    }
    for (const SToolFolderFile& file : found) {
      SMagPackRule chosen;
      for (const SMagPackRule& rule : manifest.rules) {
        // The first rule in manifest order whose pattern matches the relative path wins, ignoring
        // case. A file that matches no rule keeps a default-constructed rule.
        if (fnmatch(rule.pattern.c_str(), file.relative.c_str(), FNM_CASEFOLD) == 0) {
          chosen = rule;
          break;
        }
      }
      if (chosen.bSkip) {
        continue;
      }
      SMagPackInput input;
      input.archivePath = toArchivePath(file.relative);
      input.sourcePath = file.path;
      input.bCompress = chosen.bCompress;
      input.bEncrypt = chosen.bEncrypt;
      std::string bytes;
      if (!ToolReadInput(input.sourcePath, &bytes, pError)) {
        return false;
      }
      input.bytes.assign(bytes.begin(), bytes.end());
      pInputs->push_back(std::move(input));
    }
  }
  pInputs->insert(pInputs->end(), manifest.files.begin(), manifest.files.end());
  return true;
}

bool MagBuildArchive(const std::string& archiveName, const std::string& keyText,
                     const std::vector<SMagPackInput>& inputs, std::vector<SMagPackedEntry>* pPacked,
                     std::vector<u8>* pTOC, std::vector<u8>* pData, std::string* pError) {
  if (archiveName.empty()) {
    *pError = "the archive has no name";
    return false;
  }
  if (inputs.size() > 0x7FFFFFF) {
    *pError = "too many entries";
    return false;
  }
  u8 aucKey[gc_iCRYPTO_KEY_SIZE] = {};
  // An empty keyText passes this check. The loop below then refuses any entry that asks for
  // encryption unless MagIsAsyncLoaded holds for it.
  const bool bHaveKey = ClCrypto::makeKey(keyText.c_str(), aucKey);
  if (!keyText.empty() && !bHaveKey) {
    *pError = "the key must be 1 to 15 characters";
    return false;
  }

  // Signed order of the name hashes: the reader's binary search compares them as i32.
  std::vector<std::pair<i32, const SMagPackInput*>> sorted;
  // byHash only detects collisions. Once the loop has made hashes unique, sorting by hash alone
  // gives one fixed order.
  std::map<i32, const SMagPackInput*> byHash;
  for (const SMagPackInput& input : inputs) {
    const i32 iHash = static_cast<i32>(KvStrHash(input.archivePath.c_str()));
    const auto [it, bInserted] = byHash.emplace(iHash, &input);
    if (!bInserted) {
      *pError = "[" + input.archivePath + "] and [" + it->second->archivePath + "] have the same name hash";
      return false;
    }
    if (input.bEncrypt && !MagIsAsyncLoaded(input.archivePath) && !bHaveKey) {
      *pError = "[" + input.archivePath + "] is to be encrypted but the archive has no key";
      return false;
    }
    sorted.emplace_back(iHash, &input);
  }
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // The table holds the header, then one u32 per entry at uiTableOffset pointing to its record,
  // then the records, then one ClMagDataInfo per entry. Each region starts on an alignment
  // boundary.
  const u32 uiCount = static_cast<u32>(sorted.size());
  const u32 uiTableOffset = alignUp(sizeof(SMagTOCHeader), gc_uiMAG_ALIGNMENT);
  const u32 uiRecordsOffset = alignUp(uiTableOffset + 4 * uiCount, gc_uiMAG_ALIGNMENT);
  const u32 uiInfosOffset = alignUp(uiRecordsOffset + sizeof(SMagTOCRecord) * uiCount, gc_uiMAG_ALIGNMENT);
  std::vector<u8>& toc = *pTOC;
  // The table is zero-filled first, so the alignment gaps and any field not written below read as
  // zero.
  toc.assign(uiInfosOffset + sizeof(ClMagDataInfo) * uiCount, 0);
  writeU32(&toc, 0, uiTableOffset);
  writeU32(&toc, 8, uiCount);

  std::vector<u8>& data = *pData;
  data.clear();
  pPacked->clear();
  // Entries are stored in sorted hash order, so table slot i, record i, info block i and the data
  // offsets all follow that order.
  for (u32 i = 0; i < uiCount; ++i) {
    SMagPackedEntry packed;
    if (!storeEntry(*sorted[i].second, sorted[i].first, aucKey, &data, &packed, pError)) {
      return false;
    }
    const u32 uiRecord = uiRecordsOffset + sizeof(SMagTOCRecord) * i;
    const u32 uiInfo = uiInfosOffset + sizeof(ClMagDataInfo) * i;
    writeU32(&toc, uiTableOffset + 4 * i, uiRecord);
    // A record's first word points at its info block, and its word at byte 8 holds the name hash.
    writeU32(&toc, uiRecord, uiInfo);
    writeU32(&toc, uiRecord + 8, static_cast<u32>(packed.iNameHash));
    writeU32(&toc, uiInfo + offsetof(ClMagDataInfo, mp_uiCompressed), packed.bCompressed ? 1 : 0);
    writeU32(&toc, uiInfo + offsetof(ClMagDataInfo, mp_uiEncrypted), packed.bEncrypted ? 1 : 0);
    writeU32(&toc, uiInfo + offsetof(ClMagDataInfo, mp_uiDataOffset), packed.uiDataOffset);
    writeU32(&toc, uiInfo + offsetof(ClMagDataInfo, mp_uiFinalSize), packed.uiFinalSize);
    writeU32(&toc, uiInfo + offsetof(ClMagDataInfo, mp_uiCompressedSize), packed.uiCompressedSize);
    writeU32(&toc, uiInfo + offsetof(ClMagDataInfo, mp_uiEncryptedSize), packed.uiEncryptedSize);
    pPacked->push_back(packed);
  }
  // The reader refuses an empty data file; an archive with nothing stored keeps one block of padding.
  if (data.empty()) {
    data.resize(gc_uiMAG_ALIGNMENT, 0);
  }
  return true;
}

bool MagWriteArchiveFiles(const std::string& outDir, const std::string& archiveName, const std::vector<u8>& toc,
                          const std::vector<u8>& data, std::string* pError) {
  if (!ToolMakeFolder(outDir, pError)) {
    return false;
  }
  // Nothing is touched until both new files are whole; the table goes in last, once its data file is in (between
  // the two the archive has no table and is refused, never read as one version's table over the other's data).
  const std::string dataPath = MagDataFileName(outDir, archiveName);
  const std::string tocPath = MagTOCFileName(outDir, archiveName);
  // The && chain stops at the first step that fails, leaving pError as that step set it.
  ClToolFileSet files;
  return files.add(dataPath, data.data(), data.size(), pError) && files.add(tocPath, toc.data(), toc.size(), pError) &&
         files.putInPlace(tocPath, pError);
}

// Builds both images in memory first, so a failed build writes nothing.
bool MagWriteArchive(const std::string& outDir, const std::string& archiveName, const std::string& keyText,
                     const std::vector<SMagPackInput>& inputs, std::vector<SMagPackedEntry>* pPacked,
                     std::string* pError) {
  std::vector<u8> toc;
  std::vector<u8> data;
  return MagBuildArchive(archiveName, keyText, inputs, pPacked, &toc, &data, pError) &&
         MagWriteArchiveFiles(outDir, archiveName, toc, data, pError);
}
