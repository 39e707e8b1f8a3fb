// The results screen, the unlock popup and the pause menu's how-to-play pages, run through the registry by name on
// screen sets holding every widget they name: records raised per game type, story progress and the continue
// rule, the upload's board (none with "INFINITE_FUEL"), the unlock chosen and shown one kind at a time, the save,
// the tick's rank request, leave, retry and continue, and the saved switch history.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "Code/GameModes/ClGameModeCatFPS.h"
#include "Code/Objects/Backgrounds.h"
#include "Code/Objects/ClLevelMgr.h"
#include "Code/Objects/GAMEWorldLinks.h"
#include "Code/UI/GAMEScreenPause.h"
#include "Code/UI/GAMEUI_Leaderboard.h"
#include "Code/UI/GAMEUI_Results.h"
#include "Code/UI/GAMEUI_UnlockPopup.h"
#include "Corvane/Language/KvLangID.h"
#include "Corvane/Stats/ClScoreLeaderboardMgr.h"
#include "Corvane/Store/ClSaveGameUtility.h"
#include "Tests/Code/UI/GAMEScreensTestSupport.h"
#include "Tests/Corvane/Store/SteamMgrTestFixture.h"
#include "Tests/Support/KvTestSupport.h"
#include "Tests/Support/WorldTestSupport.h"
#include "Tools/LangC/LangCompiler.h"
#include "Tests/Support/GameHooksDoubles.h"

