// The sound-bank and track-data builder: its command line, what it builds (read back through the engine's
// checks), its archive lines, its reports of bad input, and the sounds it synthesizes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Audio/ClAudioTrackDataMgr.h"
#include "Tests/Support/AudioTestSupport.h"
#include "Tests/Support/KvTestSupport.h"
#include "Tests/Support/ToolVerdictTestSupport.h"
#include "Tests/Support/ToolWriteTestSupport.h"
#include "Tools/sbankc/SoundBankBuilder.h"

namespace {

// Runs the tool; its exit status, with everything it printed in *pOutput.
int run(const std::string& arguments, std::string* pOutput) {
  // Only the tool's own path is quoted; the arguments are appended as given, so the shell splits
  // them into words and callers pass paths without spaces or quotes.
  const SKvToolRun result = KvTestRunTool(KvTestShellQuote(SBANKC_PATH) + " " + arguments);
  *pOutput = result.out;
  // The tests here read this as 0 for success, 1 for input the tool refuses, and 2 for a command
  // line outside the usage.
  return result.iExit;
}

TEST(SbankcTool, SynthesizesBuildsListsAndDumps) {
  const std::string dir = KvTestTempDir("SbankcTool");
  // A 0.5 s mono sine at 24000 Hz and a 1 s stereo saw at 44100 Hz; the frame count checked below
  // follows from the first: 24000 × 0.5 = 12000 frames.
  std::ofstream(dir + "/sounds.json") << R"({"sounds": [
      {"file": "Tone.wav", "rate": 24000, "channels": 1, "seconds": 0.5, "layers": [{"wave": "sine", "frequency": 300}]},
      {"file": "Pad.ogg", "rate": 44100, "channels": 2, "seconds": 1.0, "layers": [{"wave": "saw", "frequency": 110}]}]})";
  std::string output;
  ASSERT_EQ(run("synth --in " + dir + "/sounds.json --out " + dir + "/Audio", &output), 0) << output;
  // libsndfile wants the format field zero when a file that is not raw is opened for reading, so
  // the struct starts zeroed; the second sf_open fills it in again.
  SF_INFO info = {};
  SNDFILE* pFile = sf_open((dir + "/Audio/Tone.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(info.samplerate, 24000);
  EXPECT_EQ(info.frames, 12000);
  sf_close(pFile);
  pFile = sf_open((dir + "/Audio/Pad.ogg").c_str(), SFM_READ, &info);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(info.channels, 2);
  // The type mask keeps the major format and drops the subtype, so the check asks only that the
  // .ogg name gave an Ogg container.
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
  sf_close(pFile);

  // Tone states its length, frequency and storage words; Pad names only its file and is streamed
  // and looped, so its length dumps as -1 and its manifest line says "plain".
  std::ofstream(dir + "/cues.json") << R"({"bank": "VOSK_SFX", "releaseTime": 0.3, "cues": [
      {"name": "Tone", "sources": [{"file": "Tone.wav", "length": 0.5, "frequency": 24000, "store": "compress encrypt"}],
       "pan": {"min": -0.5, "max": 0.5}, "categories": [0, 2]},
      {"name": "Pad", "sources": [{"file": "Pad.ogg"}], "stream": true, "loop": true}]})";
  ASSERT_EQ(run("build --in " + dir + "/cues.json --out " + dir + "/bank.iAudioSB --manifest " + dir +
                    "/lines.txt --audio-dir " + dir + "/Audio",
                &output),
            0)
      << output;
  const std::string lines = KvTestFileBytes(dir + "/lines.txt");
  // Each manifest line holds the word "file", the archive path under Audio/, the path on disk, and
  // the storage words, with "plain" for a source that named none.
  EXPECT_NE(lines.find("file Audio/Tone.wav " + dir + "/Audio/Tone.wav compress encrypt\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("file Audio/Pad.ogg " + dir + "/Audio/Pad.ogg plain\n"), std::string::npos) << lines;

  ASSERT_EQ(run("dump " + dir + "/bank.iAudioSB", &output), 0) << output;
  // parse throws on anything that is not JSON, which fails the test here.
  const nlohmann::json dump = nlohmann::json::parse(output);
  // The bank keeps only its name's hash, so the expected value is computed with the same
  // KvStrHash.
  EXPECT_EQ(dump["bankNameHash"], KvStrHash("VOSK_SFX"));
  EXPECT_FLOAT_EQ(dump["releaseTime"].get<float>(), 0.3f);
  ASSERT_EQ(dump["cues"].size(), 2u);
  // Cues are told apart by name hash, not by place, so the order of the dump does not matter; any
  // cue that is not Tone must be Pad.
  for (const nlohmann::json& cue : dump["cues"]) {
    if (cue["nameHash"] == KvStrHash("Tone")) {
      EXPECT_EQ(cue["sources"][0]["file"], "Tone.wav");
      EXPECT_FLOAT_EQ(cue["sources"][0]["frequency"].get<float>(), 24000.0f);
      EXPECT_FLOAT_EQ(cue["pan"]["min"].get<float>(), -0.5f);
      EXPECT_EQ(cue["categories"], nlohmann::json({0, 2}));
      EXPECT_FALSE(cue["stream"].get<bool>());
    } else {
      EXPECT_EQ(cue["nameHash"], KvStrHash("Pad"));
      EXPECT_TRUE(cue["stream"].get<bool>());
      EXPECT_TRUE(cue["loop"].get<bool>());
      EXPECT_FLOAT_EQ(cue["sources"][0]["length"].get<float>(), -1.0f);
    }
  }
  EXPECT_EQ(run("--help", &output), 0);
  EXPECT_NE(output.find("usage: sbankc build"), std::string::npos);
  // An unknown command gets the same exit status, 2, as the other command lines outside the usage.
  EXPECT_EQ(run("frobnicate", &output), 2);
}

// The bank the build packs for the game passes the engine's checks and holds the game's cues.
TEST(SbankcTool, TheGamesBankDumpsThroughTheEngine) {
  std::string output;
  // Quoted, so the configured path reaches the tool as one word whatever characters it holds.
  ASSERT_EQ(run("dump " + KvTestShellQuote(KV_CONTENT_BANK), &output), 0) << output;
  const nlohmann::json dump = nlohmann::json::parse(output);
  // The hashes are gathered first so that each expected cue may be found anywhere in the list.
  std::vector<unsigned int> hashes;
  for (const nlohmann::json& cue : dump["cues"]) {
    hashes.push_back(cue["nameHash"].get<unsigned int>());
  }
  EXPECT_NE(std::find(hashes.begin(), hashes.end(), 0x7EB38570u), hashes.end());  // "PlayerHitting"
  EXPECT_NE(std::find(hashes.begin(), hashes.end(), KvStrHash("InGameLoop1")), hashes.end());
}

// Bad input names the file with line and column, or the field; a damaged bank is refused by the engine's checks.
TEST(SbankcTool, ReportsBadInputByPlace) {
  const std::string dir = KvTestTempDir("SbankcBadInput");
  struct SCase {
    const char* pJson;
    const char* pReport;
  };
  const SCase cases[] = {
      {"{\"bank\": \"B\",\n \"cues\": [ }", "cues.json:2:12: "},
      {R"({"bank": "B", "cues": [{"name": "a", "sources": []}]})", "cues.json: cues[0].sources: a cue needs 1 to 8"},
      {R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav", "weight": 0.3}, {"file": "y.wav", "weight": 0.3}]}]})",
       "cues[0].sources: the weights add up to"},
      {R"({"bank": "B", "cues": [{"name": "a", "stream": true, "sources": [{"file": "x.ogg", "store": "compress"}]}]})",
       "cues[0].sources[0].store: a streamed source"},
      {R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}], "categories": [10]}]})",
       "cues[0].categories[0]: must be a whole number from 0 to 9"},
      {R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}], "volume": {"min": 0.1}}]})",
       "cues[0].volume: a range needs min and max"},
      {R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}]}, {"name": "A", "sources": [{"file": "x.wav"}]}]})",
       "[A] has the name hash of [a]"},
  };
  std::string output;
  for (const SCase& test : cases) {
    std::ofstream(dir + "/cues.json") << test.pJson;
    // The same cues.json is overwritten each round; only a fragment of the report is required, not
    // the whole message.
    EXPECT_EQ(run("build --in " + dir + "/cues.json --out " + dir + "/out.bank", &output), 1) << test.pJson;
    EXPECT_NE(output.find(test.pReport), std::string::npos) << output;
  }
  // Ten bytes of text are too short for a bank, so the dump refuses it with exit 1 and names the
  // file.
  std::ofstream(dir + "/short.bank") << "not a bank";
  EXPECT_EQ(run("dump " + dir + "/short.bank", &output), 1);
  EXPECT_NE(output.find("short.bank: too short"), std::string::npos) << output;
}

