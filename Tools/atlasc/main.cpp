// atlasc: packs images into atlas pages and their table (".atf"), checks and lists an ".atf" as the engine reads
// it, and makes the sample content's images and atlases from a description.
#include <filesystem>
#include <string>
#include <vector>

#include "Tools/Common/ClTool.h"
#include "Tools/Common/ToolFiles.h"
#include "Tools/atlasc/AtlasBuilder.h"

namespace {

const char* const gc_pszUSAGE =
    "usage: atlasc pack <folder> -o <output folder> --base <name> [--page <size>] [--padding <texels>] [--no-trim]\n"
    "                          pack the folder's .png, .bmp and .tga images into <name>_<i>.png and <name>.atf\n"
    "       atlasc list <file.atf> [--names <folder>] [-o <output.txt>]\n"
    "                          check an atlas table as \"check\" does and print its entries (names from the\n"
    "                          images of the folder)\n"
    "       atlasc check <file.atf> [--names <folder>]\n"
    "                          check an atlas table with the engine's loader (an all-zero table is refused), open\n"
    "                          every page it names beside it as the engine does (each one an image that holds what\n"
    "                          the table places on it) and, with --names, check that it holds every image of the\n"
    "                          folder; prints nothing when it does\n"
    "       atlasc content <description.json> -o <output folder> --scratch <folder> [--manifest <file>]\n"
    "                          make the images and atlases of a content description; the archive lines of what\n"
    "                          was written go to the manifest file\n"
    "       atlasc --help      print this text\n"
    "See Tools/atlasc/AtlasBuilder.h.\n";

const ClTool gc_tool("atlasc", gc_pszUSAGE);

// Accepts only a decimal number that fills the whole text and lies in [iMin, iMax]: "1024" passes,
// "12px" stops after two characters and fails, and "99999999999" makes std::stoi throw
// out_of_range, which is caught as false.
bool parseInt(const std::string& text, int iMin, int iMax, int* piValue) {
  try {
    size_t uiUsed = 0;
    const int iValue = std::stoi(text, &uiUsed);
    // On failure *piValue is left alone, so an option that does not parse never changes the
    // defaults.
    if (uiUsed != text.size() || iValue < iMin || iValue > iMax) return false;
    *piValue = iValue;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::string base;
  std::string names;
  std::string scratch;
  std::string manifest;
  std::string page;
  std::string padding;
  bool bNoTrim = false;
  // Every command shares this one option table, so each option is accepted by all four commands
  // and simply unused where it has no meaning; "--no-trim" is the only flag, set through its bool.
  const std::vector<SToolOption> options = {{"-o", &output, nullptr},         {"--base", &base, nullptr},
                                            {"--names", &names, nullptr},     {"--scratch", &scratch, nullptr},
                                            {"--manifest", &manifest, nullptr}, {"--page", &page, nullptr},
                                            {"--padding", &padding, nullptr}, {"--no-trim", nullptr, &bNoTrim}};
  return gc_tool.main(argc, argv,
                      {{"pack", options, 1}, {"list", options, 1}, {"check", options, 1}, {"content", options, 1}},
                      [&](const SToolCommandLine& line) {
    const std::string& input = line.input();
    SAtlasPackOptions packing;
    // The numbers are checked before the command is known, so a bad --page or --padding is refused
    // even for list or check; without them SAtlasPackOptions keeps its defaults of 1024 and 2.
    if (!page.empty() && !parseInt(page, 16, 8192, &packing.iPageSize)) {
      return gc_tool.usageError("--page takes 16 to 8192");
    }
    if (!padding.empty() && !parseInt(padding, 0, 16, &packing.iPadding)) {
      return gc_tool.usageError("--padding takes 0 to 16");
    }
    // Trimming stays on unless --no-trim was given.
    packing.bTrim = !bNoTrim;
    if (input.empty()) return gc_tool.usageError("no input");
    std::string error;
    if (line.command == "pack") {
      if (output.empty() || base.empty()) return gc_tool.usageError("pack needs -o and --base");
      std::vector<std::string> written;
      return AtlasPackFolder(input, output, base, packing, &written, &error) ? 0 : ClTool::fail(error);
    }
    if (line.command == "list" || line.command == "check") {
      std::string bytes;
      if (std::string refused; !ToolReadInput(input, &bytes, &refused)) return ClTool::fail(refused);
      std::vector<std::string> imageNames;
      // The images of the folder, as packing takes them: the names the atlas must hold.
      std::vector<std::string> imagePaths;
      // The folder is listed exactly as packing lists it, and each file's stem is the name packing
      // gives the image, so check expects the same names that pack would write.
      if (!names.empty() && !AtlasFolderImages(names, &imagePaths, &error)) return ClTool::fail(error);
      for (const std::string& path : imagePaths) imageNames.push_back(std::filesystem::path(path).stem().string());
      const std::vector<uint8_t> file(bytes.begin(), bytes.end());
      std::string text;
      // Both commands run the table check; list also formats the entries, naming them from the
      // folder's images where the hashes match.
      const bool bGood = line.command == "check" ? AtlasCheck(file, imageNames, &error)
                                                 : AtlasList(file, imageNames, &text, &error);
      if (!bGood) return ClTool::fail(input + ": error: " + error);
      // The pages are looked for beside the table's own path, as the engine finds them; this
      // message already names its file, so no prefix is added.
      if (!AtlasCheckPages(file, input, &error)) return ClTool::fail(error);
      // Only list produces output, written to -o.
      return line.command == "check" ? 0 : ClTool::writeOutput(output, text);
    }
    // The one command left: content.
    if (output.empty() || scratch.empty()) return gc_tool.usageError("content needs -o and --scratch");
    // A manifest that cannot be replaced is said before anything is written.
    if (const std::string why = manifest.empty() ? "" : ToolWhyNotReplaceable(manifest); !why.empty()) {
      return ClTool::fail(manifest + ": error: " + why);
    }
    std::string lines;
    // The manifest is written only after all content was made, so a failure leaves the old
    // manifest as it was.
    if (!AtlasMakeContent(input, output, scratch, &lines, &error)) return ClTool::fail(error);
    return manifest.empty() ? 0 : ClTool::writeOutput(manifest, lines);
  });
}