namespace {

// Builds a JSON fragment of leaf widgets, each entry followed by a comma, so the caller must
// append another element or drop the last comma. For example, {"a", "b"} gives {"name":
// "a"},{"name": "b"},
std::string leaves(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += R"({"name": ")" + name + R"("},)";
  return out;
}

// Builds the screen-set description that SetUp loads. It has the eight screens listed in
// TopLevelSwitcher's "switched" list, plus HowToPlaySwitcher, which is a child of TopLevelSwitcher
// but is not in that list. Results holds every Results widget the tests name, together with the
// unlock popup's own switcher.
std::string resultsScreen() {
  std::vector<std::string> names = {"ResultsGameMode", "ResultsRankingText", "ResultsRankingLabel",
                                    "ResultsStageReachedName", "ResultsStageReachedValue"};
  // Four blocks times four values gives sixteen names. For example, "ResultsStory" with
  // "KillsValue" gives "ResultsStoryKillsValue", and the plain "Results" block gives
  // "ResultsKillsValue".
  for (const char* pBlock : {"ResultsStory", "ResultsMarathon", "ResultsSurvivor", "Results"}) {
    for (const char* pValue : {"ScoreValue", "KillsValue", "ComboValue", "DistanceValue"}) {
      names.push_back(std::string(pBlock) + pValue);
    }
  }
  // Each name here gets the "Results" prefix, so "Star3" becomes "ResultsStar3" and "Prompt"
  // becomes "ResultsPrompt".
  for (const char* pName :
       {"StoryStarNextLabel", "StoryStarNextValue", "StoryMoreStarsRequired", "StoryScoreBest", "StoryKillsBest",
        "StoryComboBest", "StoryStageReachedValue", "StoryStageReachedName", "StoryContinueButton",
        "StoryUnlockedItem", "MarathonStageReachedBest", "MarathonKillsBest", "MarathonComboBest",
        "MarathonDistanceBest", "MarathonStageReachedValue", "MarathonStageReachedName", "SurvivorKillsBest",
        "SurvivorComboBest", "SurvivorDistanceBest", "SurvivorUnlockedItem", "Star1", "Star2", "Star3", "Star4",
        "Star5", "Story", "Marathon", "Survivor", "Other", "StoryFailed", "Bonus", "BonusStageValue",
        "BonusKillsValue", "Prompt"}) {
    names.push_back(std::string("Results") + pName);
  }
  std::string pages;
  // There are 25 how-to-play pages with two leaves each, a picture and a caption. The tests read
  // back_htp_25 and backtext_htp_7 to see that every page was written.
  for (int i = 1; i <= 25; ++i) pages += leaves({"back_htp_" + std::to_string(i), "backtext_htp_" + std::to_string(i)});
  // The pages are the last children of "Max", so their trailing comma must go. The results names
  // keep theirs because UnlockPopupSwitcher follows them.
  pages.pop_back();
  // The "switched" arrays name the children each switcher can switch between. The popup starts on
  // UnlockPopupInactive and the pages switcher starts on HowToPlaySwitchOut.
  return R"({"root": {"name": "TopLevelSwitcher", "children": [
    {"name": "TitleScreen"}, {"name": "InGame"}, {"name": "Leaderboards"}, {"name": "Pause"}, {"name": "EmptyScreen"},
    {"name": "Options"}, {"name": "HowToPlay", "children": [{"name": "HowToPlayBack"}]},
    {"name": "Results", "children": [)" + leaves(names) + R"({"name": "UnlockPopupSwitcher", "children": [
      {"name": "UnlockPopupInactive"},
      {"name": "UnlockPopup", "children": [{"name": "UnlockPopupItemText"}, {"name": "UnlockPopupItemIcon"}]}],
      "switched": ["UnlockPopupInactive", "UnlockPopup"]}]},
    {"name": "HowToPlaySwitcher", "children": [{"name": "HowToPlaySwitchOut"}, {"name": "Max", "children": [)" +
         pages + R"(]}], "switched": ["HowToPlaySwitchOut", "Max"]}],
    "switched": ["TitleScreen", "InGame", "Leaderboards", "Pause", "EmptyScreen", "Options", "HowToPlay", "Results"]}})";
}

// An input mapper that does nothing with any frame. It is pushed on pad 0 in SetUp, so the mapper
// stack starts with a known entry that consumes no actions.
class ClDummyMapper final : public ClInputMapperBase {
 public:
  void process(u8) override {}
};

// The fixture is run with the front end's hooks and UI. Each test drives the results systems by
// name through run and press, then reads widget visibility and text back from the loaded screen
// set.
class Results : public ::testing::Test, protected CFrontEndUI {
 protected:
  void SetUp() override {
    // The front end's start with this suite's screens in place of the front end's.
    KvTestSetUIHooks(&g_GAMEUIHooks);
    ClUI::initialise();
    ClProfileMgr::initialize();
    // Records whether the settings were started here, rather than by an earlier part of the run.
    m_bOwnSettings = !ClDevINI::mp_bInitialized;
    if (m_bOwnSettings) ClDevINI::initialize();
    m_pads.start();
    // Clears every clock frame so that timing left by a previous test does not reach this one.
    for (SClockFrame& clock : ClClock::m_aClockFrames) clock = SClockFrame();
    g_gameModeAction.m_bQuitToMenu = 0;
    g_iLeaderboardIndex = 0;
    // The mode names the results name their mode with.
    std::vector<LangEntry> entries;
    // The five mode keys all map to the text "Mode" with ids 1 to 5. "results_kills_value" gets id
    // 6 and the text "%s", so a value formatted through it reads as the bare number, for example
    // "37".
    int iId = 1;
    for (const char* pKey : {"mainmenu_storymode", "mainmenu_marathonmode", "mainmenu_survivormode",
                             "mainmenu_survivormodeextreme", "mainmenu_weeklymode"}) {
      entries.push_back({pKey, u"Mode", iId++});
    }
    entries.push_back({"results_kills_value", u"%s", iId++});
    const std::vector<std::uint8_t> table = LangBuildTable(entries);
    // The table is handed to the language system as a 16-byte-aligned copy of the built bytes.
    u8* pImage = static_cast<u8*>(KvAlignedAlloc(table.size(), 16));
    std::memcpy(pImage, table.data(), table.size());
    ASSERT_EQ(KvLangID::loadStringTableFromMemory("Modes", pImage, static_cast<u32>(table.size())), 1);
    SKuiScreenSet set;
    std::string error;
    // The description is parsed, written to an image and loaded under the name "Results". A parse
    // failure prints the parser's error message.
    ASSERT_TRUE(KuiParseDescription(resultsScreen(), "results.json", &set, &error)) << error;
    const std::vector<uint8_t> image = KuiWriteImage(set);
    ASSERT_TRUE(ClUI::loadUIDataFromImage("Results", image.data(), static_cast<u32>(image.size())));
    // Resets the save hook's counters so that m_iSaves counts only the saves made in this test.
    KvTestSaveHooks().reset();
    ClGameStateMgr::pushInputMapper(0, &m_mapper);
    // Level (0, 0): five thresholds 100..500; every other level 1000..5000.
    for (i32 i = 0; i < gc_iLEVEL_STAR_COUNT; ++i) g_aiLevelStars[i] = (i < 5 ? 100 : 1000) * (i % 5 + 1);
    // Marks the star table just filled as loaded. TearDown clears the flag again.
    g_bLevelStarsLoaded = 1;
    // The fixture's own player starts alive with 3 hit points. Tests set m_iHitPoints to 0 for a
    // dead player.
    g_pPlayer = &m_player;
    m_player.m_iHitPoints = 3;
    m_player.m_eState = 0;
    // Zeroes the run counters, request flags and the popup flag so that no test starts from
    // another test's run.
    g_iScore = 0;
    g_iEnemiesKilled = g_iBestStreak = g_iPlayerDistance = g_iWave = 0;
    g_bRestartRequest = g_bNextLevelRequest = 0;
    g_bUnlockPopupActive = 0;
    g_bBackgroundsLoaded = 1;  // the attract background stays as it is
  }
  void TearDown() override {
    while (ClGameStateMgr::getInputMapperCount(0) > 0) ClGameStateMgr::popInputMapper(0);
    g_pPlayer = nullptr;
    g_bLevelStarsLoaded = 0;
    g_bBackgroundsLoaded = 0;
    // Returns CatResults to 0 so that a bonus-stage case does not carry into the next test.
    GAMESetRootValue("CatResults", 0);
    KvTestSaveHooks().reset();
    KvLangID::unloadAllStringTables();
    stopUI();
  }
  // Sets the game type, chapter, level and run counters that the results read, then runs the
  // results initialisation as a finished run would. Pad 0's input is blocked afterwards, as press
  // does before each frame.
  void play(i32 iType, i32 iChapter, i32 iLevel, i32 iScore, i32 iKills = 0, i32 iStreak = 0, i32 iDistance = 0) {
    g_iGameType = iType;
    g_iChapter = iChapter;
    g_iLevel = iLevel;
    g_iScore = iScore;
    g_iEnemiesKilled = iKills;
    g_iBestStreak = iStreak;
    g_iPlayerDistance = iDistance;
    run("systemResultsInitialize");
    ClGameStateMgr::blockInput(0);
  }
  // One input frame with the action newly pressed on pad 0, then the results tick.
  void press(i32 iAction, const char* pTick = "systemResultsTick") {
    ClGameStateMgr::blockInput(0);
    m_pads.frame({{iAction, 1.0f}});
    // The tick runs with the action newly pressed on pad 0.
    run(pTick);
    // An empty frame releases the action, so the next press counts as newly pressed again.
    m_pads.frame();
  }
  // Reads the widget's own visibility flag, not whether its parents are shown.
  static bool visible(const char* pName) { return W(pName)->mp_bVisible != 0; }
  // Narrows the widget's UTF-16 dynamic text by keeping the low byte of each unit. That is enough
  // for the ASCII values compared here, such as "37".
  static std::string text(const char* pName) {
    std::string narrow;
    for (const wchar16* pChar = W(pName)->getUnicodeString("dynamicUnicodeText"); *pChar != 0; ++pChar) {
      narrow += static_cast<char>(*pChar);
    }
    return narrow;
  }
  // The screen back from the leaderboards as its data brings it in: every child shown, then the initialisation.
  static void backFromLeaderboards() {
    // Every child is shown before initialising, so any mark the screen leaves visible must have
    // been chosen by the initialisation.
    W("Results")->setVisibleRecursively(1);
    run("systemResultsInitialize");
  }
  // The player profile the results raise records in. It is read through g_pPlayerProfileData,
  // which the profile manager started in SetUp.
  static SPlayerProfileData& p() { return *g_pPlayerProfileData; }

