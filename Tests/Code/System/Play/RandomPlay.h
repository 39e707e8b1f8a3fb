// The game played at random, from the title on, for a while of its mix: by a player of the test's own that sends keys
// and clicks through the X server (XTest) at random moments, and by the game's own random-input tester
// ("MONKEY_SCHEME Scheme_UI"). Each run has a seed, printed at its start and named in its failures; the player's seed
// also fixes the game's ("RANDOM_SEED"). A run passes when the game stops on nothing (no assertion or fatal error on
// its output, no crash report in its store's crashes/) and ends with exit code 0 on SIGINT at the end.
//
// The player presses the keys that take the player into and out of every screen (Return, Escape, Backspace, the
// arrows, Space, Tab and the letters the game maps: W A S D E Q R L O and the punches' J K I) and clicks the mouse's
// buttons, half of the clicks where the menus stand their buttons (the middle of the picture) and half anywhere in
// the window, 20 to 120 ms of mix apart. Quit on the main menu ends the game through its normal shutdown: the run
// checks that ending as it checks the last one and starts the game again (its store, and so its profile, kept), so
// that the whole time is played. The random-input tester hides Quit and never ends the game.
//
// The game's testers play too: the random-input tester from the title ("MONKEY_SCHEME Scheme_UI", which the game
// switches to its in-play scheme in a level and back), the same tester put straight into a level ("SKIP_UI 1",
// "Scheme_InGame"), and the pad tester ("PAD_MONKEY 1"). In the build without sanitizers the game runs on the C
// library's checking heap (libc_malloc_debug with glibc.malloc.check=3 and freed blocks overwritten), so that a
// block written after its end or freed twice stops the game where it happens.
//
// For runs by hand and campaigns: GRINDLOW_RANDOM_PLAY_SEEDS (seeds, comma-separated) and GRINDLOW_RANDOM_PLAY_SECONDS
// (seconds of mix a run) replace a suite's own seeds and length; GRINDLOW_RANDOM_PLAY_SCREEN sets the X server's
// screen ("1920x1080x24"), GRINDLOW_RANDOM_PLAY_WM=1 runs a window manager (openbox) on it, and
// GRINDLOW_RANDOM_PLAY_SETTINGS adds lines to the game's project.ini (separated by ";", e.g. "FIXED_DT 0.0166", under
// which a tester's presses replay with the seed).
#pragma once

#include <random>
#include <sstream>

#include "Tests/Code/System/Play/FrontEndPlay.h"

// Who plays a run: the test's keys and clicks, the game's random-input tester from the title or put into a level,
// or the game's pad tester.
enum class ERandomPlayer { Keys, Tester, InPlayTester, PadTester };
struct SRandomPlayRun {
  ERandomPlayer ePlayer;
  unsigned uiSeed;
  double dSeconds;  // of mix
};
inline void PrintTo(const SRandomPlayRun& run, std::ostream* pOut) {
  static const char* const s_apNames[] = {"keys", "tester", "in-play tester", "pad tester"};
  *pOut << s_apNames[static_cast<int>(run.ePlayer)] << " seed " << run.uiSeed << ", " << run.dSeconds << " s";
}
inline std::string KvTestRandomPlayRunName(const ::testing::TestParamInfo<SRandomPlayRun>& info) {
  return "Seed" + std::to_string(info.param.uiSeed);
}

// A player's runs: one for each seed, each played for the seconds, unless the environment names its own.
inline std::vector<SRandomPlayRun> KvTestRandomPlayRuns(ERandomPlayer ePlayer, std::vector<unsigned> seeds,
                                                        double dSeconds) {
  if (const char* pSeeds = std::getenv("GRINDLOW_RANDOM_PLAY_SEEDS")) {
    seeds.clear();
    std::stringstream list(pSeeds);
    for (std::string seed; std::getline(list, seed, ',');) {
      if (!seed.empty()) seeds.push_back(static_cast<unsigned>(std::stoul(seed)));
    }
  }
  if (const char* pSeconds = std::getenv("GRINDLOW_RANDOM_PLAY_SECONDS")) dSeconds = std::atof(pSeconds);
  std::vector<SRandomPlayRun> runs;
  for (unsigned uiSeed : seeds) runs.push_back({ePlayer, uiSeed, dSeconds});
  return runs;
}

