/*
 * Puts the procedures that the front-end screens call by name into the UI event system, and gives
 * them their bodies. These cover the attract loop and its blinking press-start prompt, the main
 * menu, the marathon and survivor sub-menus, the chapter picker, the credits, the pre-main-menu
 * pause, quitting and the error dialog. The procedures share state in several ways: the globals
 * below carry the attract cycle and the credits' idle time between ticks, and root values such as
 * "_options_mainmenu" and "_mode_selected" hand context on to the screens switched to. Everything
 * switches through the one top-level switcher, and registerScreenUIFunctions is the only place
 * that binds the screens' procedure names to these functions.
 */
#include "Code/UI/GAMEUI_Screens.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Code/Graphics/GAMEGraphicsHooks_Win32.h"
#include "Code/Objects/Backgrounds.h"
#include "Code/Objects/GAMEWorldDraw.h"
#include "Code/Objects/GAMEWorldLinks.h"
#include "Code/System/ClProfileMgr.h"
#include "Code/System/GAMEGameTypes.h"
#include "Code/UI/GAMEScreenFlow.h"
#include "Code/UI/GAMEScreenHelpers.h"
#include "Code/UI/GAMEScreenPause.h"
#include "Code/UI/GAMEUI_ChooseEquipement.h"
#include "Code/UI/GAMEUI_Leaderboard.h"
#include "Code/UI/GAMEUI_Options.h"
#include "Code/UI/GAMEUI_Results.h"
#include "Code/UI/GAMEUI_StageSelect.h"
#include "Code/UI/GAMEUI_UnlockPopup.h"
#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/ADT/KvSystem.h"
#include "Corvane/Audio/ClAudioManager.h"
#include "Corvane/Audio/ClFMODCueInstance.h"
#include "Corvane/Development/ClDevINI.h"
#include "Corvane/Development/ClMonkeyMgr.h"
#include "Corvane/GameModes/ClGameStateMgr.h"
#include "Corvane/Graphics/ClAtlasMgr.h"
#include "Corvane/Graphics/ClDynamicGeometryHelper.h"
#include "Corvane/Graphics/ClShaderMgr.h"
#include "Corvane/Graphics/ClSignatureMgr.h"
#include "Corvane/Graphics/ClTexture.h"
#include "Corvane/Language/KvLangID.h"
#include "Corvane/System/ClClock.h"
#include "Corvane/UI/COMMONUIFunctions_System.h"
#include "Corvane/UI/ClUI.h"
#include "Corvane/UI/ClUIEventSystemFunctions.h"
#include "Corvane/UI/ClWidget.h"
#include "Corvane/UI/KvUILayout.h"
#include "Corvane/UI/KvUIPropertyNames.h"

// Which attract screen comes next, as 1 to 3 (TitleScreen, AttractLeaderboard, WarningScreen). A
// value of 4 or more stops the cycle, because systemTickAttractLoopScreen then returns at once.
i32 g_iAttractScreenCounter = 1;
// The attract cycle waits for this timer to go idle before moving to the next screen, and restarts
// it after each switch.
ClInterpolator<f32> g_attractTimer;
// Cleared when the error dialog goes out.
i32 g_bErrorDialogActive = 0;
// Seconds left before the credits scroll by themselves. Holding up or down resets it to
// gc_fCREDITS_IDLE_SECONDS.
f32 g_fCreditsIdleTimer = gc_fCREDITS_IDLE_SECONDS;