  ClDummyMapper m_mapper;
  ClTestPlayer m_player;
};

TEST_F(Results, FinalScoreRoundsToTheNearestMultipleOfFive) {
  // Scores round half up to a multiple of five. 12.4 gives 10, 12.5 gives 15, 2.4 gives 0 and
  // 1002.6 gives 1005.
  for (auto [fScore, iFinal] : {std::pair{12.4f, 10}, {12.5f, 15}, {0.0f, 0}, {2.4f, 0}, {1002.6f, 1005}}) {
    EXPECT_EQ(resultsFinalScore(fScore), iFinal) << fScore;
  }
  // bRose starts at -1 to show that raiseToMax writes the flag even when the value stays the same.
  i32 iValue = 5, bRose = -1;
  raiseToMax(&iValue, 5, &bRose);
  EXPECT_EQ(std::pair(iValue, bRose), std::pair(5, 0)) << "only a strictly greater value rises";
  raiseToMax(&iValue, 6, &bRose);
  EXPECT_EQ(std::pair(iValue, bRose), std::pair(6, 1));
}

TEST_F(Results, StoryRaisesTheLevelRecordAdvancesProgressSavesAndShowsTheBlock) {
  // Story chapter 0, level 0 with score 212, 7 kills and a streak of 3. 212 rounds to 210, which
  // becomes the best score. Progress moves to level 1 of chapter 0, and the profile is saved once.
  play(0, 0, 0, 212, 7, 3);
  const SProfileLevelRecord& r = p().m_aLevelRecords[0];
  EXPECT_EQ(std::vector<i32>({r.m_iBestScore, r.m_iMostKills, r.m_iLongestKillStreak, p().m_iStoryChapterReached,
                              p().m_iStoryLevelReached, g_bNoNextLevel, KvTestSaveHooks().m_iSaves}),
            std::vector<i32>({210, 7, 3, 0, 1, 0, 1}))
      << "records, progress to the next level, saved once";
  EXPECT_TRUE(visible("ResultsStory") && !visible("ResultsMarathon") && !visible("ResultsOther"));
  // 210 reaches two of 100..500; the next star is at 300.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(visible(("ResultsStar" + std::to_string(i)).c_str()), i <= 2) << i;
  // No rank is shown yet, because no tick has run and nothing has been uploaded.
  EXPECT_TRUE(visible("ResultsStoryStarNextValue") && visible("ResultsStoryContinueButton") &&
              visible("ResultsStoryScoreBest") && !visible("ResultsRankingText"));
}

TEST_F(Results, StoryBestMarksFollowTheSwappedFlags) {
  // The stored record has best score 1000, most kills 5 and longest streak 5, so a score of 100 is
  // never a best here.
  p().m_aLevelRecords[0] = {1000, 5, 5, 0, 0, 0};
  // 6 kills beat the 5 on record, and the combo mark lights, not the kills mark. The streak of 5
  // only equals the record, so it shows nothing.
  play(0, 0, 0, 100, 6, 5);
  EXPECT_TRUE(!visible("ResultsStoryScoreBest") && visible("ResultsStoryComboBest") && !visible("ResultsStoryKillsBest"))
      << "more kills light the combo mark";
  // The first play raised most kills to 6, so 6 kills are no longer more. The streak of 9 beats 5
  // and lights the kills mark.
  play(0, 0, 0, 100, 6, 9);
  EXPECT_TRUE(visible("ResultsStoryKillsBest") && !visible("ResultsStoryComboBest")) << "a longer streak: kills mark";
}

TEST_F(Results, ContinueIsBlockedAfterTheLastLevelAndForADeadPlayerButNotForAReplay) {
  // Chapter 2, level 7 is the last story level, so there is no next level. Progress is raised to
  // the level played and no further.
  play(0, 2, 7, 100);
  EXPECT_EQ(g_bNoNextLevel, 1);
  EXPECT_EQ(std::pair(p().m_iStoryChapterReached, p().m_iStoryLevelReached), std::pair(2, 7));
  EXPECT_FALSE(visible("ResultsStoryContinueButton"));

  p().m_iStoryChapterReached = p().m_iStoryLevelReached = 0;
  m_player.m_iHitPoints = 0;
  // The player has 0 hit points on level 3 of chapter 0, with progress at (0, 0).
  play(0, 0, 3, 100);
  EXPECT_EQ(g_bNoNextLevel, 1) << "a dead player does not open the next level";
  EXPECT_EQ(p().m_iStoryLevelReached, 0);

  p().m_iStoryChapterReached = 1;
  // With progress at chapter 1, level 3 of chapter 0 is a replay, so it does not block even with
  // the player still at 0 hit points.
  play(0, 0, 3, 100);
  EXPECT_EQ(g_bNoNextLevel, 0) << "a level below the progress never blocks";
}

// Back from the leaderboards the screen shows the same run, its marks and rank, while the world has run on under
// it; nothing is raised, uploaded or saved again. Results after play started again are a run of their own.
TEST_F(Results, BackFromTheLeaderboardsShowsTheSameRunAndRaisesNothingTwice) {
  play(0, 0, 0, 212, 7, 3);
  // Marks the upload and the player's own rank as done, so the next tick shows the rank text.
  g_bLeaderboardScoreUploaded = g_bLeaderboardOwnRankStored = 1;
  run("systemResultsTick");
  press(gc_iUI_ACTION_ALT2);
  ASSERT_EQ(lastSwitch(), W("Leaderboards"));
  // The counters are cleared and the leaderboard index is set to 5. A second raise would then show
  // no best marks, and a second upload would change the index away from 5.
  g_iScore = g_iEnemiesKilled = g_iBestStreak = 0;
  g_iLeaderboardIndex = 5;
  backFromLeaderboards();
  for (const char* pName : {"ResultsStoryScoreBest", "ResultsStoryKillsBest", "ResultsStoryComboBest",
                            "ResultsStoryContinueButton", "ResultsStar2", "ResultsRankingText"}) {
    EXPECT_TRUE(visible(pName)) << pName;
  }
  EXPECT_FALSE(visible("ResultsStar3") || visible("ResultsMarathon"));
  // Still one save, index 5 untouched, and the final score of 210 from the first run is kept.
  EXPECT_EQ(std::tuple(KvTestSaveHooks().m_iSaves, g_iLeaderboardIndex, g_iRunFinalScore), std::tuple(1, 5, 210));
  press(gc_iUI_ACTION_ALT2);
  // Leaving for the leaderboards again and clearing InResultsScreen makes the next initialisation
  // a new run. That run saves a second time and shows no bests for 100 against 210.
  GAMESetRootValue("InResultsScreen", 0);
  play(0, 0, 0, 100);
  EXPECT_FALSE(visible("ResultsStoryScoreBest") || visible("ResultsRankingText"));
  EXPECT_EQ(KvTestSaveHooks().m_iSaves, 2);
}

// A story level lost says so, without stars, next star, rank or continue; after the bonus stage the stage's own
// block shows the enemies it cut down. The hint line names the retry key that acts: R in the story, accept in an
// endless run, neither where accept leaves (a marathon's last level, after the bonus stage: named with back) or
// does nothing (the daily game).
TEST_F(Results, ALostLevelSaysSoAndTheHintNamesTheKeysThatAct) {
  struct SCase {
    // iCat is the CatResults value, where 1 means the results follow the bonus stage. pPrompt is
    // the localised id the hint must carry.
    i32 iType, iChapter, iLevel, iHitPoints, iCat;
    const char* pPrompt;
  };
  // Examples: a marathon on its last level (1, 2, 7) gets the leave-and-accept hint. Type 5 gets
  // the leave-only hint. The bonus stage after chapter 2, level 7 gets leave-and-accept.
  const SCase cases[] = {{0, 0, 0, 3, 0, "results_prompt"},        {0, 0, 0, 0, 0, "results_prompt"},
                         {1, 0, 3, 0, 0, "results_prompt_replay"}, {1, 2, 7, 3, 0, "results_prompt_leave_accept"},
                         {3, 0, 0, 0, 0, "results_prompt_replay"}, {5, 0, 0, 0, 0, "results_prompt_leave"},
                         {0, 2, 7, 3, 1, "results_prompt_leave_accept"}};
  // The bonus stage's kill count that ResultsBonusKillsValue must show through the "%s" entry.
  g_gameModeCatFPS.m_iKills = 37;
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.iType) + " " + std::to_string(c.iHitPoints) + " " + std::to_string(c.iCat));
    m_player.m_iHitPoints = c.iHitPoints;
    // Keeps the player's state in line with its hit points, dying at 0 and running otherwise.
    m_player.m_eState = c.iHitPoints == 0 ? E_PLAYER_STATE_DEATH : E_PLAYER_STATE_RUNNING;
    GAMESetRootValue("CatResults", c.iCat);
    // Cleared per case because an accept press in the previous case can set it.
    g_gameModeAction.m_bQuitToMenu = 0;
    play(c.iType, c.iChapter, c.iLevel, 350);
    // The popup is closed, since while it is open it takes the actions and the presses would not
    // reach the results tick.
    g_bUnlockPopupActive = 0;
    const bool bLost = c.iType == 0 && c.iCat == 0 && c.iHitPoints == 0;
    if (c.iType == 0 && c.iCat == 0) {
      EXPECT_EQ(visible("ResultsStoryFailed"), bLost);
      EXPECT_EQ(visible("ResultsStar3") && visible("ResultsStoryStarNextValue"), !bLost);
      EXPECT_EQ(visible("ResultsStoryContinueButton"), !bLost);
    }
    EXPECT_EQ(visible("ResultsBonus"), c.iCat == 1);
    if (c.iCat == 1) {
      EXPECT_FALSE(visible("ResultsStory"));
      EXPECT_EQ(text("ResultsBonusKillsValue"), "37");
    }
    g_bLeaderboardScoreUploaded = g_bLeaderboardOwnRankStored = 1;
    run("systemResultsTick");
    // The upload and rank are marked done before this tick, so a missing rank comes from the case
    // and not from waiting.
    EXPECT_EQ(visible("ResultsRankingText"), !bLost && c.iCat == 0) << "no rank for a lost level or the bonus stage";
    EXPECT_EQ(W("ResultsPrompt")->getID("localizedID"), KvStrHash(c.pPrompt));
    // In each case both keys are pressed. ALT1 must retry only where the hint is results_prompt,
    // and ACCEPT only where it is results_prompt_replay.
    for (const auto& [iAction, pRetrying] :
         {std::pair{gc_iUI_ACTION_ALT1, "results_prompt"}, {gc_iUI_ACTION_ACCEPT, "results_prompt_replay"}}) {
      g_bRestartRequest = 0;
      press(iAction);
      EXPECT_EQ(g_bRestartRequest != 0, std::string(c.pPrompt) == pRetrying) << "retried by action " << iAction;
    }
    // Checked after both presses, so it covers whichever key left.
    EXPECT_EQ(g_gameModeAction.m_bQuitToMenu != 0, std::string(c.pPrompt) == "results_prompt_leave_accept")
        << "accept leaves where the hint says so";
  }
}

