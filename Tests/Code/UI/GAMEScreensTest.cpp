// The front end's screen procedures driven as the UI runs them: the attract cycle on the gameplay clock and its
// background, press start on any pad, the prompt's blink, the main menu's looks and keys, the sub-menus' game
// types and leaderboard boards, pick chapter, the credits' scrolling, the pre-main-menu wait, quit and the error
// dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "Code/Objects/Backgrounds.h"
#include "Code/Objects/GAMEWorldLinks.h"
#include "Corvane/Data/ClDScriptMgr2.h"
#include "Corvane/GameModes/ClGameStateMgr.h"
#include "Corvane/UI/KvUILayout.h"
#include "Tests/Code/UI/GAMEScreensTestSupport.h"
#include "Tests/Support/KvTestSupport.h"
#include "Tools/kdsc/KdsSource.h"

namespace {

// Fixture for the front-end tests: inheriting CFrontEndUI protected gives each test body direct
// use of run, runAsTick, W, lastSwitch and m_pads. Each test starts on a freshly loaded screen set
// and is torn down before the next one.
class FrontEndScreens : public ::testing::Test, protected CFrontEndUI {
 protected:
  // startUI loads the screen set and also resets the clocks and the front-end globals that the
  // procedures read and write.
  void SetUp() override { startUI(); }
  void TearDown() override { stopUI(); }

  // Writes the gameplay clock's frame time directly. Procedures see this value on every later run
  // until it is written again, or until stopUI resets the clocks.
  static void setGameplayFrame(f32 fDT) { ClClock::m_aClockFrames[gc_uiCLOCK_GAMEPLAY].m_fFrameTime = fDT; }
  static void setSystemFrame(f32 fDT) { ClClock::m_aClockFrames[gc_uiCLOCK_SYSTEM].m_fFrameTime = fDT; }
  // One input frame with the actions held on the hardware pad, then the procedure.
  void press(const char* pProcedure, const std::map<i32, f32>& actions, u32 uiPad = 0) {
    // The input frame comes first, so the procedure finds the actions as this frame's presses. An
    // action that was also held in the previous frame is not a new press.
    m_pads.frame(actions, uiPad);
    run(pProcedure);
  }
  // A press in a tick of a screen on its way out. The test screens' transitions end at once, so the screen is put
  // back in that state after the input frame's UI update has finished the switch.
  void pressWhileGoingOut(const char* pProcedure, const char* pScreen, i32 iAction) {
    m_pads.frame({{iAction, 1.0f}}, 0);
    // The state is written after the input frame. Written before it, the frame's UI update would
    // finish the switch and overwrite the state.
    setSwitchState(W(pScreen), E_SWITCH_STATE_OUT);
    runAsTick(pProcedure, W(pScreen));
  }
  // A screen of the top-level switcher put in a switch state.
  static void setSwitchState(const ClWidget* pScreen, u32 uiState) {
    ClWidget* pTop = W("TopLevelSwitcher");
    // Screens are matched by pointer. A widget that is not among the switcher's children leaves
    // every state unchanged.
    for (u32 i = 0; i < pTop->mp_SwitchedChildren.getSize(); ++i) {
      if (pTop->mp_SwitchedChildren[i].mp_pChild == pScreen) pTop->mp_SwitchedChildren[i].mp_uiState = uiState;
    }
  }
  // The credits image starts at y 0 in the screen set, and scrolling down moves this value below
  // zero.
  static f32 creditsY() { return KvLayoutPlacement(W("CreditsImage")->getLayout("widgetLayout")).mp_fY; }
};

// The attract loop over a "Backgrounds" script whose chapter-1 pattern has one spacer layer.
class AttractLoop : public FrontEndScreens {
 protected:
  // The working directory is moved to a per-test temporary directory, so the relative path
  // "Scripts/Backgrounds.kds" lands there. The order matters: write the script, start file IO,
  // start the script manager, and only then start the UI.
  void SetUp() override {
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(KvTestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    SKdsSourceNode root;
    std::string error;
    // If the parse fails, SetUp stops here and the parser's error is shown.
    ASSERT_TRUE(KdsParseSource(R"(BackgroundPatternChapter1A = [ { Bottom_Y = 200.0, ScrollingSpeed = 1.0,
                                    Images = [ "buffer_150" ] } ]
                                  ImageAnims = {})",
                               "Backgrounds.kdt", &root, &error))
        << error;
    // The compiled image is written byte for byte in binary mode, so the script manager reads
    // exactly what KdsWriteImage produced.
    const std::vector<uint8_t> image = KdsWriteImage(root);
    std::filesystem::create_directories("Scripts");
    std::ofstream("Scripts/Backgrounds.kds", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    KvTestStartFileIO();
    ClDScriptMgr2::initialize();
    // Clearing the loaded flag makes the test's initialise load the script written above.
    g_bBackgroundsLoaded = 0;
    // A non-zero camera position lets the test check that the first initialise puts the camera
    // back to 0.
    g_fWorldCameraX = 7.0f;
    FrontEndScreens::SetUp();
  }
  void TearDown() override {
    // Teardown runs in reverse order. Backgrounds are released only when a test actually
    // initialised them, and the working directory is restored last.
    FrontEndScreens::TearDown();
    if (g_backgroundLayers.isInitialized()) Backgrounds::release();
    g_bBackgroundsLoaded = 0;
    g_fWorldCameraX = 0.0f;
    ClDScriptMgr2::terminate();
    KvTestStopFileIO();
    std::filesystem::current_path(m_previous);
  }
  // Ticks of 0.5 s of gameplay time; the screen switched to by the last of them that switched, or null.
  ClWidget* tickScreens(int iTicks) {
    // The last switch is recorded first, so a switch made by these ticks can be told apart from
    // one made earlier.
    ClWidget* pBefore = lastSwitch();
    // Each tick adds 0.5 s of gameplay time. For example, 9 ticks make 4.5 s and leave the screen
    // as it was, while a 10th tick reaches 5 s and switches.
    setGameplayFrame(0.5f);
    for (int i = 0; i < iTicks; ++i) {
      run("systemTickAttractLoopScreen");
    }
    // Switches are compared by pointer, so a switch back to the screen that was already last one
    // also returns null.
    return lastSwitch() != pBefore ? lastSwitch() : nullptr;
  }
  std::filesystem::path m_previous;
};

