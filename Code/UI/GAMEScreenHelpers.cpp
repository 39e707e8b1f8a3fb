/*
 * Input queries go to the input manager's reader-aware just-pressed tests, across all pads or on
 * logical pad 0's action table. Root values read and write integer properties of the UI's root
 * widget by hashed name.
 */
#include "Code/UI/GAMEScreenHelpers.h"

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Input/ClInputManager.h"
#include "Corvane/UI/ClPointerTracker.h"
#include "Corvane/UI/ClUI.h"
#include "Corvane/UI/ClWidget.h"

bool justPressed(i32 iAction) { return ClInputManager::isActionJustPressedAnyPadForReader(iAction); }

bool justPressedOnPad0(i32 iAction) {
  return ClInputManager::isActionJustPressedForReader(ClInputManager::getActions(0)[iAction]);
}

bool keyAcceptedOnPad0() {
  return justPressedOnPad0(E_GAME_ACTION_MENU_ACCEPT) && ClPointerTracker::m_bClicked == 0;
}

bool heldOnAnyPad(i32 iAction) {
  for (u32 uiPad = 0; uiPad < cuiMAX_GAME_PADS; ++uiPad) {
    // Reads each pad's action value for the current input frame and compares it with the pressed
    // threshold.
    if (ClInputManager::getActions(uiPad)[iAction].mp_afValues[ClInputManager::m_uiCurInputFrame] >
        gc_fACTION_PRESSED_THRESHOLD) {
      return true;
    }
  }
  return false;
}

i32 GAMEGetRootValue(const char* pName, i32 iAbsent) {
  const ClWidget* pRoot = ClUI::getRootWidget();
  // The property is looked up before getInt, so an absent value yields iAbsent.
  if (pRoot == nullptr || pRoot->findProperty(KvStrHash(pName)) == nullptr) {
    return iAbsent;
  }
  return pRoot->getInt(pName);
}

void GAMESetRootValue(const char* pName, i32 iValue) {
  if (ClWidget* pRoot = ClUI::getRootWidget()) {
    pRoot->setInt(KvStrHash(pName), iValue);
  }
}

bool GAMEScreenOverPlay(const char* pPlayScreen) {
  if (GAMEGetRootValue("PauseGame", 0) != 0) {
    return true;
  }
  const ClWidget* pSwitcher = ClUI::findWidget(KvStrHash("TopLevelSwitcher"));
  // Without a top-level switcher no screen counts as standing over play.
  return pSwitcher != nullptr && pSwitcher->showsSwitchedChildOtherThan(KvStrHash(pPlayScreen));
}