TEST_F(Results, MarathonAndSurvivorRaiseTheirRecordsAndUploadToTheirBoards) {
  // The stored furthest point is chapter 2, level 1. Playing chapter 1, level 5 keeps chapter 2
  // and raises the level to 5.
  p().m_marathonExtreme.m_iFurthestChapter = 2;
  p().m_marathonExtreme.m_iFurthestLevel = 1;
  play(2, 1, 5, 500, 4, 2, 90);
  const SProfileMarathonRecord& m = p().m_marathonExtreme;
  EXPECT_EQ(std::vector<i32>({m.m_iBestScore, m.m_iFurthestChapter, m.m_iFurthestLevel, m.m_iMostKills,
                              m.m_iLongestKillStreak, m.m_iLongestDistance}),
            std::vector<i32>({500, 2, 5, 4, 2, 90}))
      << "a lower chapter but a higher level raises only the level";
  EXPECT_TRUE(visible("ResultsMarathonStageReachedBest"));
  EXPECT_TRUE(visible("ResultsMarathonDistanceBest"));
  // The marathon run uploads to board index 29.
  EXPECT_EQ(g_iLeaderboardIndex, 29);

  m_player.m_iHitPoints = 0;
  // Wave 10 with a dead player on type 3 must still give unlock kind 11 and set the hardcore flag.
  g_iWave = 10;
  play(3, 0, 0, 50, 1, 1, 30);
  EXPECT_EQ(p().m_survivor.m_iBestScore, 50);
  EXPECT_EQ(p().m_survivor.m_iLongestDistance, 30);
  EXPECT_EQ(g_iLeaderboardIndex, 25);
  EXPECT_EQ(g_iUnlockKind, 11) << "the stage counter reaching 10 unlocks hardcore, even dead";
  EXPECT_EQ(p().m_bSurvivorHardcoreUnlocked, 1);
  EXPECT_TRUE(visible("ResultsSurvivor"));

  // Type 5 keeps no records, so the index set by the survivor run (25) stays.
  play(5, 0, 0, 50);
  EXPECT_EQ(g_iLeaderboardIndex, 25) << "a mode without records uploads nothing";
  EXPECT_TRUE(visible("ResultsOther"));
}