// Track lists compile into track data that dumps back through the engine's checks; a bank lists the track
// data of its sources beside them and insists that it exists.
TEST(SbankcTool, BuildsListsAndDumpsTrackData) {
  const std::string dir = KvTestTempDir("SbankcTracks");
  std::filesystem::create_directories(dir + "/Audio");
  // Ids may be names, stored as their KvStrHash, or whole numbers kept as they are (7 dumps as 7);
  // an event may repeat the one before (0.5 twice), and an empty list is allowed.
  std::ofstream(dir + "/tracks.json") << R"({"tracks": [{"id": "Beat", "events": [0.5, 0.5, 1.25]},
                                                         {"id": 7, "events": []}]})";
  std::string output;
  // Written into Audio so that the bank build below finds Song.iAudioTD beside Song.wav.
  ASSERT_EQ(run("track --in " + dir + "/tracks.json --out " + dir + "/Audio/Song.iAudioTD", &output), 0) << output;
  ASSERT_EQ(run("dump-track " + dir + "/Audio/Song.iAudioTD", &output), 0) << output;
  const nlohmann::json dump = nlohmann::json::parse(output);
  ASSERT_EQ(dump["tracks"].size(), 2u);
  EXPECT_EQ(dump["tracks"][0]["id"], KvStrHash("Beat"));
  EXPECT_EQ(dump["tracks"][0]["events"], nlohmann::json({0.5, 0.5, 1.25}));
  EXPECT_EQ(dump["tracks"][1]["id"], 7);
  EXPECT_EQ(dump["tracks"][1]["events"], nlohmann::json::array());

  // Four bytes stand for each source; the build below accepts them as they are.
  std::ofstream(dir + "/Audio/Song.wav") << "RIFF";
  std::ofstream(dir + "/Audio/Other.wav") << "RIFF";
  // trackData asks for a .iAudioTD of the same stem beside the source: Song has one, Other does
  // not, so the first build fails naming Other's; after Song's track data is copied to Other's
  // name the same command passes.
  std::ofstream(dir + "/cues.json") << R"({"bank": "VOSK_SFX", "cues": [
      {"name": "Song", "sources": [{"file": "Song.wav", "trackData": true}], "stream": true},
      {"name": "Other", "sources": [{"file": "Other.wav", "trackData": true}]}]})";
  const std::string build = "build --in " + dir + "/cues.json --out " + dir + "/bank.iAudioSB --manifest " + dir +
                            "/lines.txt --audio-dir " + dir + "/Audio";
  EXPECT_EQ(run(build, &output), 1);
  EXPECT_NE(output.find("the track data [Other.iAudioTD] of source [Other.wav] is not in"), std::string::npos) << output;
  std::filesystem::copy_file(dir + "/Audio/Song.iAudioTD", dir + "/Audio/Other.iAudioTD");
  ASSERT_EQ(run(build, &output), 0) << output;
  const std::string lines = KvTestFileBytes(dir + "/lines.txt");
  // Track data goes in with "compress encrypt", while the streamed Song.wav, which named no
  // storage, is "plain".
  EXPECT_NE(lines.find("file Audio/Song.iAudioTD " + dir + "/Audio/Song.iAudioTD compress encrypt\n"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("file Audio/Other.iAudioTD "), std::string::npos) << lines;
  EXPECT_NE(lines.find("file Audio/Song.wav " + dir + "/Audio/Song.wav plain\n"), std::string::npos) << lines;

  struct SCase {
    const char* pJson;
    const char* pReport;
  };
  const SCase cases[] = {
      {"{\"tracks\": [\n  {\"id\": 1, \"events\": [1,]}]}", "tracks.json:2:26: "},
      {R"({"tracks": [{"id": 1, "events": [1.0, 0.5]}]})", "tracks.json: tracks[0].events[1]: comes before"},
      {R"({"tracks": [{"id": -1, "events": []}]})", "tracks[0].id: must be a name or a whole number"},
      {R"({"tracks": [{"events": [1.0]}]})", "tracks[0].id: a track needs an id"},
      {R"({"tracks": [{"id": 2, "events": ["soon"]}]})", "tracks[0].events[0]: must be a number"},
      {R"({"music": []})", "tracks: the track list needs its tracks"},
  };
  for (const SCase& test : cases) {
    std::ofstream(dir + "/tracks.json") << test.pJson;
    EXPECT_EQ(run("track --in " + dir + "/tracks.json --out " + dir + "/bad.iAudioTD", &output), 1) << test.pJson;
    EXPECT_NE(output.find(test.pReport), std::string::npos) << output;
  }
  // A 16-byte file made by hand that the engine's checks refuse; the report starts with the file
  // name and names its track array.
  std::ofstream(dir + "/damaged.iAudioTD") << std::string("\x40\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0", 16);
  EXPECT_EQ(run("dump-track " + dir + "/damaged.iAudioTD", &output), 1);
  EXPECT_NE(output.find("damaged.iAudioTD: the track array"), std::string::npos) << output;
  // Leaving out --out is a command-line error, exit 2, not an input error.
  EXPECT_EQ(run("track --in " + dir + "/tracks.json", &output), 2);
}