TEST_F(AttractLoop, ScreensChangeEveryFiveSecondsOfGameplayTimeInTheirOrder) {
  // The script's one spacer layer becomes one background layer, and the camera set to 7 in SetUp
  // goes back to 0.
  run("systemInitializeAttractLoopBackground");
  EXPECT_EQ(g_backgroundLayers.getCount(), 1) << "the chapter-1 pattern is loaded";
  EXPECT_EQ(g_fWorldCameraX, 0.0f);
  // A 10 s system frame with no gameplay time must not step the cycle.
  setSystemFrame(10.0f);
  setGameplayFrame(0.0f);
  run("systemTickAttractLoopScreen");
  EXPECT_EQ(lastSwitch(), nullptr) << "the system clock does not drive the cycle";
  // The order wraps round after the title. Each pass needs 9 quiet ticks (4.5 s) and then one tick
  // that reaches 5 s.
  for (const char* pScreen : {"AttractLeaderboard", "WarningScreen", "TitleScreen", "AttractLeaderboard"}) {
    EXPECT_EQ(tickScreens(9), nullptr) << "4.5 s before " << pScreen;
    EXPECT_EQ(tickScreens(1), W(pScreen));
  }
}

TEST_F(AttractLoop, ASecondInitialiseKeepsTheCycleAndTheBackground) {
  run("systemInitializeAttractLoopBackground");
  // After the switch at 5 s, 4 more ticks add 2 s, which is not enough for the next step.
  EXPECT_EQ(tickScreens(10), W("AttractLeaderboard"));
  EXPECT_EQ(tickScreens(4), nullptr);
  g_eCurrentGameMode = E_GAME_MODE_FRONTEND;
  // With 2 s of gameplay time in the front end, the background moves the camera from 0 to 100 (50
  // units a second × 2 s).
  setGameplayFrame(2.0f);
  run("systemTickAttractLoopBackground");
  EXPECT_EQ(g_fWorldCameraX, 100.0f) << "50 units a second in the front end";
  g_eCurrentGameMode = E_GAME_MODE_ACTION;
  run("systemTickAttractLoopBackground");
  EXPECT_EQ(g_fWorldCameraX, 100.0f) << "still in any other mode";
  // The second initialise leaves both the camera and the cycle timer as they were.
  run("systemInitializeAttractLoopBackground");
  EXPECT_EQ(g_fWorldCameraX, 100.0f);
  // The timer still holds the 2 s from before. Five ticks add 2.5 s for a total of 4.5 s, with no
  // step; one more tick reaches 5 s and steps.
  EXPECT_EQ(tickScreens(5), nullptr);
  EXPECT_EQ(tickScreens(1), W("WarningScreen")) << "the timer ran on where it stood";
}