TEST_F(Results, InfiniteFuelUploadsNothingButRecordsAndUnlocksStill) {
  const char* pSettings = "INFINITE_FUEL 1\n";
  // The settings are restarted and loaded from the one-line buffer, so INFINITE_FUEL is the only
  // setting in force.
  ClDevINI::terminate();
  ClDevINI::initialize();
  ClDevINI::loadFromBuffer(pSettings, std::strlen(pSettings), "project.ini");
  // Index 3 is a marker. It must survive the play, showing that no upload chose a board.
  g_iLeaderboardIndex = 3;
  play(0, 0, 7, 300);
  EXPECT_EQ(g_iLeaderboardIndex, 3);
  EXPECT_EQ(p().m_aLevelRecords[7].m_iBestScore, 300);
  // Level 7 of chapter 0 still unlocks kind 14, as on a fresh profile without the setting.
  EXPECT_EQ(g_iUnlockKind, 14);
}

TEST_F(Results, UnlockKindsAndFlagsByWhatWasFinished) {
  struct SCase {
    i32 m_iType, m_iChapter, m_iLevel, m_iCat;
    // Profile fields set to 1 before the play, given as pointers to members of SPlayerProfileData.
    std::vector<i32 SPlayerProfileData::*> m_set;
    i32 m_iKind;
  };
  using P = SPlayerProfileData;
  // Worked chain for chapter 0, level 7: a fresh profile gives 14. With equipment unlock 3 already
  // set it gives 3. With the chapter 1 reward also seen it gives 12. Level 3 is not the end of a
  // chapter and gives 0.
  const SCase cases[] = {
      {0, 0, 7, 0, {}, 14},
      {0, 0, 7, 0, {&P::m_bEquipmentUnlock3}, 3},
      {0, 0, 7, 0, {&P::m_bEquipmentUnlock3, &P::m_bChapter1RewardSeen}, 12},
      {0, 1, 7, 0, {}, 15},
      {0, 1, 7, 0, {&P::m_bEquipmentUnlock4, &P::m_bChapter2RewardSeen}, 12},
      {0, 2, 7, 1, {}, 5},
      {0, 2, 7, 1, {&P::m_bMarathonUnlocked}, 6},
      {0, 2, 7, 1, {&P::m_bMarathonUnlocked, &P::m_bSurvivorUnlocked, &P::m_bUltraGibOptionUnlocked}, 8},
      {1, 2, 7, 0, {}, 9},
      {2, 2, 7, 0, {}, 10},
      {0, 0, 3, 0, {}, 0},
  };
  for (const SCase& c : cases) {
    // Each case starts from a default profile, so flags set by the previous play do not move the
    // kind.
    ClProfileMgr::resetToDefaults(mpr_pPlayerProfile);
    for (auto pField : c.m_set) p().*pField = 1;
    GAMESetRootValue("CatResults", c.m_iCat);
    g_bUnlockPopupActive = 0;
    play(c.m_iType, c.m_iChapter, c.m_iLevel, 100);
    EXPECT_EQ(g_iUnlockKind, c.m_iKind) << c.m_iType << " " << c.m_iChapter << "-" << c.m_iLevel;
    // The popup opens exactly when there is a kind to show.
    EXPECT_EQ(g_bUnlockPopupActive, c.m_iKind != 0 ? 1 : 0);
  }
  // After the bonus stage on a fresh profile every mode flag is set at once.
  for (i32 P::*pField : {&P::m_bMarathonUnlocked, &P::m_bMarathonExtremeUnlocked, &P::m_bMarathonUltraUnlocked,
                         &P::m_bSurvivorUnlocked, &P::m_bUltraGibOptionUnlocked, &P::m_bGameCompleted}) {
    // One fresh profile per flag. Each bonus-stage play must set that flag without any other flag
    // set beforehand.
    ClProfileMgr::resetToDefaults(mpr_pPlayerProfile);
    GAMESetRootValue("CatResults", 1);
    play(0, 2, 7, 100);
    EXPECT_EQ(p().*pField, 1);
  }
  // The last play above followed the bonus stage.
  EXPECT_FALSE(visible("ResultsStoryContinueButton")) << "no continue after the bonus stage";
}

TEST_F(Results, PopupShowsOneKindAtATimeAlongItsChainThenCloses) {
  // Accept walks each chain in order, for example 14, then 1, 3 and 12. Kinds 8 and 11 have no
  // next kind. START then closes the popup at the end of any chain.
  for (auto [iStart, chain] : {std::pair{14, std::vector<i32>{1, 3, 12}}, {15, {2, 4, 13}}, {5, {6, 7}}, {8, {}},
                               {11, {}}}) {
    g_iUnlockKind = iStart;
    g_bUnlockPopupActive = 1;
    // The popup is switched in by hand because the flag is set directly, with no results
    // initialisation to switch it.
    W("UnlockPopupSwitcher")->switchTo(W("UnlockPopup"));
    for (i32 iKind : chain) {
      press(gc_iUI_ACTION_ACCEPT, "systemUnlockPopupTick");
      EXPECT_EQ(g_iUnlockKind, iKind);
    }
    // Accept at the end of a chain does not close the popup; only the START press below does.
    EXPECT_EQ(g_bUnlockPopupActive, 1);
    press(gc_iUI_ACTION_START, "systemUnlockPopupTick");
    EXPECT_EQ(g_bUnlockPopupActive, 0) << iStart;
  }
  g_iUnlockKind = 3;
  // Initialising the popup for kind 3 must pick the machete picture and its text.
  run("systemInitializeUnlockPopup");
  EXPECT_EQ(W("UnlockPopupItemIcon")->getString("textureName"), std::string("IM-RewardMachete"));
  EXPECT_EQ(W("UnlockPopupItemText")->getID("localizedID"), KvStrHash("unlock_popup_text_weapon_machete"));
}

