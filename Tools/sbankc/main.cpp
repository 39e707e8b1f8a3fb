// sbankc: builds sound banks and music-track data from JSON, dumps both as JSON through the engine's checks,
// and synthesizes sample sounds. What it writes it reads back and checks as the engine would load it.
#include <set>
#include <string>
#include <vector>

#include "Corvane/Audio/ClAudioTrackData.h"
#include "Tools/Common/ClTool.h"
#include "Tools/Common/ToolFiles.h"
#include "Tools/Common/ToolFolders.h"
#include "Tools/Common/ToolJson.h"
#include "Tools/Common/ToolText.h"
#include "Tools/sbankc/SoundBankBuilder.h"
#include "Tools/sbankc/TrackDataBuilder.h"

namespace {

const char* const gc_pszUSAGE =
    "usage: sbankc build --in <cues.json> --out <bank.iAudioSB> [--manifest <lines out> --audio-dir <dir>]\n"
    "           compiles a cue list; --manifest writes one archive line per source file found in <dir>\n"
    "           (\"file Audio/<name> <dir>/<name> <store flags>\", paths quoted as needed; streamed sources\n"
    "           are stored plain), and one for the track data <base>.iAudioTD of each source that has it\n"
    "           (compressed, encrypted)\n"
    "       sbankc track --in <tracks.json> --out <name.iAudioTD>   compiles a music-track list\n"
    "       sbankc dump <bank.iAudioSB>      prints a bank as JSON, read through the engine's checks\n"
    "       sbankc dump-track <name.iAudioTD>   prints track data as JSON, read through the engine's checks\n"
    "       sbankc synth --in <sounds.json> --out <dir>   writes the sample sounds a sound list describes\n"
    "       sbankc --help                    prints this text\n"
    "The JSON formats are described in Tools/sbankc/SoundBankBuilder.h.\n";

const ClTool gc_tool("sbankc", gc_pszUSAGE);

// The options of a command: --in, --out, --manifest, --audio-dir.
struct SOptions {
  std::string in;
  std::string out;
  std::string manifest;
  std::string audioDir;
};

// The engine's checks of a dump as a check of bytes to write.
template <typename Dump>
auto checkedBy(Dump dump) {
  // The dump's JSON is thrown away: only its verdict and problem count, so ToolWriteChecked can
  // refuse bytes that the engine's checks would refuse.
  return [dump](const std::vector<unsigned char>& bytes, std::string* pProblem) {
    nlohmann::json json;
    return dump(bytes, &json, pProblem);
  };
}

// Reads the file as a text source, then parses it with the sound-bank JSON parser; the path goes
// along so that problems can name the file.
bool readJson(const std::string& path, nlohmann::json* pJson, std::string* pProblem) {
  std::string text;
  if (!ToolReadTextSource(path, &text, pProblem)) {
    return false;
  }
  return SoundBankParseJson(text, path, pJson, pProblem);
}

int build(const SOptions& options) {
  const std::string& in = options.in;
  const std::string& out = options.out;
  const std::string& manifest = options.manifest;
  const std::string& audioDir = options.audioDir;
  // --manifest and --audio-dir come together or not at all: either one alone is bad usage, just
  // like a missing --in or --out.
  if (in.empty() || out.empty() || manifest.empty() != audioDir.empty()) {
    return gc_tool.usageError("build needs --in and --out, and --manifest with --audio-dir");
  }
  nlohmann::json cues;
  std::string problem;
  std::vector<unsigned char> bank;
  std::vector<SSoundBankSourceFile> sources;
  // Compiling yields the bank bytes and the source files the cues name, which the manifest lines
  // below are built from.
  if (!readJson(in, &cues, &problem) || !SoundBankCompile(cues, in, &bank, &sources, &problem)) {
    return ClTool::fail(problem);
  }
  if (!manifest.empty()) {
    std::string lines;
    // The archive paths already written, so two cues naming one source, or two sources sharing a
    // base, give one manifest line, not duplicate entries.
    std::set<std::string> written;
    // A file the cue list names is taken by the folder rule (Tools/Common/ToolFolders.h): "" when it can be, else
    // the failure, missing when nothing is there.
    const auto refusal = [](const std::string& path, const std::string& missing) -> std::string {
      const std::string why = ToolWhyNotTaken(path);
      if (why.empty()) return "";
      return why == "does not exist" ? missing : path + ": error: cannot take the file (it " + why + ")";
    };
    for (const SSoundBankSourceFile& source : sources) {
      const std::string path = audioDir + "/" + source.file;
      if (const std::string refused = refusal(path, in + ": source [" + source.file + "] is not in " + audioDir);
          !refused.empty()) {
        return ClTool::fail(refused);
      }
      if (written.insert(source.file).second) {
        // A source's store flags come from the compiled cue list, e.g. "file Audio/hit.wav
        // snd/hit.wav compress", with each word quoted only when it needs to be.
        lines += "file " + ToolQuoteWord("Audio/" + source.file) + " " + ToolQuoteWord(path) + " " + source.store + "\n";
      }
      if (!source.bTrackData) {
        continue;
      }
      // The base runs up to the first '.', so "theme.intro.ogg" gives "theme" plus the extension;
      // a name without a dot keeps the whole name.
      const std::string trackFile = source.file.substr(0, source.file.find('.')) + gc_pszTRACK_DATA_EXTENSION;
      const std::string trackPath = audioDir + "/" + trackFile;
      if (const std::string refused = refusal(trackPath, in + ": the track data [" + trackFile + "] of source [" +
                                                             source.file + "] is not in " + audioDir);
          !refused.empty()) {
        return ClTool::fail(refused);
      }
      if (written.insert(trackFile).second) {
        // Track data is always listed as compressed and encrypted, whatever its source's flags
        // are.
        lines += "file " + ToolQuoteWord("Audio/" + trackFile) + " " + ToolQuoteWord(trackPath) + " compress encrypt\n";
      }
    }
    // The manifest is written only after every source and track file has been found, and before
    // the bank is written.
    if (std::string why; !ToolWriteFile(manifest, lines.data(), lines.size(), &why)) {
      return ClTool::fail(manifest + ": error: " + why);
    }
  }
  // The bank bytes are checked through SoundBankDump while being written, so an output the engine
  // would reject is not left as a good result.
  if (!ToolWriteChecked(out, bank, checkedBy(SoundBankDump), &problem)) {
    return ClTool::fail(problem);
  }
  return 0;
}

int track(const SOptions& options) {
  const std::string& in = options.in;
  const std::string& out = options.out;
  if (in.empty() || out.empty()) {
    return gc_tool.usageError("track needs --in and --out");
  }
  nlohmann::json tracks;
  std::string problem;
  std::vector<unsigned char> trackData;
  // The steps short-circuit in order, read, compile, then checked write, and the first failure's
  // problem is the one reported.
  if (!readJson(in, &tracks, &problem) || !TrackDataCompile(tracks, in, &trackData, &problem) ||
      !ToolWriteChecked(out, trackData, checkedBy(TrackDataDump), &problem)) {
    return ClTool::fail(problem);
  }
  return 0;
}

int synth(const SOptions& options) {
  if (options.in.empty() || options.out.empty()) {
    return gc_tool.usageError("synth needs --in and --out");
  }
  nlohmann::json sounds;
  std::string problem;
  if (!readJson(options.in, &sounds, &problem)) {
    return ClTool::fail(problem);
  }
  // The output folder is made before synthesis, which writes the sounds into it.
  if (!ToolMakeFolder(options.out, &problem)) {
    return ClTool::fail(problem);
  }
  if (!SoundBankSynthesize(sounds, options.in, options.out, &problem)) {
    return ClTool::fail(problem);
  }
  return 0;
}

// Prints a file as JSON through one of the dumps.
template <typename Dump>
int dumpFile(const std::string& path, Dump dump) {
  std::string bytes;
  // The bytes are read as a string, then copied into the byte vector the dump functions take.
  if (std::string refused; !ToolReadInput(path, &bytes, &refused)) return ClTool::fail(refused);
  nlohmann::json json;
  std::string problem;
  if (!dump(std::vector<unsigned char>(bytes.begin(), bytes.end()), &json, &problem)) {
    // The dump's problem does not name the file, so the path is put in front of it.
    return ClTool::fail(path + ": " + problem);
  }
  return ClTool::writeOutput("", ToolJsonDump(json));
}

}  // namespace

