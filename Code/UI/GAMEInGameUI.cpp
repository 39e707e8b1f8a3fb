/*
 * Refreshes the in-game HUD from play's globals: score, best score and level percent, time left,
 * health bars and character icon, the multiplier plate with its bursts and combo pips, the bomb
 * icon, the weapon icon and the super meter bar. The transition-in and the tick procedures run the
 * same six updates in a fixed order; the transition-in first hides leftover burst overlays.
 * g_inGameHudState carries the last multiplier, combo count and powered flag between ticks, so
 * animations replay only on a change. resetInGameHudState sets sentinels so the first tick after
 * it redraws everything.
 */
#include "Code/UI/GAMEInGameUI.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Code/Objects/ClSpawnMgr.h"
#include "Code/Objects/GAMEWorldLinks.h"
#include "Code/System/ClProfileMgr.h"
#include "Code/UI/GAMEHudValues.h"
#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Animation/ClTexAnimObj.h"
#include "Corvane/System/ClClock.h"
#include "Corvane/UI/COMMONUIFunctions_Widget_Anims.h"
#include "Corvane/UI/COMMONUIFunctions_Widget_Images.h"
#include "Corvane/UI/Cl2d.h"
#include "Corvane/UI/ClUI.h"
#include "Corvane/UI/ClUIEventSystemFunctions.h"
#include "Corvane/UI/ClWidget.h"
#include "Corvane/UI/KvUILayout.h"
#include "Corvane/UI/KvUIPropertyNames.h"

// Remembered between ticks: the multiplier last shown, the combo pip count and whether the player
// was powered.
SInGameHudState g_inGameHudState;
// When nonzero, systemControllerImageRender asks for the keyboard form of prompt textures.
u32 g_bShowKeyboardPrompts = 0;