namespace {

// The switcher that every switchTo in this file targets.
constexpr const char* gc_pSWITCHER = "TopLevelSwitcher";

// The press-start prompt.
constexpr const char* gc_pPROMPT_SHADER = "system_blend_premult";
// Only the alpha byte of this colour is scaled by the prompt's own alpha; the colour bytes are
// kept as they are.
constexpr u32 gc_uiPROMPT_SHADOW_COLOR = 0xFF000000u;
constexpr u16 gc_uPROMPT_LAYER = 2400;
constexpr f32 gc_fPROMPT_IMAGE_DEPTH = -2400.0f;
// The prompt text buffer's length in wide characters. The localized string is cut to fit it.
constexpr u32 gc_uiPROMPT_TEXT_SIZE = 768;

// Seconds of system time left on the pre-main-menu screen before it moves on to MainMenu.
f32 s_fPreMainMenuTimer = 0.0f;

// A mode button's look: enabled (orange, navigable) or locked (faint, out of the grid).
struct SButtonLook {
  u32 m_uiColorOff;
  u32 m_uiColorRollover;
  u32 m_uiColor;  // "textColor" and "textureColor"
  // When nonzero, the button is taken out of the grid's navigation, so a locked mode cannot be
  // reached with the pad.
  u32 m_bGridDisabled;
  // The same offset is applied to x and y; zero puts the shadow under the text.
  f32 m_fShadowOffset;
};
constexpr SButtonLook gc_ENABLED_LOOK = {0xFFF07C36u, 0xFFFFFFFFu, 0xFFF07C36u, 0, 1.0f};
constexpr SButtonLook gc_LOCKED_LOOK = {0x33000000u, 0x33000000u, 0x33000000u, 1, 0.0f};

// Writes each field of the look to the button's properties by hash. Every property is written each
// time, so switching between looks leaves nothing of the previous one.
void applyLook(ClWidget* pButton, const SButtonLook& look) {
  pButton->setColor(gc_TEXT_COLOR_OFF.mp_uiHash, look.m_uiColorOff);
  pButton->setColor(gc_TEXT_COLOR_ROLLOVER.mp_uiHash, look.m_uiColorRollover);
  pButton->setTextAndTextureColor(look.m_uiColor);
  pButton->setBool(gc_GRID_DISABLED.mp_uiHash, look.m_bGridDisabled);
  const f32 afShadow[2] = {look.m_fShadowOffset, look.m_fShadowOffset};
  pButton->setFloatXY(gc_TEXT_SHADOW_OFFSET.mp_uiHash, afShadow);
}

// Any nonzero flag gives the enabled look; only zero locks the button.
void applyLookByFlag(const char* pButton, i32 bUnlocked) {
  applyLook(ClUI::getWidget(pButton), bUnlocked != 0 ? gc_ENABLED_LOOK : gc_LOCKED_LOOK);
}

// A read-only view of the profile that stops on a null pointer. None of these screens writes the
// profile.
const SPlayerProfileData& profile() {
  KvCheckPointer(g_pPlayerProfileData);
  return *g_pPlayerProfileData;
}

// The debug cat mode needs the key to be present and its value to be above zero; a value of 0 or
// below leaves it off.
bool catModeEnabled() {
  return ClDevINI::hasKey("DEBUG_OPTION_CAT_FPS") != 0 && ClDevINI::getFloat("DEBUG_OPTION_CAT_FPS") > 0.0f;
}

// Menu timers (credits, pre-main-menu) run on the system clock. The attract timer, the background
// scroll and the prompt's blink run on the gameplay clock.
f32 systemFrameTime() { return ClClock::m_aClockFrames[gc_uiCLOCK_SYSTEM].m_fFrameTime; }
f32 gameplayFrameTime() { return ClClock::m_aClockFrames[gc_uiCLOCK_GAMEPLAY].m_fFrameTime; }

void restartAttractTimer() { g_attractTimer.start(0.0f, 1.0f, 0.0f, gc_fATTRACT_SCREEN_SECONDS); }

// The STRING parameter of a selection procedure, with the description widget given the text id built from it.
const char* describeSelection(const WidgetEventProcedureCall* pData, const char* pFormat, const char* pWidget) {
  // The procedure must carry exactly one parameter, the choice string.
  KV_ASSERT(pData);
  KV_ASSERT(pData->mp_iNumberWidgetEventProcedureCallDatas == 1);
  const char* pChoice = getParamString(pData);
  char szTextID[KV_MAX_PATH_LEN];
  // For example, the format "mainmenu_%smode_desc" with the choice "marathon" gives
  // "mainmenu_marathonmode_desc". The result is cut to KV_MAX_PATH_LEN.
  KvSNPrintf(szTextID, sizeof(szTextID), pFormat, pChoice);
  ClUI::getWidget(pWidget)->setLocalizedID(szTextID);
  // The raw choice is returned so that callers can compare it against their own strings.
  return pChoice;
}

// What both sub-menus do each tick; the leaderboard shortcut opens the board of the game type. Only the first of
// back, the shortcut and start pressed together is taken: once the menu has switched away it takes no more input,
// or one tick would switch two or three times (a screen brought in and sent out again at once, the history pushed
// with screens never shown).
void tickSubMenu(i32 iGameType) {
  if (justPressed(E_GAME_ACTION_MENU_BACK)) {
    playUIAcceptSound();
    ClUI::switchBack();
  } else if (justPressed(E_GAME_ACTION_MENU_ALT2)) {
    playUIAcceptSound();
    // The index is set before the switch so that the Leaderboards screen opens on the board of
    // this game type.
    g_iLeaderboardIndex = leaderboardIndexForGameType(iGameType);
    ClUI::switchTo(gc_pSWITCHER, "Leaderboards");
  } else if (justPressed(E_GAME_ACTION_MENU_START)) {
    // Tells the Options screen, and the credits' way out, that the menus opened it. leaveCredits
    // clears it again.
    GAMESetRootValue("_options_mainmenu", 1);
    ClUI::switchTo(gc_pSWITCHER, "Options");
  }
}

// The y offset of a widget's "widgetLayout", moved by fDelta and kept in [fLowest, fHighest].
void moveLayoutY(ClWidget* pWidget, f32 fDelta, f32 fLowest, f32 fHighest) {
  // Works on a byte copy of the 72-byte layout. The y value is read and written with memcpy at
  // byte offset gc_iLAYOUT_Y_WORD*4, and the whole layout is then stored back.
  u8 auiLayout[72];
  std::memcpy(auiLayout, pWidget->getLayout(gc_WIDGET_LAYOUT), sizeof(auiLayout));
  f32 fY;
  std::memcpy(&fY, auiLayout + gc_iLAYOUT_Y_WORD * 4, sizeof(fY));
  // clamp needs fLowest no greater than fHighest; callers pass ±HUGE_VALF for a side with no
  // limit. For example, y -10 with a delta of -5 and a lowest of -12 gives -12.
  fY = std::clamp(fY + fDelta, fLowest, fHighest);
  std::memcpy(auiLayout + gc_iLAYOUT_Y_WORD * 4, &fY, sizeof(fY));
  pWidget->setLayout(gc_WIDGET_LAYOUT.mp_uiHash, auiLayout);
}

u32 promptPointSize() {
  // A few language values take a smaller point size; every other language uses 83.
  switch (KvLangID::getLanguage()) {
    case 8:
    case 9:
    case 11:
      return 79;
    case 17:
      return 76;
    default:
      return 83;
  }
}

// A button image of the prompt, centred on its position.
void drawPromptImage(const char* pImage, f32 fX, f32 fY, u32 uiShaderHash) {
  const SAtlasEntry* pEntry = ClAtlasMgr::getAtlasEntry("TexturesUIAtlas", KvStrHash(pImage));
  KV_ASSERT_MSG(pEntry, pImage);
  // The pivot is half the texture's width and height, so (fX, fY) is the image's centre.
  const kv_vector2 vPivot = {pEntry->mp_pAtlasTexInfo->mp_fWidth * 0.5f, pEntry->mp_pAtlasTexInfo->mp_fHeight * 0.5f};
  // The image is queued in the world draw group at the prompt's image depth, fully opaque white.
  ClDynamicGeometryHelper::drawAtlasEntry(gc_uiWORLD_DRAW_GROUP, pEntry, kv_vector2{fX, fY}, vPivot, 0xFFFFFFFFu,
                                          ClSignatureMgr::getSignatureByHash(uiShaderHash, pEntry->mp_pTexture),
                                          gc_fPROMPT_IMAGE_DEPTH, 1.0f, 0);
}

}  // namespace