// One game played for the run's seconds of mix from a fresh store, by the run's player with the run's seed (the
// game's "RANDOM_SEED" too).
class RandomPlay : public FrontEndPlay, public ::testing::WithParamInterface<SRandomPlayRun> {
 protected:
  std::string dataRoot() override {
    static const char* const s_apPlayerSettings[] = {"", "MONKEY_SCHEME Scheme_UI\n",
                                                     "SKIP_UI 1\nMONKEY_SCHEME Scheme_InGame\n", "PAD_MONKEY 1\n"};
    std::string settings = "SKIP_SPLASH 1\nRANDOM_SEED " + std::to_string(seed()) + "\n" +
                           s_apPlayerSettings[static_cast<int>(GetParam().ePlayer)];
    if (const char* pMore = std::getenv("GRINDLOW_RANDOM_PLAY_SETTINGS")) {
      std::stringstream lines(pMore);
      for (std::string line; std::getline(lines, line, ';');) settings += line + "\n";
    }
    return dataRootWith(settings);
  }
  std::string screen() const override {
    const char* pScreen = std::getenv("GRINDLOW_RANDOM_PLAY_SCREEN");
    return pScreen != nullptr ? pScreen : FrontEndPlay::screen();
  }
  void onServerUp() override {
    const char* pWindowManager = std::getenv("GRINDLOW_RANDOM_PLAY_WM");
    if (pWindowManager != nullptr && std::string(pWindowManager) == "1") startWindowManager();
  }
  std::vector<std::string> environment(const std::string& wav) const override {
    std::vector<std::string> environment = FrontEndPlay::environment(wav);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    environment.push_back("LD_PRELOAD=libc_malloc_debug.so.0");
    environment.push_back("GLIBC_TUNABLES=glibc.malloc.check=3:glibc.malloc.perturb=165");
#endif
    return environment;
  }
  void SetUp() override {
    std::printf("random play seed %u\n", seed());
    std::fflush(stdout);
    FrontEndPlay::SetUp();
  }
  unsigned seed() const { return GetParam().uiSeed; }

  // The run: a key or a click every 20 to 120 ms of mix, or the tester alone (checked every second of mix).
  void play() {
    std::mt19937 random(seed());
    if (GetParam().ePlayer == ERandomPlayer::Keys) {
      playFor([&] { return randomStep(random); });
    } else {
      playFor([] { return 1.0; });
    }
  }

 private:
  // Plays until the mix holds the run's seconds, one step() at a time, each after the wait it answers (seconds of
  // mix), starting the game again whenever it ended through its normal shutdown (a quit); then SIGINT. Fails, with
  // the seed and the last steps, on any other ending or a stop on its way.
  template <typename F>
  void playFor(F step) {
    double dPlayed = 0.0;
    int iRestarts = 0;
    while (dPlayed < GetParam().dSeconds) {
      m_tap.poll();
      const size_t uiBefore = m_tap.frames();
      const double dWait = step();
      const bool bRuns = mixFor(dWait);
      dPlayed += m_tap.rate() > 0 ? static_cast<double>(m_tap.frames() - uiBefore) / m_tap.rate() : 0.0;
      if (bRuns) continue;
      ASSERT_TRUE(endedCleanly(m_game.endedStatus()))
          << "seed " << seed() << ", " << dPlayed << " s into the play; the last steps:\n" << lastSteps();
      ++iRestarts;
      note("the game quit; started again");
      ASSERT_TRUE(startGame()) << "seed " << seed();
    }
    std::printf("random play seed %u: %.1f s of mix, %d restarts after a quit\n", seed(), dPlayed, iRestarts);
    EXPECT_TRUE(endsCleanlyOnSigint()) << "seed " << seed() << "; the last steps:\n" << lastSteps();
  }

