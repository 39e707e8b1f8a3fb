/*
 * Tests ClMonkeyMgr, which picks weighted program sets from a compiled script scheme and, on each
 * tick, writes button, stick, d-pad and pointer values into the pad records that the hardware
 * layer fills. Each test compiles a script into Scripts/ inside its own temporary directory, seeds
 * the shared generator, calls start with a script and a scheme name, and then ticks. The manager,
 * the script manager, the development settings, the system clock's frame time and the static pad
 * records are all global state. The fixture therefore sets them up in a fixed order and restores
 * them in reverse, and a session that must start afresh calls terminate and then initialize first.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Corvane/Data/ClDScriptData2.h"
#include "Corvane/Data/ClDScriptMgr2.h"
#include "Corvane/Development/ClDevINI.h"
#include "Corvane/Development/ClMonkeyMgr.h"
#include "Corvane/Input/ClInputHWtoKv.h"
#include "Corvane/System/ClClock.h"
#include "Corvane/Math/KvRandom.h"
#include "Corvane/UI/ClPointerTracker.h"
#include "Tests/Support/KvTestSupport.h"
#include "Tools/kdsc/KdsSource.h"

namespace {

// At 64 ticks per second, 0.25 s is exactly 16 ticks and 0.125 s is exactly 8.
constexpr f32 gc_fDT = 1.0f / 64.0f;  // exact in binary, so timers run out on exact ticks

// A tester script with every kind of input: weighted and repeated buttons, sticks and the d-pad, and a
// pointer program.
const char* const gc_pRichScript = R"(
Scheme_InGame = [
  { Weight = 3.0, Duration = 0.5 .. 1.5, Programs = [
      { Buttons = [ "A", [ "B", Weight = 2.0 ], [ "X", Repetitions = [ 2, 3 ] ], #LA, "RA", "DPAD" ],
        TimeBetweenPresses = 0.05 .. 0.3, TimeHeld = 0.02 .. 0.2, AllowButtonPressOverlap = "yes" },
      { Buttons = [ "START", "P1", "RTRIG" ], TimeBetweenPresses = 0.1 .. 0.4, TimeHeld = 0.1,
        AllowButtonPressOverlap = "no",
        Pointer = { TimeBetweenMoves = 0.05 .. 0.1, MoveLengths = 0.01 .. 0.1,
                    FractionOfProgramSetTimeToSnapToDetectors = 0.5 } } ] },
  { Weight = 1.0, Duration = 0.25, Programs = [
      { Buttons = [ "LB", "RB", "LTRIG", "SELECT", "P2", "Y" ], TimeBetweenPresses = 0.1, TimeHeld = 0.05,
        AllowButtonPressOverlap = "yes" } ] }
]
Scheme_UI = [
  { Weight = 1.0, Duration = 100.0, Programs = [
      { Buttons = [ [ "A", Repetitions = [ 3 ] ] ], TimeBetweenPresses = 0.25 .. 0.25, TimeHeld = 0.125,
        AllowButtonPressOverlap = "no" } ] }
]
)";

// Gives the manager a fixed list of pointer detectors. Each row of rects is {left, top, right,
// bottom}, and getDetectorRect does not check its index.
class CDetectors : public ClMonkeyPointerDetectors {
 public:
  i32 getDetectorCount() override { return static_cast<i32>(rects.size()); }
  void getDetectorRect(i32 i, f32* pLeft, f32* pTop, f32* pRight, f32* pBottom) override {
    *pLeft = rects[i][0];
    *pTop = rects[i][1];
    *pRight = rects[i][2];
    *pBottom = rects[i][3];
  }
  std::vector<std::vector<f32>> rects;
};

// Each test runs in its own temporary directory, so the relative "Scripts/" path the manager reads
// from never sees another test's files.
class Monkey : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = std::filesystem::current_path();
    // The directory is named after the current test, and the previous directory is kept so
    // TearDown can return to it.
    std::filesystem::current_path(KvTestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories("Scripts");
    ClDevINI::initialize();
    ClDScriptMgr2::initialize();
    ClMonkeyMgr::initialize();
    // Without this the system clock would report no frame time, and the manager's timers would
    // never run out.
    ClClock::m_aClockFrames[gc_uiCLOCK_SYSTEM].m_fFrameTime = gc_fDT;
    std::memset(ClInputHWtoKv::mp_aPadStates, 0, sizeof(ClInputHWtoKv::mp_aPadStates));
  }
  void TearDown() override {
    // The detectors are usually locals of the test body, so they are detached before the manager
    // shuts down and never left dangling.
    ClMonkeyMgr::setPointerDetectors(nullptr);
    ClMonkeyMgr::terminate();
    ClDScriptMgr2::terminate();
    ClDevINI::terminate();
    // Resets the frame time so that a later suite does not inherit the 1/64 s frame time set up
    // here.
    ClClock::m_aClockFrames[gc_uiCLOCK_SYSTEM].m_fFrameTime = 0.0f;
    std::filesystem::current_path(m_previous);
  }

  // Compiles KDS source text to a binary image and writes it to Scripts/<name>.kds. If parsing
  // fails, ASSERT_TRUE returns from this helper only, and the calling test goes on without the
  // file.
  static void writeScript(const char* pName, const std::string& text) {
    SKdsSourceNode root;
    std::string error;
    ASSERT_TRUE(KdsParseSource(text, pName, &root, &error)) << error;
    const std::vector<uint8_t> image = KdsWriteImage(root);
    std::ofstream file(std::string("Scripts/") + pName + ".kds", std::ios::binary);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }

  // Seeds the generator from "RANDOM_SEED", as the game's start-up does.
  static void seedFromSettings(const std::string& text) {
    // Restarting the settings drops any keys loaded earlier, so only the given text decides
    // RANDOM_SEED and FIXED_DT.
    ClDevINI::terminate();
    ClDevINI::initialize();
    ClDevINI::loadFromBuffer(text.data(), text.size(), "project.ini");
    sfmtInitGenRand(static_cast<u32>(ClDevINI::getInt("RANDOM_SEED")));
  }

  // Ticks as the hardware layer does (records zeroed first) and keeps pad record 0 of every tick.
  static std::vector<SInputPadState> run(i32 iTicks) {
    std::vector<SInputPadState> records;
    for (i32 i = 0; i < iTicks; ++i) {
      // The manager writes into records the hardware layer has just cleared. Zeroing every record
      // before each tick keeps one tick's presses from lingering into the next.
      std::memset(ClInputHWtoKv::mp_aPadStates, 0, sizeof(ClInputHWtoKv::mp_aPadStates));
      ClMonkeyMgr::tick();
      // Only record 0 is copied, by value, so later ticks cannot change what was kept.
      records.push_back(ClInputHWtoKv::mp_aPadStates[0]);
    }
    return records;
  }

  std::filesystem::path m_previous;
};

// Compares whole records byte for byte, so any difference in any input counts.
bool samePad(const SInputPadState& a, const SInputPadState& b) {
  return std::memcmp(&a, &b, sizeof(SInputPadState)) == 0;
}

TEST_F(Monkey, TheSameSeedDrivesPadRecordZeroTheSameWayTwice) {
  writeScript("monkey", gc_pRichScript);
  CDetectors detectors;
  detectors.rects = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.6f, 0.6f, 0.8f, 0.9f}};
  ClMonkeyMgr::setPointerDetectors(&detectors);

  // Each session tears the manager down and reseeds, so it replays from the same state. Running
  // 600 ticks takes 9.375 s at 1/64 s per tick, long enough to cross several sets of 0.5 to 1.5 s.
  auto session = [this](const char* pSettings) {
    ClMonkeyMgr::terminate();
    ClMonkeyMgr::initialize();
    seedFromSettings(pSettings);
    ClMonkeyMgr::start("monkey", "Scheme_InGame");
    return run(600);
  };
  const std::vector<SInputPadState> first = session("RANDOM_SEED 4242\n");
  // The draw count read after each session must match, which shows the two sessions drew alike and
  // not merely ended with the same pads.
  const u32 uiDraws = KvRandomGetDrawCount();
  const std::vector<SInputPadState> second = session("RANDOM_SEED 4242\n");
  EXPECT_EQ(KvRandomGetDrawCount(), uiDraws);
  ASSERT_EQ(first.size(), second.size());
  i32 iDiffering = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    iDiffering += samePad(first[i], second[i]) ? 0 : 1;
  }
  EXPECT_EQ(iDiffering, 0);

  // The run did press things, and another seed plays differently.
  i32 iActive = 0;
  for (const SInputPadState& pad : first) {
    // Counts the ticks on which any of these listed input slots is non-zero, summed over all
    // slots.
    for (i32 i : {0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 34, 35}) {
      iActive += pad.mp_afInputs[i] != 0.0f ? 1 : 0;
    }
    // Detectors are set for the whole run, so the pointer is reported on every tick and stays
    // within 0..1.
    EXPECT_EQ(pad.mp_afInputs[E_PAD_INPUT_POINTER_PRESENT], 1.0f);
    EXPECT_GE(pad.mp_afInputs[E_PAD_INPUT_POINTER_X], 0.0f);
    EXPECT_LE(pad.mp_afInputs[E_PAD_INPUT_POINTER_X], 1.0f);
  }
  EXPECT_GT(iActive, 100);
  // A seed only one apart must change more than 100 of the 600 ticks, so the seed really steers
  // the presses.
  const std::vector<SInputPadState> other = session("RANDOM_SEED 4243\n");
  i32 iDifferentTicks = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    iDifferentTicks += samePad(first[i], other[i]) ? 0 : 1;
  }
  EXPECT_GT(iDifferentTicks, 100);
}

// What a game around the tester changes from run to run: the frames' real lengths, the other draws from the engine's
// generator (whatever a loading frame or a screen does), and the pointer detectors the UI shows.
struct SAroundTheTester {
  const char* pName;
  f32 fClockFrame;       // the system clock's frame time the game gives the tester
  u32 uiOtherDraws;      // words the rest of the game draws between two ticks
  bool bDetectorsBlink;  // the detectors come and go
};

// With "FIXED_DT", the same seed presses the same buttons in the same ticks (the pointer's place aside, which
// follows the detectors), whatever the game around it does.
TEST_F(Monkey, UnderAFixedFrameTimeTheSeedAloneDecidesThePresses) {
  writeScript("monkey", gc_pRichScript);
  CDetectors detectors;
  ClMonkeyMgr::setPointerDetectors(&detectors);
  const auto session = [&](const SAroundTheTester& around) {
    ClMonkeyMgr::terminate();
    ClMonkeyMgr::initialize();
    // FIXED_DT 0.015625 is 1/64 s, the same as gc_fDT. Under it, the clock frame time set just
    // below is expected not to matter.
    seedFromSettings("RANDOM_SEED 500\nFIXED_DT 0.015625\n");
    ClClock::m_aClockFrames[gc_uiCLOCK_SYSTEM].m_fFrameTime = around.fClockFrame;
    ClMonkeyMgr::start("monkey", "Scheme_InGame");
    std::vector<SInputPadState> records;
    for (i32 iTick = 0; iTick < 900; ++iTick) {
      // Up to two extra draws are added per tick (iTick % 3), so the draws in between vary from
      // tick to tick as well as from run to run.
      for (u32 i = 0; i < around.uiOtherDraws + static_cast<u32>(iTick % 3); ++i) KvMath::randomUnitFloat();
      detectors.rects.clear();
      // When blinking, detectors are shown for 20 ticks and then gone for 20. Otherwise they are
      // set on every tick.
      if (!around.bDetectorsBlink || (iTick / 20) % 2 == 0) {
        detectors.rects = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.6f, 0.6f, 0.8f, 0.9f}};
      }
      std::memset(ClInputHWtoKv::mp_aPadStates, 0, sizeof(ClInputHWtoKv::mp_aPadStates));
      ClMonkeyMgr::tick();
      SInputPadState pad = ClInputHWtoKv::mp_aPadStates[0];
      // Pointer coordinates are cleared before comparing, since they follow the detectors, which
      // differ between runs.
      pad.mp_afInputs[E_PAD_INPUT_POINTER_X] = pad.mp_afInputs[E_PAD_INPUT_POINTER_Y] = 0.0f;
      records.push_back(pad);
    }
    return records;
  };
  const SAroundTheTester gc_aRuns[] = {
      {"a quiet game", gc_fDT, 0, false},
      {"slow frames", 0.1f, 0, false},
      {"frames of no time (a load)", 0.0f, 0, false},
      {"other draws", gc_fDT, 5, false},
      {"detectors coming and going", gc_fDT, 0, true},
      {"all of it", 0.05f, 2, true},
  };
  const std::vector<SInputPadState> reference = session(gc_aRuns[0]);
  i32 iPressedTicks = 0;
  // SInputPadState{} is a record with nothing pressed, so this counts the ticks that pressed
  // something.
  for (const SInputPadState& pad : reference) iPressedTicks += samePad(pad, SInputPadState{}) ? 0 : 1;
  EXPECT_GT(iPressedTicks, 100);
  // The loop includes the reference's own settings again, so a plain repeat run must also match.
  for (const SAroundTheTester& around : gc_aRuns) {
    const std::vector<SInputPadState> records = session(around);
    i32 iFirstDiffering = -1;
    for (size_t i = 0; i < records.size() && iFirstDiffering < 0; ++i) {
      if (!samePad(records[i], reference[i])) iFirstDiffering = static_cast<i32>(i);
    }
    EXPECT_EQ(iFirstDiffering, -1) << around.pName;
  }
}

TEST_F(Monkey, RepeatedPressesHoldReleaseAndWaitForTheWholeSequence) {
  writeScript("monkey", gc_pRichScript);
  // Scheme_UI has a single program pressing only A. Its intervals are fixed ranges (0.25 .. 0.25),
  // so the timing is the same whatever the seed.
  sfmtInitGenRand(7);
  ClMonkeyMgr::start("monkey", "Scheme_UI");
  // Names hash without case: "Monkey", as the game's modes write it, is the same cached script.
  EXPECT_EQ(ClDScriptMgr2::getScript("Monkey", nullptr), ClDScriptMgr2::getScript("monkey", nullptr));
  const std::vector<SInputPadState> records = run(100);
  std::string pattern;
  for (const SInputPadState& pad : records) {
    pattern += pad.mp_afInputs[E_PAD_INPUT_A] == 1.0f ? '#' : '.';
  }
  // First press after 0.25 s (tick 16); three holds of 0.125 s with gaps of 0.25 s; then the next press
  // 1.125 s after the first: (held + gap) x 2 + held + interval.
  const std::string expected = std::string(15, '.') + std::string(8, '#') + std::string(16, '.') +
                               std::string(8, '#') + std::string(16, '.') + std::string(8, '#') +
                               std::string(16, '.') + std::string(8, '#') + std::string(5, '.');
  // Worked through: 15 idle ticks, then A is held for 8, released for 16, three times over, and
  // held for 8 more. That makes 15 + 72 = 87, so the next sequence starts at index 87, since 1.125
  // s × 64 = 72 ticks. The string totals exactly 100, and substr keeps it at the run's length.
  EXPECT_EQ(pattern, expected.substr(0, 100));
  // Nothing else is pressed by this scheme.
  for (const SInputPadState& pad : records) {
    EXPECT_EQ(pad.mp_afInputs[E_PAD_INPUT_B], 0.0f);
  }
}

TEST_F(Monkey, SticksAndTheDpadFollowThePressDirection) {
  writeScript("monkey", R"(
Dirs = [ { Weight = 1.0, Duration = 100.0, Programs = [
  { Buttons = [ "DPAD", "LA", "RA" ], TimeBetweenPresses = 0.5, TimeHeld = 0.25, AllowButtonPressOverlap = "yes" }
] } ]
)");
  sfmtInitGenRand(99);
  ClMonkeyMgr::start("monkey", "Dirs");
  i32 iChecked = 0;
  // 64 × 20 ticks is 20 s, about forty 0.5 s press intervals, with overlap allowed.
  for (i32 iTick = 0; iTick < 64 * 20; ++iTick) {
    std::memset(ClInputHWtoKv::mp_aPadStates, 0, sizeof(ClInputHWtoKv::mp_aPadStates));
    ClMonkeyMgr::tick();
    const f32* pPad = ClInputHWtoKv::mp_aPadStates[0].mp_afInputs;
    // Only ticks with exactly one active press are checked, so every non-zero pad entry can be
    // traced to that press alone.
    if (ClMonkeyMgr::mp_daActivePresses.getCount() != 1) {
      continue;
    }
    const SMonkeyButtonPress& press = ClMonkeyMgr::mp_daActivePresses[0];
    const f32 x = press.mp_fDirectionX;
    const f32 y = press.mp_fDirectionY;
    // Whichever input it drives, a press's direction is a unit vector.
    EXPECT_NEAR(x * x + y * y, 1.0f, 1e-5f);
    // The press's input code picks the check: 14 checks the d-pad entries against the signs of x
    // and y, 17 checks the left stick and 19 the right stick. The right stick expects the
    // direction copied exactly, with no scaling.
    if (press.mp_iInputCode == 14) {
      EXPECT_EQ(pPad[E_PAD_INPUT_DPAD_UP], y > 0.0f ? 1.0f : 0.0f);
      EXPECT_EQ(pPad[E_PAD_INPUT_DPAD_DOWN], y < 0.0f ? 1.0f : 0.0f);
      EXPECT_EQ(pPad[E_PAD_INPUT_DPAD_LEFT], x < 0.0f ? 1.0f : 0.0f);
      EXPECT_EQ(pPad[E_PAD_INPUT_DPAD_RIGHT], x > 0.0f ? 1.0f : 0.0f);
    } else if (press.mp_iInputCode == 17) {
      EXPECT_EQ(pPad[E_PAD_INPUT_LEFT_STICK_X], x);
      EXPECT_EQ(pPad[E_PAD_INPUT_LEFT_STICK_Y], y);
    } else {
      ASSERT_EQ(press.mp_iInputCode, 19);
      EXPECT_EQ(pPad[E_PAD_INPUT_RIGHT_STICK_X], x);
      EXPECT_EQ(pPad[E_PAD_INPUT_RIGHT_STICK_Y], y);
    }
    ++iChecked;
  }
  EXPECT_GT(iChecked, 500);
}

TEST_F(Monkey, ThePointerWalksFreelyThenJumpsToDetectors) {
  writeScript("monkey", R"(
Walk = [ { Weight = 1.0, Duration = 2.0, Programs = [
  { Buttons = [], TimeBetweenPresses = 1.0, TimeHeld = 0.1, AllowButtonPressOverlap = "yes",
    Pointer = { TimeBetweenMoves = 0.0625, MoveLengths = 0.1, FractionOfProgramSetTimeToSnapToDetectors = 0.5 } }
] } ]
)");
  sfmtInitGenRand(5);
  // Without detectors the pointer only walks, inside the unit square.
  ClMonkeyMgr::start("monkey", "Walk");
  // Free movement lasts 2.0 s × 0.5 = 1.0 s of the set, which is 64 ticks.
  EXPECT_FLOAT_EQ(ClMonkeyMgr::mp_fFreeMovementTime, 1.0f);
  std::vector<SInputPadState> records = run(120);
  i32 iMoves = 0;
  for (size_t i = 1; i < records.size(); ++i) {
    const f32 x = records[i].mp_afInputs[E_PAD_INPUT_POINTER_X];
    const f32 y = records[i].mp_afInputs[E_PAD_INPUT_POINTER_Y];
    EXPECT_TRUE(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f) << x << "," << y;
    iMoves += x != records[i - 1].mp_afInputs[E_PAD_INPUT_POINTER_X] ? 1 : 0;
  }
  // TimeBetweenMoves of 0.0625 s is 4 ticks, so 120 ticks give about 30 moves. Moves that are
  // clamped at an edge leave x unchanged and are not counted.
  EXPECT_GE(iMoves, 10);  // a move every 4 ticks, some held at an edge

  // With detectors: free for the first half of the set, then on detector centres only; the UI's pointer tracker is
  // the source once it has been reset.
  const f32 aafRects[2][4] = {{0.1f, 0.1f, 0.3f, 0.5f}, {0.5f, 0.7f, 0.9f, 0.9f}};
  // The rectangles' centres are (0.2, 0.3) and (0.7, 0.8). After free movement ends, these are the
  // only places the pointer may be.
  const std::pair<f32, f32> first{(0.1f + 0.3f) / 2.0f, (0.1f + 0.5f) / 2.0f};
  const std::pair<f32, f32> second{(0.5f + 0.9f) / 2.0f, (0.7f + 0.9f) / 2.0f};
  const auto expectLateSpotsOnTheDetectors = [&](const char* pSource) {
    ClMonkeyMgr::start("monkey", "Walk");
    // Stopping one tick short of 128 keeps the whole run inside one set. Ticks from 70 onward lie
    // past the 64-tick free phase.
    records = run(127);  // the set lasts 128 ticks
    std::set<std::pair<f32, f32>> lateSpots;
    for (size_t i = 70; i < records.size(); ++i) {
      lateSpots.insert({records[i].mp_afInputs[E_PAD_INPUT_POINTER_X], records[i].mp_afInputs[E_PAD_INPUT_POINTER_Y]});
    }
    for (const auto& spot : lateSpots) {
      EXPECT_TRUE(spot == first || spot == second) << pSource << ": " << spot.first << "," << spot.second;
    }
    // Both centres must be visited, not just one.
    EXPECT_EQ(lateSpots.size(), 2u) << pSource;
  };
  CDetectors detectors;
  for (const f32* pRect : aafRects) detectors.rects.push_back({pRect[0], pRect[1], pRect[2], pRect[3]});
  ClMonkeyMgr::setPointerDetectors(&detectors);
  expectLateSpotsOnTheDetectors("the test's detectors");
  ClMonkeyMgr::setPointerDetectors(nullptr);
  // With the manager's own detectors detached, the pointer tracker's detectors are used. Those are
  // registered from each rectangle's first two values as one corner and its last two as the other.
  ClPointerTracker::reset();
  for (const f32* pRect : aafRects) {
    ClPointerTracker::registerDetector(nullptr, pRect, pRect + 2, E_POINTER_DETECTOR_WIDGET);
  }
  expectLateSpotsOnTheDetectors("the pointer tracker");
  // Frees the tracker's detectors so they do not carry over into later tests.
  ClPointerTracker::freeAllDetectors();
}

// A set of zero duration and no programs ends as soon as it starts, so each tick picks a new set.
TEST_F(Monkey, AnEmptySetIsReplacedAtTheNextTick) {
  writeScript("monkey", R"(
Short = [ { Weight = 1.0, Duration = 0, Programs = [] } ]
)");
  sfmtInitGenRand(1);
  ClMonkeyMgr::start("monkey", "Short");
  const u32 uiDraws = KvRandomGetDrawCount();
  run(3);
  // With a single set, each pick costs exactly one draw: three ticks give three draws.
  EXPECT_EQ(KvRandomGetDrawCount(), uiDraws + 3);  // one set pick per tick
  // With no pointer program, the move timer stays at FLT_MAX, so the pointer never moves.
  EXPECT_EQ(ClMonkeyMgr::mp_fMoveTimer, FLT_MAX);
}

TEST_F(Monkey, MalformedScriptsStopWithTheirMessages) {
  writeScript("monkey", R"(
Unknown = [ { Weight = 1.0, Duration = 9.0, Programs = [
  { Buttons = [ "TURBO" ], TimeBetweenPresses = 0.0, TimeHeld = 0.1, AllowButtonPressOverlap = "yes" } ] } ]
TwoPointers = [ { Weight = 1.0, Duration = 9.0, Programs = [
  { Buttons = [], TimeBetweenPresses = 1.0, TimeHeld = 0.1, AllowButtonPressOverlap = "yes",
    Pointer = { TimeBetweenMoves = 1.0, MoveLengths = 0.1, FractionOfProgramSetTimeToSnapToDetectors = 0.5 } },
  { Buttons = [], TimeBetweenPresses = 1.0, TimeHeld = 0.1, AllowButtonPressOverlap = "yes",
    Pointer = { TimeBetweenMoves = 1.0, MoveLengths = 0.1, FractionOfProgramSetTimeToSnapToDetectors = 0.5 } }
] } ]
ZeroWeight = [ { Weight = 0.0, Duration = 9.0, Programs = [] } ]
BadFraction = [ { Weight = 1.0, Duration = 9.0, Programs = [
  { Buttons = [], TimeBetweenPresses = 1.0, TimeHeld = 0.1, AllowButtonPressOverlap = "yes",
    Pointer = { TimeBetweenMoves = 1.0, MoveLengths = 0.1, FractionOfProgramSetTimeToSnapToDetectors = 1.5 } } ] } ]
ZeroRepetitions = [ { Weight = 1.0, Duration = 9.0, Programs = [
  { Buttons = [ [ "A", Repetitions = [ 0 ] ] ], TimeBetweenPresses = 0.0 .. 0.0, TimeHeld = 0.1,
    AllowButtonPressOverlap = "yes" } ] } ]
Overlap = [ { Weight = 1.0, Duration = 9.0, Programs = [
  { Buttons = [ "A" ], TimeBetweenPresses = 0.0, TimeHeld = 0.1, AllowButtonPressOverlap = "maybe" } ] } ]
)");
  sfmtInitGenRand(3);
  ClMonkeyMgr::start("monkey", "Unknown");
  // An unknown button name passes start and fails only on the first tick, when the button is read.
  EXPECT_KV_FATAL(ClMonkeyMgr::tick(), "Unknown Monkey input [TURBO]");
  // Pointer settings in more than one program, a zero weight and a fraction outside 0..1 are all
  // rejected by start itself.
  EXPECT_KV_ASSERT(ClMonkeyMgr::start("monkey", "TwoPointers"),
                   "Only define pointer movement for one program in a Monkey program set");
  EXPECT_KV_ASSERT(ClMonkeyMgr::start("monkey", "ZeroWeight"), "fWeight>KV_EPSILON");
  EXPECT_KV_ASSERT(ClMonkeyMgr::start("monkey", "BadFraction"),
                   "fFractionOfFreeMovement >= KV_ZERO && fFractionOfFreeMovement <= KV_ONE");
  // Zero repetitions and an overlap value other than "yes" or "no" pass start and are caught at
  // the first tick.
  ClMonkeyMgr::start("monkey", "ZeroRepetitions");
  EXPECT_KV_ASSERT(ClMonkeyMgr::tick(), "buttonDown.mp_iRepetitionsLeft >= 0");
  ClMonkeyMgr::start("monkey", "Overlap");
  EXPECT_KV_ASSERT(ClMonkeyMgr::tick(),
                   "pProgramRoot->getChild(\"AllowButtonPressOverlap\")->asStringObj() == \"yes\"");
  // A missing script file is fatal at start, with the script's name in the message.
  EXPECT_KV_FATAL(ClMonkeyMgr::start("nomonkey", "Unknown"), "Could not open script data file at [nomonkey]!");
}

}  // namespace