// The music's track data the build packs for the game dumps through the engine: a bar and a beat track.
TEST(SbankcTool, TheGamesTrackDataDumpsThroughTheEngine) {
  std::string output;
  // The game's track data must hold exactly two tracks, Bar then Beat, with Beat's events at 1.0
  // and 3.0.
  ASSERT_EQ(run("dump-track " + KvTestShellQuote(KV_CONTENT_TRACK_DATA), &output), 0) << output;
  const nlohmann::json dump = nlohmann::json::parse(output);
  ASSERT_EQ(dump["tracks"].size(), 2u);
  EXPECT_EQ(dump["tracks"][0]["id"], KvStrHash("Bar"));
  EXPECT_EQ(dump["tracks"][1]["id"], KvStrHash("Beat"));
  EXPECT_EQ(dump["tracks"][1]["events"], nlohmann::json({1.0, 3.0}));
}

// Input the library cannot hold or of the wrong shape, and values no cue can use, are refused with the file and
// the field; nothing is written and the tool never ends by an abort.
TEST(SbankcTool, RefusesOutOfRangeNumbersWrongShapesAndUnusableValues) {
  const std::string dir = KvTestTempDir("SbankcRefuses");
  struct SCase {
    const char* pCommand;  // build, track or synth
    const char* pJson;
    const char* pReport;
  };
  // 1e400 is out of range for a double, so the parse itself refuses it for each command;
  // -2147483649 is parsed and then refused by the volume range; 1e39 fits a double but exceeds the
  // largest 32-bit float, about 3.4e38; 18446744073709551615 is the largest unsigned 64-bit value.
  // The last synth cases check the list's shape step by step.
  const SCase cases[] = {
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}], "volume": 1e400}]})",
       "in.json: error: a number out of range"},
      {"track", R"({"tracks": [{"id": 1, "events": [1e400]}]})", "in.json: error: a number out of range"},
      {"synth", R"({"sounds": [{"file": "a.wav", "seconds": 1e400}]})", "in.json: error: a number out of range"},
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}], "volume": -2147483649}]})",
       "in.json: cues[0].volume: must lie in [0, 1]"},
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}], "pitch": {"min": 0, "max": 2}}]})",
       "in.json: cues[0].pitch.min: must lie in (0, "},
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}], "pan": {"min": 0.5, "max": -0.5}}]})",
       "in.json: cues[0].pan: the range's min is above its max"},
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav", "frequency": 0}]}]})",
       "in.json: cues[0].sources[0].frequency: must lie in (0, "},
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav", "length": -0.5}]}]})",
       "in.json: cues[0].sources[0].length: must lie in [0, "},
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav", "weight": 1e39}]}]})",
       "in.json: cues[0].sources[0].weight: does not fit a 32-bit float"},
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}], "ducking": [5]}]})",
       "in.json: cues[0].ducking[0]: must be an object"},
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}], "ducking": [{"category": 1, "hold": -1}]}]})",
       "in.json: cues[0].ducking[0].hold: must lie in [0, "},
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}], "multichannel": [[1]]}]})",
       "in.json: cues[0].multichannel[0]: must be an object"},
      {"build", R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x.wav"}], "multichannel": [{"type": 18446744073709551615}]}]})",
       "in.json: cues[0].multichannel[0].type: must be a whole number from 0 to 1"},
      {"synth", R"([{"file": "a.wav", "seconds": 1}])", "in.json: the sound list: must be an object"},
      {"synth", R"({"sound": [{"file": "a.wav", "seconds": 1}]})", "in.json: sounds: the sound list needs its sounds"},
      {"synth", R"({"sounds": {"file": "a.wav"}})", "in.json: sounds: must be a list"},
      {"synth", R"({"sounds": []})", "in.json: sounds: lists no sound"},
      {"synth", R"({"sounds": [{"file": "a.wav", "seconds": 1}, {"file": "b.wav", "seconds": 1, "layers": [3]}]})",
       "in.json: sounds[1].layers[0]: must be an object"},
      {"synth", R"({"sounds": [{"file": "a.wav", "seconds": 1, "layers": [{"wave": 7}]}]})",
       "in.json: sounds[0].layers[0].wave: must be a text"},
  };
  for (const SCase& test : cases) {
    // Cleared first, so the check at the end of the round sees only what this case wrote.
    std::filesystem::remove_all(dir + "/out");
    std::ofstream(dir + "/in.json") << test.pJson;
    std::string output;
    // synth writes into a folder and the other commands write a file inside out, so in every case
    // anything written would appear under out.
    const std::string command = std::string(test.pCommand) + " --in " + dir + "/in.json --out " + dir + "/out" +
                                (std::string(test.pCommand) == "synth" ? "" : "/file");
    EXPECT_EQ(run(command, &output), 1) << test.pJson << "\n" << output;
    EXPECT_NE(output.find(test.pReport), std::string::npos) << test.pJson << "\n" << output;
    // Either out was never made or it was left empty; both count as nothing written.
    EXPECT_TRUE(!std::filesystem::exists(dir + "/out") || std::filesystem::is_empty(dir + "/out")) << test.pJson;
  }
}