void playUIAcceptSound() { ClAudioManager::playCue(KvStrHash("UI_Accept")); }
void playUICancelSound() { ClAudioManager::playCue(KvStrHash("UI_Cancel")); }

// --- Attract loop ---

void systemInitializeAttractLoopBackground(ClWidget*, WidgetEventProcedureCall*) {
  // Backgrounds that are already loaded are kept as they are, and so are the attract timer and
  // counter.
  if (g_bBackgroundsLoaded != 0) {
    return;
  }
  restartAttractTimer();
  // Counter 1 means the cycle starts from TitleScreen.
  g_iAttractScreenCounter = 1;
  // Backgrounds::initialize raises the flag together with the layer list it makes: a script that cannot be read
  // leaves both down (the flag never stands without the list the other users of the flag free).
  if (Backgrounds::initialize()) {
    Backgrounds::loadPattern("BackgroundPatternChapter1A");
  }
  // The background scrolls from its start, seen from the world's origin (play leaves its camera elsewhere).
  g_fWorldCameraX = 0.0f;
  g_fWorldCameraY = 0.0f;
  g_vWorldCameraPosition = kv_vector2{0.0f, 0.0f};
}

void systemTickAttractLoopBackground(ClWidget*, WidgetEventProcedureCall*) {
  if (ScreenFlow::inFrontEnd()) {
    // The scroll moves only in the front end and only with gameplay time, at
    // gc_fATTRACT_SCROLL_SPEED units per second.
    g_fWorldCameraX += gameplayFrameTime() * gc_fATTRACT_SCROLL_SPEED;
  }
}

void systemTickAttractLoopScreen(ClWidget*, WidgetEventProcedureCall*) {
  static const char* const s_apScreens[] = {"TitleScreen", "AttractLeaderboard", "WarningScreen"};
  g_attractTimer.update(gameplayFrameTime());
  // Nothing happens while the timer runs or while the counter is 4 or more.
  if (!g_attractTimer.isIdle() || g_iAttractScreenCounter >= 4) {
    return;
  }
  // The counter wraps 1→2→3→1. From 3 it becomes 1 and shows TitleScreen; from 1 it becomes 2 and
  // shows AttractLeaderboard.
  g_iAttractScreenCounter = g_iAttractScreenCounter + 1 == 4 ? 1 : g_iAttractScreenCounter + 1;
  KV_ASSERT(g_iAttractScreenCounter >= 1);
  ClUI::switchTo(gc_pSWITCHER, s_apScreens[g_iAttractScreenCounter - 1]);
  restartAttractTimer();
}