namespace {

constexpr u16 gc_uiBAR_LAYER = 2202;
// The bar's right cap sits one layer above the bar itself.
constexpr u16 gc_uiBAR_CAP_LAYER = 2203;

// The profile read for the best scores; a zeroed one before the profile block
// exists.
const SPlayerProfileData &profileData() {
  static const SPlayerProfileData s_emptyProfile{};
  return g_pPlayerProfileData != nullptr ? *g_pPlayerProfileData
                                         : s_emptyProfile;
}

// Sets the widget's texture name property, which names the image it shows.
void setTexture(ClWidget *pWidget, const char *pName) {
  pWidget->setString(gc_TEXTURE_NAME.mp_uiHash, pName);
}

// No flip book playing, no colour animation running: a burst has played out.
bool isAnimIdle(const ClWidget *pWidget) {
  // A widget without an animation object counts as idle.
  const ClTexAnimObj *pObj = getWidgetAnimObj(pWidget);
  if (pObj == nullptr) {
    return true;
  }
  // A colour animation counts as running only when it has a kind and is active.
  const bool bColorRuns = pObj->mp_colorAnimator.mp_params.mp_iKind != 0 &&
                          pObj->mp_colorAnimator.mp_bActive != 0;
  return pObj->mp_curAnimators.mp_flipBookAnimator.m_bPlaying == 0 &&
         !bColorRuns;
}

// Skips setVisible on a widget that is already hidden.
void hideIfVisible(ClWidget *pWidget) {
  if (pWidget->mp_bVisible != 0) {
    pWidget->setVisible(0);
  }
}

// The best score is worked out with the profile read through profileData, so it works before a
// profile exists. The level percent is shown only in game types that use it and hidden otherwise.
void updateScore() {
  const i32 iRounded = HudValues::roundedScore(g_iScore);
  const i32 iBest = HudValues::bestScore(iRounded, g_iGameType, g_iChapter,
                                         g_iLevel, profileData());
  char szText[32];
  std::snprintf(szText, sizeof(szText), "\n%d", iRounded);
  ClUI::getWidget("InGameScore")
      ->setLocalizedTextWithString("ingame_score", szText);
  std::snprintf(szText, sizeof(szText), "%d", iBest);
  ClUI::getWidget("InGameBestScore")
      ->setLocalizedTextWithString("ingame_bestscore", szText);
  ClWidget *pPercent = ClUI::getWidget("InGameLevelPercent");
  if (HudValues::showsLevelPercent(g_iGameType)) {
    std::snprintf(szText, sizeof(szText), "%d",
                  HudValues::levelPercent(g_fWorldCameraX, g_fLevelLength));
    pPercent->setLocalizedTextWithString("ingame_level_percent", szText);
    pPercent->setVisible(1);
  } else {
    pPercent->setVisible(0);
  }
}

// The timer widget is hidden in game types without a time limit and refilled every tick otherwise.
void updateTime() {
  ClWidget *pTime = ClUI::getWidget("InGameTime");
  if (!HudValues::showsTimeLeft(g_iGameType)) {
    pTime->setVisible(0);
    return;
  }
  pTime->setVisible(1);
  pTime->setLocalizedTextWithString(
      "ingame_timer", HudValues::timeLeftText(g_fTimeLeft).c_str());
}

// Rebuilds the bars each tick by cloning the example widget once per bar and shifting each clone's
// layout; bar 2 sits at 2 * gc_fHUD_HEALTH_BAR_STEP. The 18-word layout is copied whole so only
// its X word changes. The character icon is chosen by the bar count.
void updateHealth() {
  ClWidget *pBars = ClUI::getWidget("InGameHealthBars");
  pBars->destroyChildren();
  const i32 iBars = HudValues::healthBars(g_pPlayer);
  ClWidget *pExample = ClUI::getWidget("InGameHealthBarExample");
  for (i32 i = 0; i < iBars; ++i) {
    ClWidget *pBar = pExample->clone();
    pBars->addDrawnChild(pBar);
    f32 afLayout[18];
    static_assert(sizeof(afLayout) == 72, "a widget layout value is 72 bytes");
    std::memcpy(afLayout, pBar->getLayout(gc_WIDGET_LAYOUT), sizeof(afLayout));
    afLayout[gc_iLAYOUT_X_WORD] = static_cast<f32>(i) * gc_fHUD_HEALTH_BAR_STEP;
    pBar->setLayout(gc_WIDGET_LAYOUT.mp_uiHash, afLayout);
  }
  char szIcon[32];
  std::snprintf(szIcon, sizeof(szIcon), "IM-HUD-Character%d",
                HudValues::characterIcon(iBars));
  setTexture(ClUI::getWidget("InGameCharacterIcon"), szIcon);
}

void updateMultiplierAndCombos() {
  SInGameHudState &state = g_inGameHudState;
  ClWidget *pUnder = ClUI::getWidget("InGameMultiplier_Under");
  ClWidget *pOver = ClUI::getWidget("InGameMultiplier_Over");
  ClWidget *pMultiplier = ClUI::getWidget("InGameMultiplier");
  const bool bPowered = HudValues::isPlayerPowered(g_pPlayer);
  // Bursts play only when the multiplier rises above 1 to a value not yet shown, such as from 2 to
  // 3.
  if (g_fMultiplier > 1.0f && g_fMultiplier != state.m_fLastMultiplierShown) {
    pUnder->setVisible(1);
    pOver->setVisible(1);
    pMultiplier->setVisible(1);
    playAnimOnWidget(pUnder,
                     bPowered ? "IM-HUD-Combo2xBurstUnder"
                              : "IM-HUD-ComboBurstUnder",
                     false, 0.0f);
    playAnimOnWidget(
        pOver, bPowered ? "IM-HUD-Combo2xBurstOver" : "IM-HUD-ComboBurstOver",
        false, 0.0f);
    char szName[32];
    // The run keeps the multiplier unscaled while a super weapon doubles the
    // points; the powered plates are named by the doubled value (2xX4 for a
    // multiplier of 2).
    const i32 iShown = static_cast<i32>(g_fMultiplier);
    // The multiplier is truncated to an integer: 2.5 shows as X2, or 2xX4 when powered.
    std::snprintf(szName, sizeof(szName),
                  bPowered ? "IM-HUD-2xX%d" : "IM-HUD-X%d",
                  bPowered ? iShown * 2 : iShown);
    playAnimOnWidget(pMultiplier, szName, true, 0.0f);
    state.m_fLastMultiplierShown = g_fMultiplier;
  } else if (g_fMultiplier <= 1.0f) {
    pMultiplier->setVisible(0);
    pUnder->setVisible(0);
    pOver->setVisible(0);
    // Whatever multiplier comes next is new to the display, even the one shown
    // before it fell.
    state.m_fLastMultiplierShown = 1.0f;
  }
  // Burst plates are hidden once their one-shot animation has played out.
  for (ClWidget *pBurst : {pOver, pUnder}) {
    if (pBurst->mp_bVisible != 0 && isAnimIdle(pBurst)) {
      pBurst->setVisible(0);
    }
  }

  const i32 iPips = HudValues::comboPips(g_iKillStreak);
  // The phase timer runs every tick and restarts when the count becomes 1, so pipDelay staggers
  // each pip's activation from the first pip's start.
  state.m_fComboPhaseTimer +=
      ClClock::m_aClockFrames[gc_uiCLOCK_GAMEPLAY].m_fFrameTime;
  ClWidget *pCombos = ClUI::getWidget("InGameMultiplierCombos");
  const i32 iNumPips = static_cast<i32>(pCombos->mp_AllChildren.getSize());
  const i32 bPowered32 = bPowered ? 1 : 0;
  // A change of powered state clears every pip's active flag, so all lit pips replay their
  // activation in the other art.
  if (bPowered32 != state.m_bLastPowered) {
    for (i32 i = 0; i < iNumPips; ++i) {
      pCombos->mp_AllChildren[i]->setBool(gc_TICK_ACTIVE.mp_uiHash, 0);
    }
  }
  // Pips are named from 1 up to the number of children. A newly lit pip plays its activation,
  // queues the full loop and bursts its overlay. Every pip above the count is emptied and loses
  // its overlay.
  if (iPips != state.m_iLastComboCount || bPowered32 != state.m_bLastPowered) {
    if (iPips == 1) {
      state.m_fComboPhaseTimer = 0.0f;
    }
    for (i32 i = 1; i <= iNumPips; ++i) {
      ClWidget *pPip = ClUI::getWidgetFormatted("InGameMultiplierCombo%d", i);
      ClWidget *pOverlay =
          ClUI::getWidgetFormatted("InGameMultiplierComboBURSTOVERLAY%d", i);
      if (i <= iPips) {
        if (pPip->getInt(gc_TICK_ACTIVE) == 0) {
          pPip->setBool(gc_TICK_ACTIVE.mp_uiHash, 1);
          playAnimOnWidget(
              pPip,
              bPowered ? "IM-HUD-Combo2xActivate" : "IM-HUD-ComboActivate",
              false, HudValues::pipDelay(state.m_fComboPhaseTimer));
          queueAnimOnWidget(pPip, bPowered ? "IM-HUD-Combo2xFullLoop"
                                           : "IM-HUD-ComboFullLoop");
          pOverlay->setVisible(1);
          playAnimOnWidget(pOverlay, "IM-HUD-ComboActivateBurst", false, 0.0f);
        }
      } else {
        pPip->setBool(gc_TICK_ACTIVE.mp_uiHash, 0);
        hideIfVisible(pOverlay);
        playAnimOnWidget(pPip,
                         bPowered ? "IM-HUD-Combo2xEmpty" : "IM-HUD-ComboEmpty",
                         false, 0.0f);
      }
    }
  }
  ClWidget *pOverlays = ClUI::getWidget("InGameMultiplierCombosBURSTOVERLAY");
  // The loop is bounded by both child counts, so a shorter overlay list is never overrun.
  for (i32 i = 0; i < iNumPips &&
                  i < static_cast<i32>(pOverlays->mp_AllChildren.getSize());
       ++i) {
    ClWidget *pOverlay = pOverlays->mp_AllChildren[i];
    if (pOverlay->mp_bVisible != 0 && isAnimIdle(pOverlay)) {
      pOverlay->setVisible(0);
    }
  }
  // Stored after the comparisons above, so the next tick compares against this tick's values.
  state.m_iLastComboCount = iPips;
  state.m_bLastPowered = bPowered32;
}

void updateBomb() {
  ClWidget *pBomb = ClUI::getWidget("InGameBomb");
  if (g_iMagicCharges >= 1) {
    // The bomb texture follows g_iMagicKind and is shown only while a magic charge is held.
    setTexture(pBomb, HudValues::bombTexture(g_iMagicKind));
    pBomb->setVisible(1);
  } else {
    pBomb->setVisible(0);
  }
}

void updateWeaponAndLevelBar() {
  setTexture(ClUI::getWidget("InGameWeaponIcon"),
             HudValues::weaponTexture(g_iSuperWeaponKind));
  // The full bar is stretched to a width from the super meter at a fixed origin. The cap is drawn
  // at its end less the overlap so the two join: a width of 100 puts the cap at gc_fHUD_BAR_X +
  // 100 - gc_fHUD_BAR_CAP_OVERLAP.
  const f32 fWidth = HudValues::levelBarWidth(g_fSuperMeter);
  const u32 uiAtlas = KvStrHash("TexturesUIAtlas");
  const u32 uiShader = KvStrHash("system_blend_premult");
  const u32 uiCanvas = KvStrHash("HUD");
  ClUI::renderAtlasEntrySized(uiAtlas, KvStrHash("IM-HUD-Level-FullBar_216"),
                              uiShader, 0xFFFFFFFFu, uiCanvas, gc_uiBAR_LAYER,
                              gc_fHUD_BAR_X, gc_fHUD_BAR_Y,
                              gc_ui2D_ALIGN_TOP_LEFT, gc_ui2D_ALIGN_TOP_LEFT,
                              fWidth, gc_fHUD_BAR_HEIGHT);
  ClUI::renderAtlasEntry(uiAtlas, KvStrHash("IM-HUD-Level-FullBar-Right_216"),
                         uiShader, 0xFFFFFFFFu, uiCanvas, gc_uiBAR_CAP_LAYER,
                         fWidth + gc_fHUD_BAR_X - gc_fHUD_BAR_CAP_OVERLAP,
                         gc_fHUD_BAR_Y, gc_ui2D_ALIGN_TOP_LEFT,
                         gc_ui2D_ALIGN_TOP_LEFT, 1.0f);
}

// Order matters only for the shared state: the multiplier and combos update reads and writes
// g_inGameHudState once per call.
void runHudUpdates() {
  updateScore();
  updateTime();
  updateHealth();
  updateMultiplierAndCombos();
  updateBomb();
  updateWeaponAndLevelBar();
}

} // namespace