// A start press switches away from the title while the title still ticks on its way out: neither its press nor a
// cycle step that falls due then may switch away from where the press went.
TEST_F(AttractLoop, AScreenOnItsWayOutNeitherTakesAPressNorMovesTheCycle) {
  run("systemInitializeAttractLoopBackground");
  ClWidget* pTitle = W("TitleScreen");
  ClUI::switchTo("TopLevelSwitcher", "MainMenu");
  // The title is marked as going out, as if the start press had just switched away from it to the
  // main menu.
  setSwitchState(pTitle, E_SWITCH_STATE_OUT);
  // A 5 s frame would make a cycle step fall due, but the title's tick on its way out runs none of
  // its procedures.
  setGameplayFrame(5.0f);
  runAsTick("systemTickAttractLoopScreen", pTitle);
  EXPECT_EQ(lastSwitch(), W("MainMenu"));
  // Releasing the pads makes the start press in the next frame a new press.
  m_pads.release();
  pressWhileGoingOut("systemTickAttractLoopPressStartClick", "TitleScreen", gc_iUI_ACTION_START);
  EXPECT_EQ(lastSwitch(), W("MainMenu"));
  // This run is not a tick of the outgoing title, and the 5 s gameplay frame set above is still in
  // place. So this step falls due and switches.
  run("systemTickAttractLoopScreen", nullptr, W("MainMenu"));
  EXPECT_EQ(lastSwitch(), W("AttractLeaderboard")) << "a screen that is not switched keeps the cycle going";
}

// Back pressed right after an accept reaches the screen being left while it goes out: it must neither leave the
// menus nor switch away from the screen being switched to.
TEST_F(FrontEndScreens, ScreensOnTheirWayOutTakeNoBackPress) {
  // Each screen is switched to and then left for the equipment screen, so it is the screen on its
  // way out when back is pressed.
  for (const char* pScreen : {"MainMenu", "MarathonSelect", "SurvivorSelect", "Credits"}) {
    SCOPED_TRACE(pScreen);
    ClUI::switchTo("TopLevelSwitcher", pScreen);
    ClUI::switchTo("TopLevelSwitcher", "ChooseEquipement");
    const std::string screen = pScreen;
    // The procedure name is built as "system" plus the screen plus "Tick", for example
    // "systemMarathonSelectTick".
    const std::string procedure = screen == "Credits" ? "systemCreditsTick" : "system" + screen + "Tick";
    m_pads.release();
    pressWhileGoingOut(procedure.c_str(), pScreen, gc_iUI_ACTION_BACK);
    EXPECT_EQ(lastSwitch(), W("ChooseEquipement"));
    // From the main menu, back would set the return flag (see the key-order test). A screen that
    // is going out must leave the flag at 0.
    EXPECT_EQ(g_bReturnToFrontEnd, 0u);
  }
}

TEST_F(FrontEndScreens, StartOrAcceptNewlyPressedOnAnyPadLeavesForTheMainMenu) {
  struct SCase {
    i32 iAction;
    u32 uiPad;
    bool bHeldBefore;
    i32 iBlocked;
    bool bLeaves;
  };
  // The first four cases cover start and accept on each of pads 0 to 3. An action already held in
  // the previous frame is not a new press, one blocked input frame swallows accept, and back never
  // leaves the title.
  const SCase aCases[] = {
      {gc_iUI_ACTION_START, 0, false, 0, true},  {gc_iUI_ACTION_ACCEPT, 1, false, 0, true},
      {gc_iUI_ACTION_START, 2, false, 0, true},  {gc_iUI_ACTION_ACCEPT, 3, false, 0, true},
      {gc_iUI_ACTION_START, 1, true, 0, false},  {gc_iUI_ACTION_ACCEPT, 0, false, 1, false},
      {gc_iUI_ACTION_BACK, 0, false, 0, false},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << "action " << c.iAction << " pad " << c.uiPad);
    ClUI::switchTo("TopLevelSwitcher", "TitleScreen");
    m_pads.release();
    // The frame before the press either holds the same action, so the press is not new, or holds
    // nothing.
    m_pads.frame(c.bHeldBefore ? std::map<i32, f32>{{c.iAction, 1.0f}} : std::map<i32, f32>{}, c.uiPad);
    // The block is set before the press and cleared after it. Without the clear, the next case's
    // press would be swallowed too.
    ClGameStateMgr::blockInput(c.iBlocked);
    press("systemTickAttractLoopPressStartClick", {{c.iAction, 1.0f}}, c.uiPad);
    ClGameStateMgr::blockInput(0);
    EXPECT_EQ(lastSwitch(), W(c.bLeaves ? "MainMenu" : "TitleScreen"));
  }
}