  // Keeps what a step did, with the mix's time, for the failure messages (the last 40).
  void note(const std::string& what) {
    const double dAt = m_tap.rate() > 0 ? static_cast<double>(m_tap.frames()) / m_tap.rate() : 0.0;
    m_steps.push_back(std::to_string(dAt) + " s: " + what);
    if (m_steps.size() > 40) m_steps.erase(m_steps.begin());
  }
  std::string lastSteps() const {
    std::string out;
    for (const std::string& step : m_steps) out += "  " + step + "\n";
    return out;
  }

  struct SKey {
    KeySym key;
    const char* pName;
    int iWeight;
  };
  // The menus' ways in and out weigh most; the letters and the punches come now and then (in play they move and
  // fight, in the menus E accepts, Q and Backspace go back, R retries, L opens the leaderboards, O the options).
  static constexpr SKey gc_aKEYS[] = {
      {XK_Return, "Return", 14}, {XK_Escape, "Escape", 8}, {XK_BackSpace, "Backspace", 4}, {XK_Up, "Up", 12},
      {XK_Down, "Down", 12},     {XK_Left, "Left", 8},     {XK_Right, "Right", 8},         {XK_space, "Space", 3},
      {XK_Tab, "Tab", 1},        {XK_w, "W", 2},           {XK_a, "A", 2},                 {XK_s, "S", 2},
      {XK_d, "D", 2},            {XK_e, "E", 3},           {XK_q, "Q", 2},                 {XK_r, "R", 2},
      {XK_l, "L", 3},            {XK_o, "O", 2},           {XK_j, "J", 1},                 {XK_k, "K", 2},
      {XK_i, "I", 1}};

  // One key tapped or one click, held 10 to 90 ms (the server lets go); the wait before the next, 20 to 120 ms.
  double randomStep(std::mt19937& random) {
    const auto uniform = [&random](int iLow, int iHigh) {
      return std::uniform_int_distribution<int>(iLow, iHigh)(random);
    };
    const unsigned long ulHeld = static_cast<unsigned long>(uniform(10, 90));
    if (uniform(0, 99) < 65) {
      int iTotal = 0;
      for (const SKey& key : gc_aKEYS) iTotal += key.iWeight;
      int iPick = uniform(0, iTotal - 1);
      const SKey* pKey = gc_aKEYS;
      while (iPick >= pKey->iWeight) iPick -= (pKey++)->iWeight;
      note(std::string("key ") + pKey->pName + " for " + std::to_string(ulHeld) + " ms");
      XTestFakeKeyEvent(m_pX, XKeysymToKeycode(m_pX, pKey->key), True, CurrentTime);
      XTestFakeKeyEvent(m_pX, XKeysymToKeycode(m_pX, pKey->key), False, ulHeld);
    } else {
      // Half of the clicks where the menus' buttons stand (scene x within 100 of the middle, y from 100 above it to
      // 120 below), half anywhere in the window; one in eight with the right button (back in the menus).
      XWindowAttributes window{};
      gameWindow(&window);
      SBox area = uniform(0, 1) == 0 ? sceneBox(0, 10, 100, 110)
                                     : SBox{window.x, window.y, window.x + window.width, window.y + window.height};
      const int x = uniform(area.iLeft, std::max(area.iLeft, area.iRight - 1));
      const int y = uniform(area.iTop, std::max(area.iTop, area.iBottom - 1));
      const unsigned uiButton = uniform(0, 7) == 0 ? 3 : 1;
      note("click " + std::to_string(uiButton) + " at " + std::to_string(x) + ", " + std::to_string(y));
      XTestFakeMotionEvent(m_pX, 0, x, y, CurrentTime);
      XTestFakeButtonEvent(m_pX, uiButton, True, CurrentTime);
      XTestFakeButtonEvent(m_pX, uiButton, False, ulHeld);
    }
    XSync(m_pX, False);
    return uniform(20, 120) / 1000.0;
  }

  std::vector<std::string> m_steps;
};