void systemTickAttractLoopPressStartClick(ClWidget*, WidgetEventProcedureCall*) {
  // The pad map is the identity, so any logical pad is any hardware pad.
  if (!justPressed(E_GAME_ACTION_MENU_START) && !justPressed(E_GAME_ACTION_MENU_ACCEPT)) {
    return;
  }
  // The coin cue fades in over the manager's shortest fade when it is not looping and that fade is
  // positive.
  const SCueHandle coin = ClAudioManager::createCueInstance(KvStrHash("InsertedCoin"));
  if (ClFMODCueInstance* pCoin = ClAudioManager::getCueInstance(coin)) {
    const f32 fMinFade = ClAudioManager::getMinCueFadeTime();
    if (!pCoin->isLooping() && fMinFade > 0.0f) {
      pCoin->fadeIn(fMinFade);
    }
  }
  // Nobody keeps the handle: the update releases the cue once it has played.
  ClAudioManager::setCueFireAndForget(&coin);
  // Start or accept on any pad goes straight to MainMenu.
  ClUI::switchTo(gc_pSWITCHER, "MainMenu");
}

// With one parameter, the colour is fixed and the prompt is drawn only while the profile's CRT
// effect is on. With two, the colour alternates every half second of gameplay time. Any other
// count, a null pData included, stops the program.
bool pressStartPromptColor(const WidgetEventProcedureCall* pData, u32* puiColor) {
  const i32 iCount = pData != nullptr ? pData->mp_iNumberWidgetEventProcedureCallDatas : 0;
  if (iCount == 1) {
    *puiColor = static_cast<u32>(getParamInt(pData, 0));
    return profile().m_bCRTEffect != 0;
  }
  if (iCount == 2) {
    // Total time doubled and truncated: 1.7 s gives 3, which is odd, so parameter 0; 2.2 s gives
    // 4, which is even, so parameter 1.
    const i64 iHalfSeconds =
        static_cast<i64>(ClClock::m_aClockFrames[gc_uiCLOCK_GAMEPLAY].m_dTotalTime * 2.0);
    *puiColor = static_cast<u32>(getParamInt(pData, (iHalfSeconds & 1) != 0 ? 0 : 1));
    return true;
  }
  KV_FATALF("systemDrawPlayButton() need 1 or two parameters. %d given!", iCount);
  return false;
}

void systemDrawPressStartButton(ClWidget* pWidget, WidgetEventProcedureCall* pData) {
  wchar16 auiText[gc_uiPROMPT_TEXT_SIZE];
  KvStrLCpyW(auiText, KvLangID::getString("mainmenu_press_start"), gc_uiPROMPT_TEXT_SIZE);
  u32 uiColor = 0;
  if (!pressStartPromptColor(pData, &uiColor)) {
    return;
  }
  const u32 uiShaderHash = KvStrHash(gc_pPROMPT_SHADER);
  // The prompt takes its position and its screen and anchor flags from the widget's own layout.
  const SLayoutPlacement place = KvLayoutPlacement(pWidget->getLayout(gc_WIDGET_LAYOUT));
  const u32 uiCanvas = pWidget->getID(gc_CANVAS);
  // A widget without a canvas ID (0) draws on the "FULL" canvas.
  const STextElement element = {uiCanvas != 0 ? uiCanvas : KvStrHash("FULL"), pWidget->mp_uiInstanceNameHash,
                                KvStrHash("FontAcknowledge")};
  STextDrawArgs args = {};
  args.mp_uiShaderHash = uiShaderHash;
  args.mp_uLayer = gc_uPROMPT_LAYER;
  args.mp_uiScreenFlags = place.mp_uiScreenFlags;
  args.mp_uiAnchorFlags = place.mp_uiAnchorFlags;
  args.mp_uiAlignment = 2;
  args.mp_uiColor = uiColor;
  // The black word is the prompt's shadow, one unit down and right, so that it reads over the street. It fades with
  // the prompt: a prompt blinked out leaves no black text behind.
  const u32 uiShadowAlpha = ((gc_uiPROMPT_SHADOW_COLOR >> 24) * (uiColor >> 24) + 127u) / 255u;
  // Since the shadow's alpha is 255, the product rounds back to the prompt's alpha: for alpha 128,
  // (255*128+127)/255 = 128. An invisible prompt therefore has an invisible shadow.
  args.mp_uiShadowColor = (uiShadowAlpha << 24) | (gc_uiPROMPT_SHADOW_COLOR & 0x00FFFFFFu);
  args.mp_afShadowOffset[0] = 1.0f;
  args.mp_afShadowOffset[1] = 1.0f;
  const f32 afPosition[2] = {place.mp_fX, place.mp_fY};
  // A missing shader stops the program here, before anything of the prompt is queued.
  ClShaderMgr::getShader(gc_pPROMPT_SHADER);
  ClUI::renderTextElement(element, auiText, promptPointSize(), args, false, 0.0f, 0.0f, afPosition);
  // The two button images are drawn at fixed positions 33 units apart, whatever the widget's
  // layout places the text at.
  drawPromptImage("IM-Controller-A_216", 218.0f, 240.0f, uiShaderHash);
  drawPromptImage("IM-Controller-A-KB_216", 251.0f, 240.0f, uiShaderHash);
}