TEST_F(FrontEndScreens, ThePromptColourFollowsItsParametersAndTheCRTOption) {
  struct SCase {
    f64 dGameplayTotal;
    i32 iColor;
  };
  // With the parameters 11 and 22, the colour alternates every half second of total gameplay time:
  // 0 to 0.49 s gives 22, 0.5 to 0.99 s gives 11, and 1.0 s gives 22 again. The cycle repeats each
  // second, so 1.75 s gives 11 and 7.25 s gives 22.
  for (const SCase& c : {SCase{0.0, 22}, SCase{0.49, 22}, SCase{0.5, 11}, SCase{0.99, 11}, SCase{1.0, 22},
                         SCase{1.75, 11}, SCase{7.25, 22}}) {
    ClClock::m_aClockFrames[gc_uiCLOCK_GAMEPLAY].m_dTotalTime = c.dGameplayTotal;
    CTestCall call = CTestCall::ints({11, 22});
    u32 uiColor = 0;
    EXPECT_TRUE(pressStartPromptColor(call.get(), &uiColor));
    EXPECT_EQ(uiColor, static_cast<u32>(c.iColor)) << c.dGameplayTotal << " s";
  }
  // The single parameter -16777216 is read back unsigned as 0xFF000000.
  CTestCall one = CTestCall::ints({-16777216});
  u32 uiColor = 0;
  g_pPlayerProfileData->m_bCRTEffect = 1;
  EXPECT_TRUE(pressStartPromptColor(one.get(), &uiColor));
  EXPECT_EQ(uiColor, 0xFF000000u);
  g_pPlayerProfileData->m_bCRTEffect = 0;
  // With the CRT effect off, one parameter makes the procedure return false, and the test does not
  // check the colour then.
  EXPECT_FALSE(pressStartPromptColor(one.get(), &uiColor)) << "one parameter draws only with the CRT effect on";
  CTestCall three = CTestCall::ints({1, 2, 3});
  // Three parameters are a fatal error. A null call counts as zero parameters and is fatal too.
  EXPECT_KV_FATAL(pressStartPromptColor(three.get(), &uiColor),
                  "systemDrawPlayButton() need 1 or two parameters. 3 given!");
  EXPECT_KV_FATAL(pressStartPromptColor(nullptr, &uiColor), "0 given!");
}

TEST_F(FrontEndScreens, MainMenuButtonsLookLockedUntilTheirModeIsUnlocked) {
  // Each pass unlocks exactly one of the two modes, so both the enabled look and the locked look
  // are checked in the same pass.
  for (const i32 bMarathon : {0, 1}) {
    SCOPED_TRACE(bMarathon);
    g_pPlayerProfileData->m_bMarathonUnlocked = bMarathon;
    g_pPlayerProfileData->m_bSurvivorUnlocked = 1 - bMarathon;
    run("systemMainMenuInitialize");
    // A locked button is disabled for the grid, uses 0x33000000 for its text, rollover and texture
    // colours, and loses its text shadow.
    const std::pair<const char*, bool> aButtons[] = {{"MainMenuMarathonModeButton", bMarathon != 0},
                                                     {"MainMenuSurvivorModeButton", bMarathon == 0}};
    for (const auto& [pButton, bEnabled] : aButtons) {
      const ClWidget* pW = W(pButton);
      EXPECT_EQ(pW->getInt("gridDisabled"), bEnabled ? 0 : 1) << pButton;
      EXPECT_EQ(pW->getID("textColor_off"), bEnabled ? 0xFFF07C36u : 0x33000000u) << pButton;
      EXPECT_EQ(pW->getID("textColor_rollover"), bEnabled ? 0xFFFFFFFFu : 0x33000000u) << pButton;
      EXPECT_EQ(pW->getID("textureColor"), bEnabled ? 0xFFF07C36u : 0x33000000u) << pButton;
      EXPECT_EQ(pW->getXY("textShadowOffset").x, bEnabled ? 1.0f : 0.0f) << pButton;
    }
  }
}

