/*
 * Runs the equipment screen before a level. Initialize rebuilds a weapons list and a magic list
 * from fixed items, marks each item locked from the profile's unlock flags, and shows each list as
 * a wrapping three-slot carousel around the stored selection. Keys and side-slot clicks step one
 * row's index and redraw that carousel. Each redraw writes the selected item's kind into the
 * world's globals. The lists exist only from Initialize to Terminate, so the tick and click
 * handlers return early without them, while the selected indices and focused row are globals that
 * outlast the screen.
 */
#include "Code/UI/GAMEUI_ChooseEquipement.h"

#include <cstdio>

#include "Code/Objects/GAMEWorldLinks.h"
#include "Code/System/ClProfileMgr.h"
#include "Code/UI/GAMEScreenHelpers.h"
#include "Code/UI/GAMEUI_Screens.h"
#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/ADT/KvSystem.h"
#include "Corvane/System/KvDebug.h"
#include "Corvane/UI/ClUI.h"
#include "Corvane/UI/ClUIEventSystemFunctions.h"
#include "Corvane/UI/ClWidget.h"
#include "Corvane/UI/KvUIPropertyNames.h"

ClDynamicVector<SEquipementAvailable> g_TEMPdaiWeaponsAvailable;
ClDynamicVector<SEquipementAvailable> g_TEMPdaiStarPowerAvailable;
// Indices into the lists, not kinds; Terminate leaves them as they are, so a revisit opens on the
// last choice.
i32 g_iSelectedWeaponIndex = 0;
i32 g_iSelectedMagicIndex = 0;
i32 g_iEquipementFocusedRow = 1;

namespace {

constexpr i32 gc_iWEAPON_ROW = 1;
constexpr i32 gc_iCAROUSEL_SLOTS = 3;
constexpr const char* gc_pWEAPON_PREFIX = "ChooseEquipementWeapon";
constexpr const char* gc_pMAGIC_PREFIX = "ChooseEquipementMagic";

// Empties a list kept from a prior visit, or sets up one that Terminate freed or that was never
// used, so Initialize can refill it on every visit.
void startList(ClDynamicVector<SEquipementAvailable>* pList) {
  if (pList->isInitialized()) {
    pList->clear();
  } else {
    pList->initialize(8);
  }
}

void addItem(ClDynamicVector<SEquipementAvailable>* pList, const char* pName, bool bWeapon, i32 iKind,
             bool bUnlocked) {
  SEquipementAvailable* pItem = pList->appendInPlace();
  KvStrLCpy(pItem->m_acName, pName, sizeof(pItem->m_acName));
  // The flag is stored inverted, so an unlocked item gets 0; only the field matching bWeapon
  // receives iKind, and the other is zeroed.
  pItem->m_bLocked = bUnlocked ? 0 : 1;
  pItem->m_bIsWeapon = bWeapon ? 1 : 0;
  pItem->m_iWeaponKind = bWeapon ? iKind : 0;
  pItem->m_iMagicKind = bWeapon ? 0 : iKind;
}

// The three slots round the new selection, each picture with its item's name under it (the widget named after the
// picture's with "Name"; the text "chooseequip_item_" and the item's name), with the selected item written into
// the world.
void showCarousel(ClDynamicVector<SEquipementAvailable>& rEquipementAvailable, i32* piSelected, i32 iIndex,
                  const char* pPrefix) {
  const i32 iCount = rEquipementAvailable.getCount();
  KV_ASSERT_MSG(iIndex >= 0 && iIndex < iCount, "iIndex >= 0 && iIndex < rEquipementAvailable.getCount()");
  *piSelected = iIndex;
  for (i32 k = 1; k <= gc_iCAROUSEL_SLOTS; ++k) {
    // Slot k shows the item k-2 places from the selection, so slot 2 is the selection; the second
    // modulo undoes C++'s negative remainder. With three items and iIndex 0, slot 1 gets (-1 % 3 +
    // 3) % 3 = 2, slot 2 gets 0 and slot 3 gets 1.
    const i32 iShown = ((iIndex + k - 2) % iCount + iCount) % iCount;
    const SEquipementAvailable& item = rEquipementAvailable[iShown];
    char szTexture[800];
    std::snprintf(szTexture, sizeof(szTexture), "IM-WeaponSelect-%s%s", item.m_acName,
                  item.m_bLocked != 0 ? "Lock" : "Live");
    ClUI::getWidgetFormatted("%s%d", pPrefix, k)->setString(gc_TEXTURE_NAME.mp_uiHash, szTexture);
    char szName[KV_MAX_PATH_LEN];
    KvSNPrintf(szName, sizeof(szName), "chooseequip_item_%s", item.m_acName);
    ClUI::getWidgetFormatted("%s%dName", pPrefix, k)->setLocalizedID(szName);
  }
  const SEquipementAvailable& selected = rEquipementAvailable[iIndex];
  // The kind reaches the world even for a locked item; only the play button refuses locked picks.
  // A magic also becomes the default magic kind.
  if (selected.m_bIsWeapon != 0) {
    g_iSuperWeaponKind = selected.m_iWeaponKind;
  } else {
    g_iMagicKind = selected.m_iMagicKind;
    g_iDefaultMagicKind = selected.m_iMagicKind;
  }
}

// Steps a row's carousel (gc_iWEAPON_ROW or another value: the magic) by -1 or +1 with wrap-round.
void stepRow(i32 iRow, i32 iStep) {
  const bool bWeapons = iRow == gc_iWEAPON_ROW;
  ClDynamicVector<SEquipementAvailable>& list = bWeapons ? g_TEMPdaiWeaponsAvailable : g_TEMPdaiStarPowerAvailable;
  i32* piSelected = bWeapons ? &g_iSelectedWeaponIndex : &g_iSelectedMagicIndex;
  const i32 iCount = list.getCount();
  // Adding iCount keeps a -1 step from index 0 non-negative: with three items, (0 - 1 + 3) % 3 =
  // 2. iCount must be nonzero.
  showCarousel(list, piSelected, (*piSelected + iStep + iCount) % iCount, bWeapons ? gc_pWEAPON_PREFIX : gc_pMAGIC_PREFIX);
}

}  // namespace

