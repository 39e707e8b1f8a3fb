/*
 * Handles two screens over the player profile. The options screen edits the profile directly: each
 * click changes a volume or flag and refreshes its label, and back autosaves the profile and
 * returns. The video settings screen stages its edits in g_videoSettings, which is filled from the
 * profile on Initialize. Only Apply copies vsync, window mode and the chosen display mode into the
 * profile and saves it, while back leaves without writing. The field-of-view, antialiasing and
 * shader-model rows only cycle their labels, and both screens lower whichever opener root flag is
 * raised when they are left by back.
 */
#include "Code/UI/GAMEUI_Options.h"

#include <algorithm>
#include <cstring>

#include "Code/Graphics/GAMEGraphicsHooks_Win32.h"
#include "Code/System/ClProfileMgr.h"
#include "Code/System/GAMEVolumes.h"
#include "Code/UI/GAMEScreenHelpers.h"
#include "Code/UI/GAMEUI_Screens.h"
#include "Corvane/ADT/KvSystem.h"
#include "Corvane/Graphics/ClGraphics.h"
#include "Corvane/Language/KvLangID.h"
#include "Corvane/Store/ClSaveGameUtility.h"
#include "Corvane/UI/COMMONUIFunctions_System.h"
#include "Corvane/UI/ClUI.h"
#include "Corvane/UI/ClUIEventSystemFunctions.h"
#include "Corvane/UI/ClWidget.h"
#include "Corvane/UI/KvUIPropertyNames.h"

// Pending video choices; the profile sees them only through Apply.
SVideoSettingsState g_videoSettings;