// --- Main menu, sub-menus, pick chapter ---

void systemMainMenuInitialize(ClWidget*, WidgetEventProcedureCall*) {
  // The debug cat button is shown only while the dev key enables cat mode.
  ClUI::getWidget("MainMenuDebugCatModeButton")->setVisibleRecursively(catModeEnabled() ? 1 : 0);
  // Marathon and survivor look locked, and stay out of the grid, until the profile unlocks them.
  applyLookByFlag("MainMenuMarathonModeButton", profile().m_bMarathonUnlocked);
  applyLookByFlag("MainMenuSurvivorModeButton", profile().m_bSurvivorUnlocked);
  if (ClMonkeyMgr::isRunning()) {
    ClUI::getWidget("MainMenuQuitModeButton")->setVisible(0);
  }
  ClUI::getWidget("MainMenuChangeProfileButton_XBoxOne")->setVisible(0);
  ClUI::getWidget("MainMenuProfileLabel_XBoxOne")->setVisible(0);
}

void systemMainMenuTick(ClWidget*, WidgetEventProcedureCall*) {
  // Only one action per tick, in this order. Unlike tickSubMenu, the leaderboard key here leaves
  // g_iLeaderboardIndex as it was.
  if (justPressed(E_GAME_ACTION_MENU_START)) {
    GAMESetRootValue("_options_mainmenu", 1);
    ClUI::switchTo(gc_pSWITCHER, "Options");
  } else if (justPressed(E_GAME_ACTION_MENU_ALT2)) {
    ClUI::switchTo(gc_pSWITCHER, "Leaderboards");
  } else if (justPressed(E_GAME_ACTION_MENU_BACK)) {
    ScreenFlow::returnToTitle();
  }
}

void systemMainMenuSelection(ClWidget*, WidgetEventProcedureCall* pData) {
  describeSelection(pData, "mainmenu_%smode_desc", "MainMenuModeDescription");
}

void systemMainMenuDebugCatModeClick(ClWidget*, WidgetEventProcedureCall*) {
  // A click does nothing unless the dev key enables cat mode, whether or not the button is
  // visible.
  if (!catModeEnabled()) {
    return;
  }
  // Queues the bonus stage and starts a survivor game through the root values.
  ScreenFlow::playBonusStageNext();
  GAMESetRootValue("StartGame", 1);
  g_iSelectedGameType = E_GAME_TYPE_SURVIVOR;
  GAMESetRootValue("_mode_selected", E_GAME_TYPE_SURVIVOR);
}

void systemMarathonSelectSwitchOrSkip(ClWidget*, WidgetEventProcedureCall*) {
  // Until extreme is unlocked there is nothing to choose, so the sub-menu is skipped and normal
  // marathon goes straight to equipment.
  if (profile().m_bMarathonExtremeUnlocked != 0) {
    ClUI::switchTo(gc_pSWITCHER, "MarathonSelect");
    return;
  }
  GAMESetRootValue("_mode_selected", E_GAME_TYPE_MARATHON);
  ClUI::switchTo(gc_pSWITCHER, "ChooseEquipement");
}

void systemSurvivorSelectSwitchOrSkip(ClWidget*, WidgetEventProcedureCall*) {
  // Likewise, survivor skips its sub-menu until hardcore is unlocked.
  if (profile().m_bSurvivorHardcoreUnlocked != 0) {
    ClUI::switchTo(gc_pSWITCHER, "SurvivorSelect");
    return;
  }
  GAMESetRootValue("_mode_selected", E_GAME_TYPE_SURVIVOR);
  ClUI::switchTo(gc_pSWITCHER, "ChooseEquipement");
}

// The sub-menus ignore input for two ticks, so the press that opened them does not choose an entry.
void systemMarathonSelectInitialize(ClWidget*, WidgetEventProcedureCall*) {
  // Only the locked look is applied here; an unlocked Ultra keeps whatever look it already has.
  if (profile().m_bMarathonUltraUnlocked == 0) {
    applyLook(ClUI::getWidget("MarathonSelectUltraButton"), gc_LOCKED_LOOK);
  }
  ClGameStateMgr::blockInput();
}

void systemSurvivorSelectInitialize(ClWidget*, WidgetEventProcedureCall*) {
  ClGameStateMgr::blockInput();
}