// What the engine accepts dumps as valid JSON: a source name's bytes that are not UTF-8 stand for the characters
// of their values. Bytes of a file in a message are escaped.
TEST(SbankcTool, DumpsAreValidJsonAndMessagesEscapeControlBytes) {
  const std::string dir = KvTestTempDir("SbankcBytes");
  nlohmann::json cues;
  std::string problem;
  std::vector<u8> bank;
  std::vector<SSoundBankSourceFile> sources;
  // The bank is built in-process with the library's own parse and compile, so the test has its
  // bytes to change one of them.
  ASSERT_TRUE(SoundBankParseJson(R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "cafe.wav"}]}]})", "x",
                                 &cues, &problem));
  ASSERT_TRUE(SoundBankCompile(cues, "x", &bank, &sources, &problem)) << problem;
  const std::string text(bank.begin(), bank.end());
  const size_t uiName = text.find("cafe.wav");
  ASSERT_NE(uiName, std::string::npos);
  // uiName + 3 is the "e" of "cafe.wav"; the single byte 0xE9 is not UTF-8, and the dump must show
  // it as the character of the same value, U+00E9, so its output still parses as JSON.
  bank[uiName + 3] = 0xE9;
  KvTestWriteFile(dir + "/bank.iAudioSB", bank);
  std::string output;
  ASSERT_EQ(run("dump " + dir + "/bank.iAudioSB", &output), 0) << output;
  nlohmann::json dump;
  ASSERT_NO_THROW(dump = nlohmann::json::parse(output)) << output;
  EXPECT_EQ(dump["cues"][0]["sources"][0]["file"], "caf\u00e9.wav");

  std::filesystem::create_directories(dir + "/Audio");
  // The source name holds an escape byte and a bell byte; no such file exists, so the build fails
  // naming it, and the message must spell those bytes out as \x1B and \x07 and hold no raw escape
  // byte.
  std::ofstream(dir + "/cues.json") << R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "x\u001b[2J\u0007.wav"}]}]})";
  EXPECT_EQ(run("build --in " + dir + "/cues.json --out " + dir + "/b.bank --manifest " + dir + "/m.txt --audio-dir " +
                    dir + "/Audio",
                &output),
            1);
  EXPECT_NE(output.find("source [x\\x1B[2J\\x07.wav] is not in"), std::string::npos) << output;
  EXPECT_EQ(output.find('\x1B'), std::string::npos);
}