TEST_F(FrontEndScreens, MainMenuShowsTheBonusShortcutOnlyWithItsSettingAndNeverTheProfileButtons) {
  // The cases are no setting, a setting of 0 and a setting of 0.5. Only the non-zero value shows
  // the shortcut.
  const std::pair<const char*, u32> aCases[] = {
      {"", 0}, {"DEBUG_OPTION_CAT_FPS 0\n", 0}, {"DEBUG_OPTION_CAT_FPS 0.5\n", 1}};
  for (const auto& [pSettings, bShown] : aCases) {
    SCOPED_TRACE(pSettings);
    // Restarting the development settings for each case stops the previous case's value from
    // carrying over.
    ClDevINI::terminate();
    ClDevINI::initialize();
    ClDevINI::loadFromBuffer(pSettings, std::strlen(pSettings), "project.ini");
    // These widgets are made visible before initialising, so the test shows what the initialise
    // itself hides and what it leaves.
    W("MainMenuDebugCatModeButton")->setVisibleRecursively(1);
    W("MainMenuChangeProfileButton_XBoxOne")->setVisible(1);
    W("MainMenuQuitModeButton")->setVisible(1);
    run("systemMainMenuInitialize");
    EXPECT_EQ(W("MainMenuDebugCatModeLabel")->mp_bVisible, bShown);
    EXPECT_EQ(W("MainMenuChangeProfileButton_XBoxOne")->mp_bVisible, 0u);
    EXPECT_EQ(W("MainMenuQuitModeButton")->mp_bVisible, 1u) << "quit stays without the input tester";
    // The next game mode is cleared first, so the test sees whether the click set it. startUI does
    // not reset this mode.
    g_eNextGameMode = E_GAME_MODE_NONE;
    run("systemMainMenuDebugCatModeClick");
    EXPECT_EQ(g_eNextGameMode, bShown != 0 ? E_GAME_MODE_CATFPS : E_GAME_MODE_NONE);
    // The root values read -1 only while unset, so a click that is not taken leaves both at their
    // default.
    EXPECT_EQ(GAMEGetRootValue("StartGame", -1), bShown != 0 ? 1 : -1);
    EXPECT_EQ(GAMEGetRootValue("_mode_selected", -1), bShown != 0 ? 3 : -1);
  }
  // g_eNextGameMode is set back to none, because stopUI does not reset it.
  g_eNextGameMode = E_GAME_MODE_NONE;
}

TEST_F(FrontEndScreens, MainMenuKeysTakeStartBeforeLeaderboardsBeforeBack) {
  struct SCase {
    std::map<i32, f32> actions;
    const char* pScreen;  // "MainMenu": no switch
    i32 iOptionsFlag;
    u32 bReturn;
  };
  // The cases show the priority: start beats the leaderboard key and opens the options with the
  // options flag set, and the leaderboard key beats back. Back alone stays on the menu and sets
  // the return flag, and accept does nothing.
  const SCase aCases[] = {
      {{{gc_iUI_ACTION_START, 1.0f}, {gc_iUI_ACTION_ALT2, 1.0f}}, "Options", 1, 0},
      {{{gc_iUI_ACTION_ALT2, 1.0f}, {gc_iUI_ACTION_BACK, 1.0f}}, "Leaderboards", 0, 0},
      {{{gc_iUI_ACTION_BACK, 1.0f}}, "MainMenu", 0, 1},
      {{{gc_iUI_ACTION_ACCEPT, 1.0f}}, "MainMenu", 0, 0},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.pScreen << " " << c.bReturn);
    ClUI::switchTo("TopLevelSwitcher", "MainMenu");
    // The options flag and the return flag are cleared for each case, so every expectation comes
    // from this press alone.
    GAMESetRootValue("_options_mainmenu", 0);
    g_bReturnToFrontEnd = 0;
    m_pads.release();
    press("systemMainMenuTick", c.actions);
    EXPECT_EQ(lastSwitch(), W(c.pScreen));
    EXPECT_EQ(GAMEGetRootValue("_options_mainmenu", 0), c.iOptionsFlag);
    EXPECT_EQ(g_bReturnToFrontEnd, c.bReturn);
  }
}

TEST_F(FrontEndScreens, ModeEntriesOpenTheirSubMenuOnlyOnceItsHarderModeIsUnlocked) {
  struct SCase {
    const char* pProcedure;
    // A pointer to a member picks which unlock flag of the profile the case sets.
    i32 SPlayerProfileData::*pFlag;
    i32 bUnlocked;
    const char* pScreen;
    i32 iModeSelected;  // -1: not set
  };
  // An unlocked harder mode opens the sub-menu and leaves the mode unset. A locked one skips
  // straight to the equipment screen with mode 1 for marathon or 3 for survivor.
  const SCase aCases[] = {
      {"systemMarathonSelectSwitchOrSkip", &SPlayerProfileData::m_bMarathonExtremeUnlocked, 1, "MarathonSelect", -1},
      {"systemMarathonSelectSwitchOrSkip", &SPlayerProfileData::m_bMarathonExtremeUnlocked, 0, "ChooseEquipement", 1},
      {"systemSurvivorSelectSwitchOrSkip", &SPlayerProfileData::m_bSurvivorHardcoreUnlocked, 1, "SurvivorSelect", -1},
      {"systemSurvivorSelectSwitchOrSkip", &SPlayerProfileData::m_bSurvivorHardcoreUnlocked, 0, "ChooseEquipement", 3},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.pProcedure << " " << c.bUnlocked);
    // The mode is set to -1 on the root widget, so "not set" reads back as -1 whatever default the
    // read uses.
    ClUI::getRootWidget()->setInt(KvStrHash("_mode_selected"), -1);
    g_pPlayerProfileData->*c.pFlag = c.bUnlocked;
    // 42 is a sentinel that shows neither path touches the selected game type.
    g_iSelectedGameType = 42;
    run(c.pProcedure);
    EXPECT_EQ(lastSwitch(), W(c.pScreen));
    EXPECT_EQ(GAMEGetRootValue("_mode_selected", 0), c.iModeSelected);
    EXPECT_EQ(g_iSelectedGameType, 42) << "the chosen type stays as it was";
  }
}