namespace {

constexpr i32 gc_iVOLUME_STEP = 10;
constexpr i32 gc_iVOLUME_MAX = 100;
constexpr i32 gc_iRESOLUTION_TEXT_UNITS = 768;
constexpr i32 gc_iWINDOW_MODE_FULLSCREEN = 0;
constexpr i32 gc_iWINDOW_MODE_WINDOWED_FULLSCREEN = 1;
constexpr i32 gc_iWINDOW_MODE_WINDOWED = 2;

SPlayerProfileData& profile() {
  KvCheckPointer(g_pPlayerProfileData);
  return *g_pPlayerProfileData;
}

ClWidget* widget(const char* pName) { return ClUI::getWidget(pName); }

// The flag the options or the pause menu raised to open these screens goes down as the player leaves.
void clearOpenerFlag() {
  // Only one flag is lowered per exit, the main-menu one first when both are raised.
  if (GAMEGetRootValue("_options_mainmenu", 0) > 0) {
    GAMESetRootValue("_options_mainmenu", 0);
  } else if (GAMEGetRootValue("_options_pause", 0) > 0) {
    GAMESetRootValue("_options_pause", 0);
  }
}


void showFlag(const char* pWidget, i32 bFlag) {
  widget(pWidget)->setLocalizedID(bFlag != 0 ? "options_on" : "options_off");
}

void stepVolume(i32* piVolume, const char* pWidget, const WidgetEventProcedureCall* pData) {
  // The parameter "inc" raises the volume by 10 and any other text lowers it by 10, clamped to
  // 0..100, so 95 raised gives 100 and 5 lowered gives 0. The audio categories are then set again
  // from the profile, so the change is heard at once.
  const i32 iStep = std::strcmp(getParamString(pData), "inc") == 0 ? gc_iVOLUME_STEP : -gc_iVOLUME_STEP;
  *piVolume = std::clamp(*piVolume + iStep, 0, gc_iVOLUME_MAX);
  widget(pWidget)->setLocalizedTextWithInt("options_value", *piVolume);
  GAMESetCategoryVolumesFromProfile();
}

void toggleFlag(i32* pbFlag, const char* pWidget) {
  *pbFlag = *pbFlag == 0 ? 1 : 0;
  showFlag(pWidget, *pbFlag);
}

i32 resolutionCount() {
  const ClDynamicVector<DisplayMode>& list = ClGraphics::mp_resolutionList;
  // An uninitialised list counts as empty, so callers index the list only when this count is
  // positive.
  return list.isInitialized() ? list.getCount() : 0;
}

// "WxH@Rhz" put into "options_value", and that text once more as its argument. Nothing while the list is empty.
void showResolution() {
  ClWidget* pValue = widget("VideoSettingsResolutionValue");
  if (resolutionCount() == 0) {
    const wchar16 awNone[1] = {0};
    pValue->setUnicodeString(gc_DYNAMIC_UNICODE_TEXT.mp_uiHash, awNone);
    return;
  }
  // The index is used as stored; Initialize picks a listed entry and the Resolution handler clamps
  // and wraps it.
  const DisplayMode& mode = ClGraphics::mp_resolutionList[g_videoSettings.m_iResolutionIndex];
  char szMode[64];
  KvSNPrintf(szMode, sizeof(szMode), "%ux%u@%uhz", mode.m_uiWidth, mode.m_uiHeight, mode.m_uiRefreshRate);
  wchar16 awMode[gc_iRESOLUTION_TEXT_UNITS] = {};
  // Each byte is widened to one UTF-16 unit, and at least one zero unit is left as the terminator.
  for (i32 i = 0; szMode[i] != '\0' && i + 1 < gc_iRESOLUTION_TEXT_UNITS; ++i) {
    awMode[i] = static_cast<wchar16>(static_cast<u8>(szMode[i]));
  }
  wchar16 awText[gc_iRESOLUTION_TEXT_UNITS] = {};
  KvLangID::formatStringWithArg(awText, gc_iRESOLUTION_TEXT_UNITS, KvStrHash("options_value"), awMode);
  pValue->setLocalizedTextWithUnicodeString("options_value", awText);
}

void showWindowMode() {
  // Any value other than windowed or windowed fullscreen shows as fullscreen.
  const char* pText = g_videoSettings.m_iWindowMode == gc_iWINDOW_MODE_WINDOWED ? "video_settings_window_mode_windowed"
                      : g_videoSettings.m_iWindowMode == gc_iWINDOW_MODE_WINDOWED_FULLSCREEN
                          ? "video_settings_window_mode_windowed_fullscreen"
                          : "video_settings_window_mode_fullscreen";
  widget("VideoSettingsWindowModeValue")->setLocalizedID(pText);
}

// A label-only row: "dec" counts down from 1 to iMax, anything else up from iMax to 1.
void cycleLabel(i32* piCounter, i32 iMax, const char* pFormat, const char* pWidget,
                const WidgetEventProcedureCall* pData) {
  if (std::strcmp(getParamString(pData), "dec") == 0) {
    *piCounter = *piCounter <= 1 ? iMax : *piCounter - 1;
  } else {
    *piCounter = *piCounter >= iMax ? 1 : *piCounter + 1;
  }
  // With iMax 5, "dec" from 1 gives 5, and any other parameter from 5 gives 1.
  widget(pWidget)->setLocalizedIDFormatted(pFormat, *piCounter);
}

}  // namespace

// --- Options ---

void systemInitializeOptionsMenu(ClWidget*, WidgetEventProcedureCall*) {
  const SPlayerProfileData& data = profile();
  widget("OptionsMusicVolumeValue")->setLocalizedTextWithInt("options_value", data.m_iMusicVolume);
  widget("OptionsSoundEffectVolumeValue")->setLocalizedTextWithInt("options_value", data.m_iSoundEffectVolume);
  widget("OptionsMasterVolumeValue")->setLocalizedTextWithInt("options_value", data.m_iMasterVolume);
  showFlag("OptionsCrtEffectValue", data.m_bCRTEffect);
  showFlag("OptionsShowCrosshairValue", data.m_bShowCrosshair);
  showFlag("OptionsUltraGibValue", data.m_bUltraGib);
  showFlag("OptionsSlomoValue", data.m_bSlowMotion);
  widget("OptionsVersionNumber")->setString(gc_DYNAMIC_TEXT.mp_uiHash, gc_pBUILD_NUMBER_TEXT);
  // The ultra-gib row and its value stay hidden until the profile unlocks the option.
  const u32 bUltraGib = data.m_bUltraGibOptionUnlocked != 0 ? 1 : 0;
  widget("OptionsUltraGibValue")->setVisibleRecursively(bUltraGib);
  widget("OptionsUltraGib")->setVisibleRecursively(bUltraGib);
  widget("OptionsVideoSettings")->setVisibleRecursively(1);
}