// The sources a cue list names are taken from --audio-dir by the tools' folder rule: what is no file there, or a file
// that cannot be read (none: one that no one may read), fails the build in one line naming it with what it is, and
// nothing is written, by a user that file modes bind and who may write the outputs.
TEST(SbankcTool, ASourceThatIsNoReadableFileIsNamedWithWhatItIs) {
  // Each case puts something other than a readable file at Audio/Tone.wav: a pipe, a socket, a
  // folder, a symlink loop, or a file with mode 0.
  const std::pair<std::optional<EKvNotAFile>, const char*> aCases[] = {
      {EKvNotAFile::Fifo, "is a pipe"},         {EKvNotAFile::Socket, "is a socket"},
      {EKvNotAFile::Folder, "is a folder"},     {EKvNotAFile::SelfLoop, "is a symlink loop"},
      {std::nullopt, "cannot be opened: Permission denied"}};
  int iCase = 0;
  for (const auto& [eKind, pWhy] : aCases) {
    SCOPED_TRACE(pWhy);
    const std::string dir = KvTestTempDir("SbankcSource" + std::to_string(iCase++));
    std::filesystem::create_directories(dir + "/Audio");
    // Writable by all, so the build run below can write its outputs here whatever user it runs as.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    std::ofstream(dir + "/cues.json") << R"({"bank": "B", "cues": [{"name": "a", "sources": [{"file": "Tone.wav"}]}]})";
    const std::string source = dir + "/Audio/Tone.wav";
    // For the not-a-file kinds the bytes go to Tone.wav.real and Tone.wav itself becomes that
    // kind; in the last case they go to Tone.wav, whose mode is then set to 0 so no one may read
    // it.
    KvTestWriteBytes(source + (eKind ? ".real" : ""), "RIFF");
    ASSERT_TRUE(eKind ? KvTestMakeNotAFile(*eKind, source) : chmod(source.c_str(), 0) == 0);
    // No limit on file size, so the source is the only thing that can fail the build.
    const SKvToolRun result = KvTestRunToolWithFileLimit(
        KvTestShellQuote(SBANKC_PATH) + " build --in " + dir + "/cues.json --out " + dir + "/b.iAudioSB --manifest " +
            dir + "/m.txt --audio-dir " + dir + "/Audio </dev/null",
        RLIM_INFINITY, true);
    EXPECT_EQ(result.iExit, 1);
    // The whole output is one line: the source's full path, then the reason taken from the case.
    EXPECT_EQ(result.out, source + ": error: cannot take the file (it " + pWhy + ")\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/m.txt") || std::filesystem::exists(dir + "/b.iAudioSB"));
  }
}