// Sentinels: -1 is never a shown multiplier or a pip count, so the next tick treats both as
// changed.
void resetInGameHudState() {
  g_inGameHudState.m_fLastMultiplierShown = -1.0f;
  g_inGameHudState.m_iLastComboCount = -1;
  g_inGameHudState.m_bLastPowered = 0;
}

// Overlays still visible from an earlier showing of the HUD are hidden before the first update.
void systemInGameTransitionIn(ClWidget *, WidgetEventProcedureCall *) {
  ClWidget *pOverlays = ClUI::getWidget("InGameMultiplierCombosBURSTOVERLAY");
  for (u32 i = 0; i < pOverlays->mp_AllChildren.getSize(); ++i) {
    hideIfVisible(pOverlays->mp_AllChildren[i]);
  }
  runHudUpdates();
}

void systemInGameTick(ClWidget *, WidgetEventProcedureCall *) {
  runHudUpdates();
}

// Starts from the widget's current texture name. controllerTexture may rewrite it for keyboard or
// pad prompts, and the texture is set only when it reports a change. The normal image render then
// draws it.
void systemControllerImageRender(ClWidget *pWidget,
                                 WidgetEventProcedureCall *pCall) {
  std::string name = pWidget->getString(gc_TEXTURE_NAME);
  if (HudValues::controllerTexture(g_bShowKeyboardPrompts != 0, &name)) {
    setTexture(pWidget, name.c_str());
  }
  systemImageRender(pWidget, pCall);
}

// The HUD's procedures run as the framework's: the HUD reads play's state and takes no input, and it draws its level
// bar from its tick, which goes on while the HUD fades out.
void registerInGameUIFunctions() {
  ClUIEventSystemFunctions::registerFunction(
      KvStrHash("systemInGameTransitionIn"), systemInGameTransitionIn);
  ClUIEventSystemFunctions::registerFunction(KvStrHash("systemInGameTick"),
                                             systemInGameTick);
}