TEST_F(FrontEndScreens, SubMenuEntriesChooseTheGameTypeAndTheShortcutItsBoard) {
  struct SCase {
    const char* pMenu;
    const char* pChoice;
    i32 iType;
    i32 iBoard;
  };
  // Each choice sets a game type and a leaderboard board, for example "extreme" gives 2 and 29. A
  // capitalised spelling is not read as its lowercase choice: "Extreme" gets ultra's 6 and 30, and
  // "Normal" gets hardcore's 4 and 26.
  const SCase aCases[] = {
      {"MarathonSelect", "normal", 1, 24},   {"MarathonSelect", "extreme", 2, 29},
      {"MarathonSelect", "ultra", 6, 30},    {"MarathonSelect", "Extreme", 6, 30},
      {"SurvivorSelect", "normal", 3, 25},   {"SurvivorSelect", "hardcore", 4, 26},
      {"SurvivorSelect", "Normal", 4, 26},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.pMenu << " " << c.pChoice);
    const std::string menu = c.pMenu;
    const std::string prefix = menu == "MarathonSelect" ? "marathonselect_" : "survivorselect_";
    CTestCall call = CTestCall::string(c.pChoice);
    run(("system" + menu + "Selection").c_str(), call.get());
    EXPECT_EQ(g_iSelectedGameType, c.iType);
    // The description shows the hash of the prefix, the choice and "_desc", for example
    // "marathonselect_extreme_desc".
    EXPECT_EQ(W((menu + "Description").c_str())->getID("localizedID"),
              KvStrHash((prefix + c.pChoice + "_desc").c_str()));
    ClUI::switchTo("TopLevelSwitcher", c.pMenu);
    m_pads.release();
    // Releasing the pads first makes this leaderboard key a new press, and it opens the board
    // chosen by the selection above.
    press(("system" + menu + "Tick").c_str(), {{gc_iUI_ACTION_ALT2, 1.0f}});
    EXPECT_EQ(lastSwitch(), W("Leaderboards"));
    EXPECT_EQ(g_iLeaderboardIndex, c.iBoard);
  }
}

TEST_F(FrontEndScreens, SubMenusBlockInputTwoTicksAndLeaveBackOrForTheOptions) {
  g_pPlayerProfileData->m_bMarathonUltraUnlocked = 0;
  // With ultra locked, the initialise disables the ultra button and blocks input for two frames.
  // That block is cleared afterwards so later presses get through.
  run("systemMarathonSelectInitialize");
  EXPECT_EQ(ClGameStateMgr::getInputBlockedFrames(), 2);
  EXPECT_EQ(W("MarathonSelectUltraButton")->getInt("gridDisabled"), 1);
  ClGameStateMgr::blockInput(0);
  run("systemSurvivorSelectInitialize");
  EXPECT_EQ(ClGameStateMgr::getInputBlockedFrames(), 2);
  ClGameStateMgr::blockInput(0);
  for (const char* pMenu : {"MarathonSelect", "SurvivorSelect"}) {
    SCOPED_TRACE(pMenu);
    const std::string tick = std::string("system") + pMenu + "Tick";
    // The main menu is switched in first, so back has a screen to return to.
    ClUI::switchTo("TopLevelSwitcher", "MainMenu");
    ClUI::switchTo("TopLevelSwitcher", pMenu);
    m_pads.release();
    press(tick.c_str(), {{gc_iUI_ACTION_BACK, 1.0f}});
    EXPECT_EQ(lastSwitch(), W("MainMenu"));
    GAMESetRootValue("_options_mainmenu", 0);
    // Start is a different action from the back press before it, so it counts as newly pressed
    // even without a release in between.
    press(tick.c_str(), {{gc_iUI_ACTION_START, 1.0f}});
    EXPECT_EQ(lastSwitch(), W("Options"));
    EXPECT_EQ(GAMEGetRootValue("_options_mainmenu", 0), 1);
  }
}