void systemChooseEquipementInitialize(ClWidget*, WidgetEventProcedureCall*) {
  KvCheckPointer(g_pPlayerProfileData);
  const SPlayerProfileData& profile = *g_pPlayerProfileData;
  startList(&g_TEMPdaiWeaponsAvailable);
  startList(&g_TEMPdaiStarPowerAvailable);
  // List order fixes carousel order, and kinds differ from positions (index 1 carries kind 0).
  // Unlock flags are read afresh on each visit, so newly unlocked items show as open.
  addItem(&g_TEMPdaiWeaponsAvailable, "WCrossbow", true, 1, profile.m_bEquipmentUnlock1 != 0);
  addItem(&g_TEMPdaiWeaponsAvailable, "WWeed", true, 0, true);
  addItem(&g_TEMPdaiWeaponsAvailable, "WShirtcannon", true, 2, profile.m_bEquipmentUnlock2 != 0);
  addItem(&g_TEMPdaiStarPowerAvailable, "MBomb1", false, 1, profile.m_bEquipmentUnlock4 != 0);
  addItem(&g_TEMPdaiStarPowerAvailable, "MBomb2", false, 0, true);
  addItem(&g_TEMPdaiStarPowerAvailable, "MBomb3", false, 2, profile.m_bEquipmentUnlock3 != 0);
  KV_ASSERT_MSG(g_TEMPdaiWeaponsAvailable.getCount() > 0, "g_TEMPdaiWeaponsAvailable.getCount() > 0");
  KV_ASSERT_MSG(g_TEMPdaiStarPowerAvailable.getCount() > 0, "g_TEMPdaiStarPowerAvailable.getCount() > 0");
  showCarousel(g_TEMPdaiWeaponsAvailable, &g_iSelectedWeaponIndex, g_iSelectedWeaponIndex, gc_pWEAPON_PREFIX);
  showCarousel(g_TEMPdaiStarPowerAvailable, &g_iSelectedMagicIndex, g_iSelectedMagicIndex, gc_pMAGIC_PREFIX);
}

void systemChooseEquipementTerminate(ClWidget*, WidgetEventProcedureCall*) {
  if (g_TEMPdaiWeaponsAvailable.isInitialized()) g_TEMPdaiWeaponsAvailable.terminate();
  if (g_TEMPdaiStarPowerAvailable.isInitialized()) g_TEMPdaiStarPowerAvailable.terminate();
}

void systemChooseEquipementTick(ClWidget*, WidgetEventProcedureCall*) {
  if (!g_TEMPdaiWeaponsAvailable.isInitialized()) {
    return;
  }
  // Left and right are checked separately, so both pressed in one tick step -1 then +1 and end
  // where they began.
  if (justPressed(E_GAME_ACTION_MENU_LEFT)) {
    playUIAcceptSound();
    stepRow(g_iEquipementFocusedRow, -1);
  }
  if (justPressed(E_GAME_ACTION_MENU_RIGHT)) {
    playUIAcceptSound();
    stepRow(g_iEquipementFocusedRow, 1);
  }
  if (justPressed(E_GAME_ACTION_MENU_BACK)) {
    playUIAcceptSound();
    ClUI::switchBack();
  }
}

void systemChooseEquipementPlayButtonClick(ClWidget*, WidgetEventProcedureCall*) {
  // Nothing to play once the screen's end has freed its lists.
  if (!g_TEMPdaiWeaponsAvailable.isInitialized() || !g_TEMPdaiStarPowerAvailable.isInitialized()) {
    return;
  }
  // Both selections must be open; a locked weapon or magic gets the cancel sound and no StartGame.
  if (g_TEMPdaiWeaponsAvailable[g_iSelectedWeaponIndex].m_bLocked != 0 ||
      g_TEMPdaiStarPowerAvailable[g_iSelectedMagicIndex].m_bLocked != 0) {
    playUICancelSound();
    return;
  }
  GAMESetRootValue("StartGame", 1);
  playUIAcceptSound();
}

void systemChooseEquipementSlotClick(ClWidget*, WidgetEventProcedureCall* pData) {
  KV_ASSERT(pData);
  KV_ASSERT(pData->mp_iNumberWidgetEventProcedureCallDatas == 2);
  if (!g_TEMPdaiWeaponsAvailable.isInitialized() || !g_TEMPdaiStarPowerAvailable.isInitialized()) {
    return;
  }
  playUIAcceptSound();
  // A negative side steps back, and zero or a positive side steps forward; a row other than 1
  // moves the magic carousel.
  stepRow(getParamInt(pData, 0), getParamInt(pData, 1) < 0 ? -1 : 1);
}

void systemChooseEquipementChangeFocus(ClWidget*, WidgetEventProcedureCall* pData) {
  // Stored unchecked; stepRow treats 1 as weapons and any other value as magic.
  g_iEquipementFocusedRow = getParamInt(pData, 0);
}

void chooseEquipementResetSelection() {
  g_iSelectedWeaponIndex = 0;
  g_iSelectedMagicIndex = 0;
  g_iEquipementFocusedRow = gc_iWEAPON_ROW;
}