TEST_F(Results, RankIsRequestedOnceAfterTheUploadAndShownEvenUnderThePopup) {
  // Level 7 of chapter 0 opens the popup, as in the unlock cases, so the ticks below run under it.
  play(0, 0, 7, 100);
  ASSERT_EQ(g_bUnlockPopupActive, 1);
  run("systemResultsTick");
  EXPECT_EQ(g_bResultsRankingRequested, 0) << "not before the upload completed";
  g_bLeaderboardScoreUploaded = 1;
  run("systemResultsTick");
  EXPECT_EQ(g_bResultsRankingRequested, 1);
  p().m_aLevelRecords[7].m_iWorldRank = 42;
  g_bLeaderboardOwnRankStored = 1;
  // BACK while the popup is open goes to the popup, so the quit flag stays 0. The rank text still
  // shows below it.
  press(gc_iUI_ACTION_BACK);
  EXPECT_TRUE(visible("ResultsRankingText"));
  EXPECT_EQ(g_gameModeAction.m_bQuitToMenu, 0u) << "the popup takes the actions";
}

// What the local store sent for each download the game asked for: the kind of request (the list of the store
// manager that received the result), the board's name, and the entries as (user, rank).
struct SStoreDownload {
  // One of g_apDownloadKinds, chosen by the listener's cookie.
  std::string kind;
  std::string board;
  std::vector<std::pair<u64, i32>> entries;
  // Defaulted comparison, so EXPECT_EQ can compare whole lists of downloads.
  bool operator==(const SStoreDownload&) const = default;
};
// Lets the test framework print a download as its kind, board and (user, rank) pairs when a
// comparison fails.
void PrintTo(const SStoreDownload& download, std::ostream* pOut) {
  *pOut << download.kind << " of " << download.board << ":";
  for (const auto& [ulUser, iRank] : download.entries) *pOut << " user " << ulUser << " rank " << iRank;
}
// Filled by recordStoreDownload. It is cleared in SetUp and before each board.
std::vector<SStoreDownload> g_resultsStoreDownloads;
const char* const g_apDownloadKinds[] = {"global", "around the user", "friends"};

// Listener for all three download kinds. pKind carries the index 0, 1 or 2 given when the listener
// was added. A missing board name is recorded as an empty string. On an I/O failure the download
// is still recorded, but with no entries.
void recordStoreDownload(void* pKind, u64, u64 hBoard, u64 hEntries, i32 iCount, bool bIOFailure) {
  ISteamUserStats* pStats = SteamUserStats();
  const char* pName = pStats->GetLeaderboardName(hBoard);
  SStoreDownload download{g_apDownloadKinds[reinterpret_cast<std::intptr_t>(pKind)], pName != nullptr ? pName : "",
                          {}};
  for (i32 i = 0; i < iCount && !bIOFailure; ++i) {
    LeaderboardEntry_t entry{};
    // An entry the store cannot return is skipped rather than recorded with empty fields.
    if (pStats->GetDownloadedLeaderboardEntry(hEntries, i, &entry, nullptr, 0)) {
      download.entries.emplace_back(entry.m_steamIDUser.ConvertToUint64(), entry.m_nGlobalRank);
    }
  }
  g_resultsStoreDownloads.push_back(download);
}

// The results screen over the local store, with the leaderboard front and the game's listener as the game starts
// them. The player (user 1000) has an older entry on each board below, in the middle of its neighbours.
class ResultsOverStore : public Results {
 protected:
  // One board the tests play: the game type and place that select it, its name in the store, its
  // scores as the store's file takes them, and the entries expected around the player.
  struct SBoard {
    i32 iType, iChapter, iLevel;
    const char* pName;
    const char* pScores;                        // user = score
    std::vector<std::pair<u64, i32>> around;  // the player's neighbours and the player, as (user, rank)
  };
  // Ranks follow the scores from highest down. On STORY_MODE_LEVEL_2_6 the player (user 1000)
  // scores 400 and is third, between 2002 (second, 500) and 2003 (fourth, 300).
  static const std::vector<SBoard>& boards() {
    static const std::vector<SBoard> s_boards = {
        {E_GAME_TYPE_STORY, 1, 5, "STORY_MODE_LEVEL_2_6",
         "2001 = 900\n2002 = 500\n1000 = 400\n2003 = 300\n2004 = 200\n",
         {{2002, 2}, {1000, 3}, {2003, 4}}},
        {E_GAME_TYPE_MARATHON_ULTRA, 0, 0, "MARATHON_MODE_ULTRA",
         "2011 = 90\n2012 = 80\n2013 = 70\n2014 = 60\n1000 = 50\n2015 = 40\n",
         {{2014, 4}, {1000, 5}, {2015, 6}}},
        {E_GAME_TYPE_SURVIVOR, 0, 0, "SURVIVOR_MODE_BASIC", "2021 = 70\n1000 = 60\n2022 = 50\n2023 = 40\n",
         {{2021, 1}, {1000, 2}, {2022, 3}}},
    };
    return s_boards;
  }