// Back, the leaderboard key and start pressed in one frame: the sub-menu switches once, back, and takes no more of
// them (the leaderboards are not brought in and sent out again, the options not opened, the history not pushed).
TEST_F(FrontEndScreens, ASubMenuSwitchesOnceATick) {
  for (const char* pMenu : {"MarathonSelect", "SurvivorSelect"}) {
    SCOPED_TRACE(pMenu);
    ClUI::switchTo("TopLevelSwitcher", "MainMenu");
    ClUI::switchTo("TopLevelSwitcher", pMenu);
    GAMESetRootValue("_options_mainmenu", 0);
    g_iLeaderboardIndex = 0;
    m_pads.release();
    press((std::string("system") + pMenu + "Tick").c_str(),
          {{gc_iUI_ACTION_BACK, 1.0f}, {gc_iUI_ACTION_ALT2, 1.0f}, {gc_iUI_ACTION_START, 1.0f}});
    EXPECT_EQ(lastSwitch(), W("MainMenu"));
    // The whole switch history is scanned, so neither screen can have been switched to and then
    // left again in the same tick.
    for (i32 i = 0; i < NUM_OF_WIDGETS_SWITCHED_IN_HISTORY; ++i) {
      EXPECT_NE(ClUI::getSwitchHistory(i), W("Leaderboards")) << i;
      EXPECT_NE(ClUI::getSwitchHistory(i), W("Options")) << i;
    }
    EXPECT_EQ(GAMEGetRootValue("_options_mainmenu", 0), 0);
    EXPECT_EQ(g_iLeaderboardIndex, 0);
  }
}

// A press belongs to the screens it found: a sub-menu, or the title, brought in by the same update that read the
// press (the press's own click or key switched to it, as the bonus stage's results switch to the title) takes
// nothing of it in its tick; the next press is its own.
TEST_F(FrontEndScreens, AScreenThatCameInAfterThePressTakesNoneOfItInItsTick) {
  const struct {
    const char* pScreen;
    const char* pTick;
    i32 iAction;
    const char* pGoesTo;
  } aCases[] = {{"MarathonSelect", "systemMarathonSelectTick", gc_iUI_ACTION_BACK, "MainMenu"},
                {"MarathonSelect", "systemMarathonSelectTick", gc_iUI_ACTION_ALT2, "Leaderboards"},
                {"MarathonSelect", "systemMarathonSelectTick", gc_iUI_ACTION_START, "Options"},
                {"SurvivorSelect", "systemSurvivorSelectTick", gc_iUI_ACTION_BACK, "MainMenu"},
                {"SurvivorSelect", "systemSurvivorSelectTick", gc_iUI_ACTION_ALT2, "Leaderboards"},
                {"SurvivorSelect", "systemSurvivorSelectTick", gc_iUI_ACTION_START, "Options"},
                {"TitleScreen", "systemTickAttractLoopPressStartClick", gc_iUI_ACTION_ACCEPT, "MainMenu"},
                {"TitleScreen", "systemTickAttractLoopPressStartClick", gc_iUI_ACTION_START, "MainMenu"}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(std::string(c.pScreen) + " to " + c.pGoesTo);
    // The press is read while the main menu is showing: an empty frame, then the frame with the
    // press. Only after that is the screen switched to.
    ClUI::switchTo("TopLevelSwitcher", "MainMenu");
    m_pads.release();
    m_pads.frame();
    m_pads.frame({{c.iAction, 1.0f}});
    ClUI::switchTo("TopLevelSwitcher", c.pScreen);
    // The screen did not exist when the press was read, so its tick must not act on it.
    runAsTick(c.pTick, W(c.pScreen));
    EXPECT_EQ(lastSwitch(), W(c.pScreen)) << "the press that found the screen before";
    // An empty frame between the presses makes the second one a new press that belongs to the
    // screen.
    m_pads.frame();
    m_pads.frame({{c.iAction, 1.0f}});
    runAsTick(c.pTick, W(c.pScreen));
    EXPECT_EQ(lastSwitch(), W(c.pGoesTo)) << "a press of its own";
  }
}