void systemOptionsTick(ClWidget*, WidgetEventProcedureCall*) {
  if (!justPressed(E_GAME_ACTION_MENU_BACK)) {
    return;
  }
  playUIAcceptSound();
  // Volume and flag edits are already in the profile; this autosave is what stores them.
  ClSaveGameUtility::gameSpecificAutoSave();
  clearOpenerFlag();
  ClUI::switchBack();
}

void systemOptionsMusicVolume(ClWidget*, WidgetEventProcedureCall* pData) {
  stepVolume(&profile().m_iMusicVolume, "OptionsMusicVolumeValue", pData);
}
void systemOptionsSoundEffectVolume(ClWidget*, WidgetEventProcedureCall* pData) {
  stepVolume(&profile().m_iSoundEffectVolume, "OptionsSoundEffectVolumeValue", pData);
}
void systemOptionsMasterVolume(ClWidget*, WidgetEventProcedureCall* pData) {
  stepVolume(&profile().m_iMasterVolume, "OptionsMasterVolumeValue", pData);
}
void systemOptionsCrtEffect(ClWidget*, WidgetEventProcedureCall*) {
  toggleFlag(&profile().m_bCRTEffect, "OptionsCrtEffectValue");
  // The toggled profile flag is mirrored into g_bCRTEffectOption straight away.
  g_bCRTEffectOption = static_cast<u32>(profile().m_bCRTEffect);
}
void systemOptionsShowCrosshair(ClWidget*, WidgetEventProcedureCall*) {
  toggleFlag(&profile().m_bShowCrosshair, "OptionsShowCrosshairValue");
}
void systemOptionsUltraGib(ClWidget*, WidgetEventProcedureCall*) {
  toggleFlag(&profile().m_bUltraGib, "OptionsUltraGibValue");
}
void systemOptionsSlomo(ClWidget*, WidgetEventProcedureCall*) {
  toggleFlag(&profile().m_bSlowMotion, "OptionsSlomoValue");
}

// --- Video settings ---

void systemInitializeVideoSettingsMenu(ClWidget*, WidgetEventProcedureCall*) {
  const SPlayerProfileData& data = profile();
  // Vsync and window mode are reloaded from the profile on every visit, so edits left without
  // Apply are dropped.
  g_videoSettings.m_bVSync = data.m_bVSync;
  g_videoSettings.m_iWindowMode = data.m_iWindowMode;
  widget("VideoSettingsFieldOfViewValue")->setLocalizedID("field_of_view_option_1");
  widget("VideoSettingsAntialiasingValue")->setLocalizedID("antialiasing_option_1");
  widget("VideoSettingsShaderModelValue")->setLocalizedID("crazy_option_1");
  // The stored mode when it is listed (the last full match). Otherwise (the profile's default, or a mode this
  // display does not offer) the size the game runs at, so that Apply without a change keeps it; entry 1 when that
  // is not listed either, and a shorter list opens on its only entry.
  const i32 iCount = resolutionCount();
  i32 iStored = -1;
  i32 iRunning = -1;
  for (i32 i = 0; i < iCount; ++i) {
    const DisplayMode& mode = ClGraphics::mp_resolutionList[i];
    if (static_cast<i32>(mode.m_uiWidth) == data.m_iDisplayWidth &&
        static_cast<i32>(mode.m_uiHeight) == data.m_iDisplayHeight &&
        static_cast<i32>(mode.m_uiRefreshRate) == data.m_iDisplayRefreshRate) {
      iStored = i;
    }
    // Only width and height are compared here, so the last listed mode of the running size at any
    // refresh rate wins.
    if (static_cast<f32>(mode.m_uiWidth) == ClGraphics::mp_fScreenWidth &&
        static_cast<f32>(mode.m_uiHeight) == ClGraphics::mp_fScreenHeight) {
      iRunning = i;
    }
  }
  // With neither match, a list of 0 or 1 modes gives index 0, and two or more give index 1.
  g_videoSettings.m_iResolutionIndex =
      iStored >= 0 ? iStored : iRunning >= 0 ? iRunning : std::min(1, std::max(iCount - 1, 0));
  showWindowMode();
  showResolution();
  showFlag("VideoSettingsVSyncValue", g_videoSettings.m_bVSync);
}