  void SetUp() override {
    Results::SetUp();
    // An ASSERT failing in the base SetUp only leaves that function, so the store is not started
    // over a half-built fixture.
    if (HasFatalFailure()) return;
    // Each test gets its own store directory, named after the test.
    m_dir = KvTestTempDir(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".store");
    setenv("GRINDLOW_STORE_DIR", m_dir.c_str(), 1);
    // The store's config and fault variables are cleared, so values from the environment cannot
    // change what the store does.
    unsetenv("GRINDLOW_STORE_CONFIG");
    unsetenv("GRINDLOW_STORE_FAULTS");
    g_storeMainThread = std::this_thread::get_id();
    std::string scores;
    // Each board becomes a "[scores NAME]" section followed by its "user = score" lines.
    for (const SBoard& board : boards()) scores += "[scores " + std::string(board.pName) + "]\n" + board.pScores;
    std::ofstream(m_dir + "/store.ini") << steamMgrTestConfig(gc_uiTEST_APP_ID, scores);
    ASSERT_TRUE(SteamAPI_Init());
    ASSERT_EQ(ClSteamMgr::initialize(), 1);
    ClScoreLeaderboardMgr::initializeListeners();
    ClScoreLeaderboardMgr::platformInitialize();
    ASSERT_NE(addLeaderboardListener(), nullptr);
    // The cookies 0, 1 and 2 index g_apDownloadKinds as "global", "around the user" and "friends".
    ClSteamMgr::addGlobalScoresListener(&recordStoreDownload, reinterpret_cast<void*>(std::intptr_t{0}));
    ClSteamMgr::addScoresAroundUserListener(&recordStoreDownload, reinterpret_cast<void*>(std::intptr_t{1}));
    ClSteamMgr::addFriendsScoresListener(&recordStoreDownload, reinterpret_cast<void*>(std::intptr_t{2}));
    // Clears any downloads recorded while the store and listeners were starting.
    g_resultsStoreDownloads.clear();
  }
  void TearDown() override {
    // Shuts down in the reverse order of SetUp, and clears the store faults before the base
    // TearDown.
    shutdownLeaderboardUI();
    ClScoreLeaderboardMgr::platformTerminate();
    ClScoreLeaderboardMgr::terminateListeners();
    ClSteamMgr::shutdown();
    SteamAPI_Shutdown();
    StoreSetFaults(0);
    unsetenv("GRINDLOW_STORE_DIR");
    Results::TearDown();
  }
  // Game frames on the results screen: the store manager's update, then the screen's tick.
  void frames(int iCount) {
    // The manager's update runs before each tick, so a finished request reaches the screen within
    // the same frame.
    for (int i = 0; i < iCount; ++i) {
      ClSteamMgr::update();
      runAsTick("systemResultsTick", W("Results"));
    }
  }

  std::string m_dir;
};

// An upload that fails leaves the player's rank unknown, so the screen asks the store for the entries around the
// player on the board just played: one around-the-user download of that board, one entry either side.
TEST_F(ResultsOverStore, TheRankRequestAsksForOneEntryEitherSideOfThePlayerOnTheBoardPlayed) {
  for (const SBoard& board : boards()) {
    SCOPED_TRACE(board.pName);
    g_resultsStoreDownloads.clear();
    // Every upload fails, so the player's rank has to come from a download.
    StoreSetFaults(STORE_FAULT_UPLOAD_FAIL);
    ClUI::switchTo("TopLevelSwitcher", "Results");
    // A score of 10 is below every entry on the boards, so a working upload would move the player.
    // With the upload failing, the player's older entry stays where it is.
    play(board.iType, board.iChapter, board.iLevel, 10);
    frames(8);
    EXPECT_EQ(g_bLeaderboardScoreUploaded, 1u);
    // Exactly one download, of the around-the-user kind, on the board just played. It holds the
    // player and one neighbour on each side.
    EXPECT_EQ(g_resultsStoreDownloads, std::vector<SStoreDownload>({{"around the user", board.pName, board.around}}));
    // The rank kept for the game type is the middle entry's, which is the player's, for example 3
    // on STORY_MODE_LEVEL_2_6.
    EXPECT_EQ(getWorldRankForGameType(board.iType, board.iChapter, board.iLevel), board.around[1].second);
    EXPECT_TRUE(visible("ResultsRankingText"));
  }
}

TEST_F(Results, TickLeavesRetriesContinuesAndOpensTheLeaderboards) {
  // Level 2 of chapter 0 is not the last level, so accept continues to the next level.
  play(0, 0, 2, 100);
  press(gc_iUI_ACTION_ALT1);
  EXPECT_EQ(g_bRestartRequest, 1);
  press(gc_iUI_ACTION_ALT2);
  EXPECT_EQ(lastSwitch(), W("Leaderboards"));
  press(gc_iUI_ACTION_ACCEPT);
  EXPECT_EQ(g_bNextLevelRequest, 1);
  EXPECT_EQ(lastSwitch(), W("InGame"));
  // Continuing hands pad 0 to the gameplay mapper.
  EXPECT_EQ(ClGameStateMgr::getInputMapper(0), ClInputManager::getGameplayMapper());
  press(gc_iUI_ACTION_BACK);
  EXPECT_EQ(g_gameModeAction.m_bQuitToMenu, 1u);

  g_gameModeAction.m_bQuitToMenu = 0;
  g_bRestartRequest = 0;
  // An endless run (type 1) on level 3: here accept retries rather than continuing.
  play(1, 0, 3, 100);
  press(gc_iUI_ACTION_ACCEPT);
  EXPECT_EQ(g_bRestartRequest, 1) << "accept retries an endless run";

  GAMESetRootValue("CatResults", 1);
  // After the bonus stage, accept returns to the title and clears CatResults.
  play(0, 2, 7, 100);
  g_bUnlockPopupActive = 0;
  press(gc_iUI_ACTION_ACCEPT);
  EXPECT_EQ(lastSwitch(), W("TitleScreen"));
  EXPECT_EQ(GAMEGetRootValue("CatResults", -1), 0);
}

TEST_F(Results, PauseResumesIntoItsScreenOnlyWhilePaused) {
  // Without PauseGame set, the unpause switches nowhere.
  run("systemUnpauseAndReturnToGame");
  EXPECT_EQ(lastSwitch(), nullptr) << "not paused: nothing";
  GAMESetRootValue("PauseGame", 1);
  GAMESetRootValue("PauseFromCatFPS", 1);
  run("systemUnpauseAndReturnToGame");
  // PauseFromCatFPS sends the resume to EmptyScreen, and PauseGame is cleared.
  EXPECT_EQ(lastSwitch(), W("EmptyScreen"));
  EXPECT_EQ(GAMEGetRootValue("PauseGame", -1), 0);
}