TEST_F(FrontEndScreens, PickChapterNumbersItsEntriesEnablesTheFirstAndTellsTheMode) {
  struct SCase {
    const char* pValue;  // the root value set before, or null
    const char* pText;   // the description's text, or null when untouched
  };
  const SCase aCases[] = {{"_pickchapter_storymode", "pickchapter_modedesc_story"},
                          {"_pickchapter_truesurvivormode", "pickchapter_modedesc_truesurvivor"},
                          {nullptr, nullptr}};
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pValue != nullptr ? c.pValue : "none");
    // The description is cleared to 0, so a case that sets no mode value shows the description
    // left untouched.
    W("PickChapterModeDesc")->setID(KvStrHash("localizedID"), 0);
    if (c.pValue != nullptr) GAMESetRootValue(c.pValue, 1);
    run("systemPickChapterInitialize");
    EXPECT_EQ(W("PickChapterModeDesc")->getID("localizedID"), c.pText != nullptr ? KvStrHash(c.pText) : 0u);
    if (c.pValue != nullptr) {
      // The initialise reads the mode value and then sets it back to 0.
      EXPECT_EQ(GAMEGetRootValue(c.pValue, -1), 0) << "the value is used once";
    }
  }
  // Every chapter and level entry carries its chapter number, and only chapter 1 level 1 is
  // enabled for the grid.
  for (int iChapter = 1; iChapter <= 3; ++iChapter) {
    for (int iLevel = 1; iLevel <= 3; ++iLevel) {
      const ClWidget* pEntry = ClUI::getWidgetFormatted("PickChapterChapter%dLevel%d", iChapter, iLevel);
      EXPECT_EQ(pEntry->getInt("ChapterNumber"), iChapter);
      EXPECT_EQ(pEntry->getInt("gridDisabled"), iChapter == 1 && iLevel == 1 ? 0 : 1) << iChapter << iLevel;
    }
  }
  // Going back to the main menu from pick chapter clears PauseGame and asks the action mode to
  // quit to the menu.
  GAMESetRootValue("PauseGame", 1);
  run("systemPickChapterBackToMainMenuButtonClick");
  EXPECT_EQ(GAMEGetRootValue("PauseGame", -1), 0);
  EXPECT_EQ(g_gameModeAction.m_bQuitToMenu, 1u);
}

TEST_F(FrontEndScreens, CreditsScrollByHandWithinTheirBoundsThenByThemselves) {
  // The idle timer is set to its full value before the presses.
  g_fCreditsIdleTimer = gc_fCREDITS_IDLE_SECONDS;
  setSystemFrame(0.5f);
  // Twenty 0.5 s frames holding down stop at the lower bound of -2610. Twenty frames holding up
  // come back to the upper bound of 0.
  for (int i = 0; i < 20; ++i) press("systemCreditsTick", {{gc_iUI_ACTION_DOWN, 1.0f}});
  EXPECT_EQ(creditsY(), -2610.0f);
  for (int i = 0; i < 20; ++i) press("systemCreditsTick", {{gc_iUI_ACTION_UP, 1.0f}});
  EXPECT_EQ(creditsY(), 0.0f);
  press("systemCreditsTick", {{gc_iUI_ACTION_DOWN, 0.05f}});
  EXPECT_EQ(creditsY(), 0.0f) << "a touch below the threshold is no hold";
  // With 0.5 s frames, the last up press's frame, the 0.05 touch and these three frames add up to
  // 2.5 s. The next frame brings the total to 3 s, and that frame is the first to move.
  for (int i = 0; i < 3; ++i) press("systemCreditsTick", {});
  EXPECT_EQ(creditsY(), 0.0f) << "three seconds from the last manual scroll's frame";
  press("systemCreditsTick", {});
  // Each 0.5 s frame of automatic scrolling moves 25 units, which is 50 units a second.
  EXPECT_EQ(creditsY(), -25.0f);
  press("systemCreditsTick", {});
  EXPECT_EQ(creditsY(), -50.0f) << "50 units a second";
  // 200 frames would scroll 5000 units, but the image stops at the -2610 bound.
  for (int i = 0; i < 200; ++i) press("systemCreditsTick", {});
  EXPECT_EQ(creditsY(), -2610.0f);
}

TEST_F(FrontEndScreens, PreMainMenuWaitsTenSecondsOfSystemTime) {
  run("systemPreMainMenuInitialize");
  // 100 s gameplay frames show that only system time counts here.
  setGameplayFrame(100.0f);
  setSystemFrame(0.5f);
  // 19 frames of 0.5 s make 9.5 s with no switch. The 20th frame reaches 10 s and switches to the
  // main menu.
  for (int i = 0; i < 19; ++i) run("systemPreMainMenuTick");
  EXPECT_EQ(lastSwitch(), nullptr);
  run("systemPreMainMenuTick");
  EXPECT_EQ(lastSwitch(), W("MainMenu"));
}

TEST_F(FrontEndScreens, QuitRequestsTheEndAndTheErrorDialogClosesItsState) {
  run("systemQuit");
  EXPECT_EQ(g_bQuitGame, 1u);
  g_bErrorDialogActive = 1;
  // Any non-null widget works here. The transition out must clear the pointer-exclusive widget and
  // the dialog flag.
  ClUI::mp_pPointerExclusiveWidget = W("Options");
  run("systemErrorDialogTransitionOut");
  EXPECT_EQ(g_bErrorDialogActive, 0);
  EXPECT_EQ(ClUI::mp_pPointerExclusiveWidget, nullptr);
}

}  // namespace