void systemMarathonSelectSelection(ClWidget*, WidgetEventProcedureCall* pData) {
  const char* pChoice = describeSelection(pData, "marathonselect_%s_desc", "MarathonSelectDescription");
  // "normal" and "extreme" are matched; any other choice string selects ultra.
  if (std::strcmp(pChoice, "normal") == 0) {
    g_iSelectedGameType = E_GAME_TYPE_MARATHON;
  } else if (std::strcmp(pChoice, "extreme") == 0) {
    g_iSelectedGameType = E_GAME_TYPE_MARATHON_EXTREME;
  } else {
    g_iSelectedGameType = E_GAME_TYPE_MARATHON_ULTRA;
  }
}

void systemSurvivorSelectSelection(ClWidget*, WidgetEventProcedureCall* pData) {
  const char* pChoice = describeSelection(pData, "survivorselect_%s_desc", "SurvivorSelectDescription");
  // Any choice other than "normal" selects hardcore.
  g_iSelectedGameType = std::strcmp(pChoice, "normal") == 0 ? E_GAME_TYPE_SURVIVOR : E_GAME_TYPE_SURVIVOR_HARDCORE;
}

void systemMarathonSelectTick(ClWidget*, WidgetEventProcedureCall*) {
  const bool bOtherMarathon =
      g_iSelectedGameType == E_GAME_TYPE_MARATHON_EXTREME || g_iSelectedGameType == E_GAME_TYPE_MARATHON_ULTRA;
  // Any selected type other than extreme or ultra, one left over from elsewhere included, opens
  // the normal marathon's board.
  tickSubMenu(bOtherMarathon ? g_iSelectedGameType : E_GAME_TYPE_MARATHON);
}

void systemSurvivorSelectTick(ClWidget*, WidgetEventProcedureCall*) {
  tickSubMenu(g_iSelectedGameType == E_GAME_TYPE_SURVIVOR_HARDCORE ? E_GAME_TYPE_SURVIVOR_HARDCORE
                                                                   : E_GAME_TYPE_SURVIVOR);
}

void systemPickChapterInitialize(ClWidget*, WidgetEventProcedureCall*) {
  // Each of the 3×3 entries gets its chapter number. All but chapter 1 level 1 are taken out of
  // grid navigation.
  for (i32 iChapter = 1; iChapter <= 3; ++iChapter) {
    for (i32 iLevel = 1; iLevel <= 3; ++iLevel) {
      ClWidget* pEntry = ClUI::getWidgetFormatted("PickChapterChapter%dLevel%d", iChapter, iLevel);
      pEntry->setInt(gc_CHAPTER_NUMBER.mp_uiHash, iChapter);
      if (iChapter != 1 || iLevel != 1) {
        pEntry->setBool(gc_GRID_DISABLED.mp_uiHash, 1);
      }
    }
  }
  ClWidget* pDescription = ClUI::getWidget("PickChapterModeDesc");
  // The mode flags are one-shot: each is cleared once it has been read. Story wins when both are
  // set, and with neither set the description keeps its text.
  if (GAMEGetRootValue("_pickchapter_storymode", 0) >= 1) {
    pDescription->setLocalizedID("pickchapter_modedesc_story");
    GAMESetRootValue("_pickchapter_storymode", 0);
  } else if (GAMEGetRootValue("_pickchapter_truesurvivormode", 0) >= 1) {
    pDescription->setLocalizedID("pickchapter_modedesc_truesurvivor");
    GAMESetRootValue("_pickchapter_truesurvivormode", 0);
  }
}

void systemPickChapterBackToMainMenuButtonClick(ClWidget*, WidgetEventProcedureCall*) {
  // Unpauses before quitting, so the menu is not left paused.
  GAMESetRootValue("PauseGame", 0);
  ScreenFlow::quitToMenu();
}

// --- Credits, pre-main-menu, quit, error dialog ---

void systemInitializeCredits(ClWidget*, WidgetEventProcedureCall*) {
  // Whatever music plays is stopped before the credits loop starts.
  ScreenFlow::stopMenuMusic();
  ScreenFlow::startMenuMusic("CreditsLoop");
}

namespace {

// The credits' one way out, for the back key and the Back button alike. Their music gives way as they go out
// (systemCreditsTransitionOut).
void leaveCredits() {
  playUIAcceptSound();
  // Only one context flag is cleared, the main menu's first; the screen then goes back.
  if (GAMEGetRootValue("_options_mainmenu", 0) > 0) {
    GAMESetRootValue("_options_mainmenu", 0);
  } else if (GAMEGetRootValue("_options_pause", 0) >= 1) {
    GAMESetRootValue("_options_pause", 0);
  }
  ClUI::switchBack();
}

}  // namespace