// The command line: options with their values, one file for the dumps, and nothing else.
TEST(SbankcTool, CommandLinesOutsideTheUsageAreRefused) {
  const std::string dir = KvTestTempDir("SbankcArgs");
  // Each is outside the usage: nothing, an option with no value, an unknown option, a file where
  // options belong, a dump with no file or with two, a dump given options, and synth with no
  // --out; each gets exit 2 and the usage text.
  for (const char* pArguments : {"", "build --in", "build --in a.json --out b --bogus c", "build a.json",
                                 "dump", "dump a b", "dump --in a", "dump-track --out x a", "synth --in a.json"}) {
    std::string output;
    EXPECT_EQ(run(pArguments, &output), 2) << pArguments << "\n" << output;
    EXPECT_NE(output.find("usage: sbankc"), std::string::npos) << pArguments;
  }
}

// What "sbankc dump-track" accepts, the track-data manager loads from the data root, and the other way round: the
// game's track data as built, all zero (a file of no tracks, which both take), and cut in half.
TEST(SbankcTool, TheTrackDumpAcceptsWhatTheLoaderAccepts) {
  const CVerdictDataRoot root("sbankc-verdict");
  // Writes the bytes as Audio/<stem>.iAudioTD under the data root and loads that name; the manager
  // is started and stopped around each load, so no earlier load can carry over into the answer.
  const auto loads = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string name = std::filesystem::path(path).stem().string();
    CVerdictDataRoot::write("Audio/" + name + ".iAudioTD", bytes);
    ClAudioTrackDataMgr::initialize();
    const bool bLoaded = ClAudioTrackDataMgr::load(name.c_str()) != nullptr;
    ClAudioTrackDataMgr::terminate();
    return bLoaded;
  };
  // For the game's track data the three answers stand for the file as built, all zero, and cut in
  // half: the first two are taken and the last refused, and the tool and the loader must agree on
  // each; cut copies go under the root's cuts folder.
  KvTestToolAgreesWithTheLoader(KvTestShellQuote(SBANKC_PATH) + " dump-track",
                                {{KV_CONTENT_TRACK_DATA, {true, true, false}}}, root.path() + "/cuts", loads);
}

}  // namespace