// A second press while the results or the pause menu go out (here gone at once, as the test screens' ways out end)
// reaches their ticks: neither asks for another way out. The pause menu shown takes the same press.
TEST_F(Results, TheResultsAndThePauseMenuGoneOutTakeNoPress) {
  // Like press, but the tick runs as the tick of the named screen.
  const auto pressOn = [this](i32 iAction, const char* pTick, const char* pScreen) {
    ClGameStateMgr::blockInput(0);
    m_pads.frame({{iAction, 1.0f}});
    runAsTick(pTick, W(pScreen));
    m_pads.frame();
  };
  play(0, 0, 2, 100);
  ClUI::switchTo("TopLevelSwitcher", "Results");
  // Switching Results in and straight out leaves it gone out when the presses below arrive.
  ClUI::switchTo("TopLevelSwitcher", "InGame");
  for (i32 iAction : {gc_iUI_ACTION_ACCEPT, gc_iUI_ACTION_ALT1, gc_iUI_ACTION_ALT2, gc_iUI_ACTION_BACK}) {
    pressOn(iAction, "systemResultsTick", "Results");
  }
  EXPECT_EQ(g_bNextLevelRequest, 0);
  EXPECT_EQ(g_bRestartRequest, 0);
  EXPECT_EQ(g_gameModeAction.m_bQuitToMenu, 0u);
  // None of the four keys asked for a way out; the last switch is still the one made above.
  EXPECT_EQ(lastSwitch(), W("InGame"));

  // The input manager is marked started for the pause tick, and the old value is restored at the
  // end of the test.
  const u32 bInputStarted = ClInputManager::m_bInitialized;
  ClInputManager::m_bInitialized = 1;
  ClUI::switchTo("TopLevelSwitcher", "Pause");
  ClUI::switchTo("TopLevelSwitcher", "InGame");
  // START on the pause menu that has gone out changes nothing.
  pressOn(gc_iUI_ACTION_START, "systemPauseTick", "Pause");
  EXPECT_EQ(lastSwitch(), W("InGame"));
  ClUI::switchTo("TopLevelSwitcher", "Pause");
  pressOn(gc_iUI_ACTION_START, "systemPauseTick", "Pause");
  // On the pause menu shown, START opens Options.
  EXPECT_EQ(lastSwitch(), W("Options"));
  ClInputManager::m_bInitialized = bInputStarted;
}

TEST_F(Results, HowToPlayLooksAndTheSavedHistoryComesBack) {
  for (auto [iFromGame, pPicture, pCaption] : {std::tuple{1, "IM-Controller-A", "results_continue"},
                                               {0, "IM-Controller-B", "how_to_play_back"}}) {
    // HowToPlayFromGame 1 selects controller picture A and the "results_continue" caption. 0
    // selects picture B and "how_to_play_back".
    GAMESetRootValue("HowToPlayFromGame", iFromGame);
    run("systemHowToPlayInit");
    EXPECT_EQ(W("back_htp_25")->getString("textureName"), std::string(pPicture));
    EXPECT_EQ(W("backtext_htp_7")->getID("localizedID"), KvStrHash(pCaption));
    EXPECT_EQ(W("HowToPlayBack")->getID("localizedID"), KvStrHash(pCaption)) << "the button says what it does";
  }
  ClUI::switchTo("TopLevelSwitcher", "Options");
  ClUI::switchTo("TopLevelSwitcher", "InGame");
  // Saves the history with InGame last and Options before it. The two switches after it push
  // entries that the back click must drop.
  run("systemSavePreviousWidgets");
  ClUI::switchTo("TopLevelSwitcher", "HowToPlay");
  ClUI::switchTo("TopLevelSwitcher", "Leaderboards");
  GAMESetRootValue("HowToPlayFromGame", 0);
  run("systemHowToPlayBackClick");
  // From the menu, back returns to the saved InGame, and entry 1 of the history is Options again.
  EXPECT_EQ(lastSwitch(), W("InGame"));
  EXPECT_EQ(ClUI::getSwitchHistory(1), W("Options")) << "the saved entries are back";

  // From the pause menu: back to play, and the resumed level music is the one that plays on.
  ClFMODCueInstance* pMusic = reinterpret_cast<ClFMODCueInstance*>(&m_player);
  g_gameModeAction.mp_levelMusicCue.mp_pInstance = pMusic;
  GAMESetRootValue("HowToPlayFromGame", 1);
  GAMESetRootValue("PauseGame", 1);
  run("systemHowToPlayBackClick");
  EXPECT_EQ(GAMEGetRootValue("PauseGame", -1), 0);
  EXPECT_EQ(GAMEGetRootValue("HowToPlayFromGame", -1), 0);
  EXPECT_EQ(g_gameModeAction.mp_levelMusicCue.mp_pInstance, pMusic) << "no second loop over the resumed one";
  // Switched child 1 of HowToPlaySwitcher is "Max", which holds the pages.
  const SWidgetSwitchedChild& pages = W("HowToPlaySwitcher")->mp_SwitchedChildren[1];
  EXPECT_EQ(pages.mp_uiState, static_cast<u32>(E_SWITCH_STATE_INACTIVE)) << "the pages went out with the screen";
  // The cue handle is cleared so the fake instance does not outlive the test.
  g_gameModeAction.mp_levelMusicCue = SCueHandle();

  // Fills the whole history with a results leaf, which is not a screen of TopLevelSwitcher. Once
  // that history is saved, the back click has no screen to return to and asserts.
  for (i32 i = 0; i < NUM_OF_WIDGETS_SWITCHED_IN_HISTORY; ++i) ClUI::pushSwitchHistory(W("ResultsGameMode"));
  run("systemSavePreviousWidgets");
  EXPECT_KV_ASSERT(run("systemHowToPlayBackClick"), "no saved entry is a screen of TopLevelSwitcher");
}

}  // namespace