void systemCreditsTick(ClWidget*, WidgetEventProcedureCall*) {
  const f32 fDT = systemFrameTime();
  // There is no return after leaving, so the rest of this tick still moves the image.
  if (justPressed(E_GAME_ACTION_MENU_BACK)) {
    leaveCredits();
  }
  ClWidget* pImage = ClUI::getWidget("CreditsImage");
  if (heldOnAnyPad(E_GAME_ACTION_MENU_DOWN)) {
    // Down moves the image toward gc_fCREDITS_LOWEST_Y and up moves it back toward 0, never above
    // it. Holding both applies both moves in the same tick.
    moveLayoutY(pImage, -fDT * gc_fCREDITS_MANUAL_SPEED, gc_fCREDITS_LOWEST_Y, HUGE_VALF);
    g_fCreditsIdleTimer = gc_fCREDITS_IDLE_SECONDS;
  }
  if (heldOnAnyPad(E_GAME_ACTION_MENU_UP)) {
    moveLayoutY(pImage, fDT * gc_fCREDITS_MANUAL_SPEED, -HUGE_VALF, 0.0f);
    g_fCreditsIdleTimer = gc_fCREDITS_IDLE_SECONDS;
  }
  // The timer keeps falling below zero while idle. Once it is at or below zero, the image scrolls
  // down at the automatic speed until it stops at the lowest y.
  g_fCreditsIdleTimer -= fDT;
  if (g_fCreditsIdleTimer <= 0.0f) {
    moveLayoutY(pImage, -fDT * gc_fCREDITS_AUTO_SPEED, gc_fCREDITS_LOWEST_Y, HUGE_VALF);
  }
}

void systemCreditsBackClick(ClWidget*, WidgetEventProcedureCall*) { leaveCredits(); }

// However the credits are left, their music stops, and the menu's comes back in the front end.
void systemCreditsTransitionOut(ClWidget*, WidgetEventProcedureCall*) {
  ScreenFlow::stopMenuMusic();
  if (ScreenFlow::inFrontEnd()) {
    ScreenFlow::startMenuMusic("MainMenuLoop");
  }
}

void systemPreMainMenuInitialize(ClWidget*, WidgetEventProcedureCall*) {
  // The countdown restarts every time the screen comes in.
  s_fPreMainMenuTimer = gc_fPRE_MAIN_MENU_SECONDS;
}

void systemPreMainMenuTick(ClWidget*, WidgetEventProcedureCall*) {
  s_fPreMainMenuTimer -= systemFrameTime();
  // Once the countdown is at or below zero, each tick switches to MainMenu.
  if (s_fPreMainMenuTimer <= 0.0f) {
    ClUI::switchTo(gc_pSWITCHER, "MainMenu");
  }
}

void systemQuit(ClWidget*, WidgetEventProcedureCall*) { ScreenFlow::quitGame(); }

void systemErrorDialogTransitionOut(ClWidget* pWidget, WidgetEventProcedureCall*) {
  // Clears the dialog flag and releases the pointer exclusivity it held, passing no procedure
  // data.
  g_bErrorDialogActive = 0;
  systemRemovePointerExclusivity(pWidget, nullptr);
}

// --- Registration ---