void systemVideoSettingsTick(ClWidget*, WidgetEventProcedureCall*) {
  if (!justPressed(E_GAME_ACTION_MENU_BACK)) {
    return;
  }
  playUIAcceptSound();
  clearOpenerFlag();
  ClUI::switchBack();
}

void systemVideoSettingsWindowMode(ClWidget*, WidgetEventProcedureCall*) {
  g_videoSettings.m_iWindowMode =
      g_videoSettings.m_iWindowMode != gc_iWINDOW_MODE_WINDOWED ? gc_iWINDOW_MODE_WINDOWED : gc_iWINDOW_MODE_FULLSCREEN;
  showWindowMode();
}

void systemVideoSettingsResolution(ClWidget*, WidgetEventProcedureCall* pData) {
  const i32 iCount = resolutionCount();
  const bool bNext = std::strcmp(getParamString(pData), "dec") == 0;
  if (iCount == 0) {
    return;
  }
  // Clamping first keeps a stale index inside a list that shrank. With 4 modes at index 3, "dec"
  // wraps to 0 and any other text goes to 2.
  const i32 iIndex = std::clamp(g_videoSettings.m_iResolutionIndex, 0, iCount - 1);
  g_videoSettings.m_iResolutionIndex = bNext ? (iIndex + 1) % iCount : (iIndex - 1 + iCount) % iCount;
  showResolution();
}

void systemVideoSettingsVSync(ClWidget*, WidgetEventProcedureCall*) {
  // Flips only the staged copy; the profile keeps its value until Apply.
  g_videoSettings.m_bVSync = g_videoSettings.m_bVSync == 0 ? 1 : 0;
  showFlag("VideoSettingsVSyncValue", g_videoSettings.m_bVSync);
}

void systemVideoSettingsFieldOfView(ClWidget*, WidgetEventProcedureCall* pData) {
  // These counters only drive their labels; Apply stores none of them.
  cycleLabel(&g_videoSettings.m_iFieldOfView, 5, "field_of_view_option_%d", "VideoSettingsFieldOfViewValue", pData);
}
void systemVideoSettingsAntialiasing(ClWidget*, WidgetEventProcedureCall* pData) {
  cycleLabel(&g_videoSettings.m_iAntialiasing, 11, "antialiasing_option_%d", "VideoSettingsAntialiasingValue", pData);
}
void systemVideoSettingsShaderModel(ClWidget*, WidgetEventProcedureCall* pData) {
  cycleLabel(&g_videoSettings.m_iShaderModel, 8, "crazy_option_%d", "VideoSettingsShaderModelValue", pData);
}

void systemVideoSettingsApply(ClWidget*, WidgetEventProcedureCall*) {
  SPlayerProfileData& data = profile();
  data.m_bVSync = g_videoSettings.m_bVSync;
  data.m_iWindowMode = g_videoSettings.m_iWindowMode;
  const i32 iCount = resolutionCount();
  if (iCount > 0) {
    // The index is clamped again before use; with an empty list the profile keeps its previous
    // display size and refresh rate.
    const i32 iIndex = std::clamp(g_videoSettings.m_iResolutionIndex, 0, iCount - 1);
    const DisplayMode& mode = ClGraphics::mp_resolutionList[iIndex];
    data.m_iDisplayHeight = static_cast<i32>(mode.m_uiHeight);
    data.m_iDisplayWidth = static_cast<i32>(mode.m_uiWidth);
    data.m_iDisplayRefreshRate = static_cast<i32>(mode.m_uiRefreshRate);
  }
  // Saved before leaving; unlike back, Apply does not lower the opener flag.
  ClSaveGameUtility::gameSpecificAutoSave();
  ClUI::switchBack();
}