int main(int argc, char** argv) {
  SOptions options;
  const std::vector<SToolOption> accepted = {{"--in", &options.in, nullptr},
                                             {"--out", &options.out, nullptr},
                                             {"--manifest", &options.manifest, nullptr},
                                             {"--audio-dir", &options.audioDir, nullptr}};
  // All commands share the four options, and main below refuses the combinations each command does
  // not use.
  const std::vector<SToolCommand> commands = {
      {"build", accepted, 1}, {"track", accepted, 1}, {"dump", accepted, 1}, {"dump-track", accepted, 1},
      {"synth", accepted, 1}};
  return gc_tool.main(argc, argv, commands, [&](const SToolCommandLine& line) {
    const std::string& command = line.command;
    const std::string& file = line.input();
    // The dump commands name their file as a bare argument; all the others read --in.
    const bool bDump = command == "dump" || command == "dump-track";
    // A dump given any option, or no file, is bad usage, so a stray --out is never silently
    // ignored.
    if (bDump && (file.empty() || !options.in.empty() || !options.out.empty() || !options.manifest.empty() ||
                  !options.audioDir.empty())) {
      return gc_tool.usageError(command + " takes one file and no options");
    }
    // For build, track and synth, a bare argument is refused, and the message points to --in.
    if (!bDump && !file.empty()) return gc_tool.usageError(command + " reads --in, not [" + file + "]");
    if (command == "dump") return dumpFile(file, SoundBankDump);
    if (command == "dump-track") return dumpFile(file, TrackDataDump);
    if (command == "build") return build(options);
    if (command == "track") return track(options);
    // synth is the only command left after the four checks above.
    return synth(options);
  });
}