void registerScreenUIFunctions() {
  // Binds each name used in the screens' data to its function. Several names map to systemIdle and
  // do nothing, and "systemLicensesTick" reuses the video settings tick. The third field, true
  // only for the background tick, lets it keep running while its screen goes out.
  static constexpr ClUIEventSystemFunctions::SNamedProcedure s_aProcedures[] = {
      {"systemDrawPressStartButton", systemDrawPressStartButton},
      {"systemInitializeAttractLoopBackground", systemInitializeAttractLoopBackground},
      // The attract background scrolls on through a screen's way out: the next attract screen scrolls it on.
      {"systemTickAttractLoopBackground", systemTickAttractLoopBackground, true},
      {"systemTickAttractLoopPressStartClick", systemTickAttractLoopPressStartClick},
      {"systemTickAttractLoopScreen", systemTickAttractLoopScreen},
      {"systemPickChapterInitialize", systemPickChapterInitialize},
      {"systemPickChapterButtonClick", systemIdle},
      {"systemPickChapterBackToMainMenuButtonClick", systemPickChapterBackToMainMenuButtonClick},
      {"systemMainMenuInitialize", systemMainMenuInitialize},
      {"systemMainMenuTick", systemMainMenuTick},
      {"systemMainMenuSelection", systemMainMenuSelection},
      {"systemMainMenuDebugCatModeClick", systemMainMenuDebugCatModeClick},
      {"systemResultsInitialize", systemResultsInitialize},
      {"systemResultsTick", systemResultsTick},
      {"systemPickChapterChangeSelectedChapter", systemPickChapterChangeSelectedChapter},
      {"systemMarathonSelectSwitchOrSkip", systemMarathonSelectSwitchOrSkip},
      {"systemMarathonSelectInitialize", systemMarathonSelectInitialize},
      {"systemMarathonSelectSelection", systemMarathonSelectSelection},
      {"systemMarathonSelectTick", systemMarathonSelectTick},
      {"systemSurvivorSelectSwitchOrSkip", systemSurvivorSelectSwitchOrSkip},
      {"systemSurvivorSelectInitialize", systemSurvivorSelectInitialize},
      {"systemSurvivorSelectSelection", systemSurvivorSelectSelection},
      {"systemSurvivorSelectTick", systemSurvivorSelectTick},
      {"systemInitializeOptionsMenu", systemInitializeOptionsMenu},
      {"systemOptionsTick", systemOptionsTick},
      {"systemOptionsMusicVolume", systemOptionsMusicVolume},
      {"systemOptionsSoundEffectVolume", systemOptionsSoundEffectVolume},
      {"systemOptionsMasterVolume", systemOptionsMasterVolume},
      {"systemOptionsCrtEffect", systemOptionsCrtEffect},
      {"systemOptionsShowCrosshair", systemOptionsShowCrosshair},
      {"systemOptionsUltraGib", systemOptionsUltraGib},
      {"systemOptionsSlomo", systemOptionsSlomo},
      {"systemInitializeVideoSettingsMenu", systemInitializeVideoSettingsMenu},
      {"systemVideoSettingsTick", systemVideoSettingsTick},
      {"systemVideoSettingsWindowMode", systemVideoSettingsWindowMode},
      {"systemVideoSettingsResolution", systemVideoSettingsResolution},
      {"systemVideoSettingsVSync", systemVideoSettingsVSync},
      {"systemVideoSettingsFieldOfView", systemVideoSettingsFieldOfView},
      {"systemVideoSettingsAntialiasing", systemVideoSettingsAntialiasing},
      {"systemVideoSettingsShaderModel", systemVideoSettingsShaderModel},
      {"systemVideoSettingsApply", systemVideoSettingsApply},
      {"systemChooseEquipementInitialize", systemChooseEquipementInitialize},
      {"systemChooseEquipementTerminate", systemChooseEquipementTerminate},
      {"systemChooseEquipementTick", systemChooseEquipementTick},
      {"systemChooseEquipementPlayButtonClick", systemChooseEquipementPlayButtonClick},
      {"systemChooseEquipementChangeFocus", systemChooseEquipementChangeFocus},
      {"systemStageSelectInitialize", systemStageSelectInitialize},
      {"systemStageSelectTick", systemStageSelectTick},
      {"systemStageSelectChangeLevel", systemStageSelectChangeLevel},
      {"systemStageSelectTerminate", systemStageSelectTerminate},
      {"systemStageSelectBackClick", systemStageSelectBackClick},
      {"systemStageSelectContinueButtonClick", systemStageSelectContinueButtonClick},
      {"systemSavePreviousWidgets", systemSavePreviousWidgets},
      {"systemHowToPlayInit", systemHowToPlayInit},
      {"systemHowToPlayBackClick", systemHowToPlayBackClick},
      {"systemHowToPlaySwitchOutIfNotFromGame", systemHowToPlaySwitchOutIfNotFromGame},
      {"systemPauseInitialize", systemPauseInitialize},
      {"systemUnpauseAndReturnToGame", systemUnpauseAndReturnToGame},
      {"systemPauseTick", systemPauseTick},
      {"systemRestartLevel", systemRestartLevel},
      {"systemInitializeUnlockPopup", systemInitializeUnlockPopup},
      {"systemUnlockPopupTick", systemUnlockPopupTick},
      {"systemInitializeCredits", systemInitializeCredits},
      {"systemCreditsTick", systemCreditsTick},
      {"systemLicensesTick", systemVideoSettingsTick},
      {"systemPreMainMenuInitialize", systemPreMainMenuInitialize},
      {"systemPreMainMenuTick", systemPreMainMenuTick},
      {"systemErrorDialogTick", systemIdle},
      {"systemErrorDialogTransitionOut", systemErrorDialogTransitionOut},
      {"systemQuit", systemQuit},
      {"systemChangeProfile", systemIdle},
  };
  // Compilation fails unless the table holds exactly 71 entries, so adding or removing an entry
  // means changing this count.
  static_assert(sizeof(s_aProcedures) / sizeof(s_aProcedures[0]) == 71);
  ClUIEventSystemFunctions::registerScreenFunctions(s_aProcedures);
  // Beyond those: the credits' Back button and way out, and the equipment carousels' side slots.
  static constexpr ClUIEventSystemFunctions::SNamedProcedure s_aClickProcedures[] = {
      {"systemCreditsBackClick", systemCreditsBackClick},
      {"systemCreditsTransitionOut", systemCreditsTransitionOut},
      {"systemChooseEquipementSlotClick", systemChooseEquipementSlotClick},
  };
  // A second table, registered the same way after the first.
  ClUIEventSystemFunctions::registerScreenFunctions(s_aClickProcedures);
}
