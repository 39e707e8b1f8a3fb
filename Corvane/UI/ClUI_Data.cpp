// ClUI's loader of UI data files: reading, checking, relocating and building the widget trees.
#include <cstdio>
#include <cstring>
#include <new>

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/ADT/KvSystem.h"
#include "Corvane/Files/ClFileIO.h"
#include "Corvane/Files/ClMagFileIO.h"
#include "Corvane/Files/KvDataPaths.h"
#include "Corvane/Memory/KvAlloc.h"
#include "Corvane/System/KvDebug.h"
#include "Corvane/UI/ClUI.h"

namespace {

// loadUIData always loads this name, so a second call to loadUIData stops in takeEntry because the
// name is already loaded.
constexpr const char* gc_pSPLASH_UI_DATA = "Switcher_Splash";

// The block being relocated and built: widgets whose raw data lies in it get their child lists from this load.
const u8* g_pBuildBlock = nullptr;
// relocateUIData sets these only while it builds the trees. While g_pBuildBlock is null,
// isBuiltByThisLoad counts every widget that has raw data.
u32 g_uiBuildBlockSize = 0;

// Reads the 32-bit offset that the file stores in the first four bytes of a slot. Using memcpy
// keeps the read valid whatever the slot's alignment.
u32 slotOffset(const void* pSlot) {
  u32 uiOffset;
  std::memcpy(&uiOffset, pSlot, sizeof(uiOffset));
  return uiOffset;
}

// Overwrites all 8 bytes of the slot, so the stored offset is gone afterwards. Each slot must
// therefore be relocated exactly once; a second pass would read pointer bytes as an offset.
void storePointer(void* pSlot, const void* pPointer) { std::memcpy(pSlot, &pPointer, sizeof(pPointer)); }

// Replaces the offset array behind a slot by a new array of pointers (none for a count of 0).
void relocateArray(u8* pBlock, void* pSlot, i32 iCount) {
  // For a count of 0 or less, the slot receives null and its offset is never read.
  void** ppArray = nullptr;
  if (iCount > 0) {
    // The slot holds the offset of a table of 4-byte offsets, one per element. For example, with a
    // count of 3 and the table at 0x40, offsets are read at 0x40, 0x44 and 0x48, and each becomes
    // pBlock plus that offset.
    const u8* pOffsets = pBlock + slotOffset(pSlot);
    // The pointers go into a separate allocation because 8-byte pointers cannot replace the 4-byte
    // offsets in place. freeRelocationArrays releases this allocation.
    ppArray = static_cast<void**>(KvAlignedAlloc(sizeof(void*) * static_cast<size_t>(iCount), 16));
    if (ppArray == nullptr) {
      KV_FATALF("Could not allocate [%d] pointers for UI data!", iCount);
    }
    for (i32 i = 0; i < iCount; ++i) {
      ppArray[i] = pBlock + slotOffset(pOffsets + 4 * static_cast<size_t>(i));
    }
  }
  storePointer(pSlot, ppArray);
}

// This is the callback given to KvValidateUIData. It answers whether an instance ID is already in
// the master widget list.
bool isKnownWidget(u32 uiInstanceID) { return ClUI::findWidget(uiInstanceID) != nullptr; }

// During a build, only widgets whose raw data lies inside the block being built count. Widgets
// reached from files loaded earlier therefore keep the child lists they already have.
bool isBuiltByThisLoad(const ClWidget* pWidget) {
  if (g_pBuildBlock == nullptr) {
    return pWidget->mp_pRawData != nullptr;
  }
  const u8* pRaw = reinterpret_cast<const u8*>(pWidget->mp_pRawData);
  return pRaw >= g_pBuildBlock && pRaw < g_pBuildBlock + g_uiBuildBlockSize;
}

// Walks the tree below pWidget once per widget, calling fn on each widget that this load built.
template <typename Fn>
void forEachNewWidget(ClWidget* pWidget, ClDynamicHashTable& visited, Fn fn) {
  // The visited test comes first and also marks widgets from earlier loads. As a result, a widget
  // reached through several parents, or through a cycle, is handled only once, and the walk stops
  // at the edge of this load.
  if (visited.find(pWidget->mp_uiInstanceNameHash) != 0) {
    return;
  }
  visited.insert(pWidget->mp_uiInstanceNameHash, 1);
  if (!isBuiltByThisLoad(pWidget)) {
    return;
  }
  fn(pWidget);
  // The walk descends through mp_AllChildren, the list that recursivelyCreateWidgetsFromParent
  // filled, so it does not depend on the switched or drawn lists it helps build.
  for (u32 i = 0; i < pWidget->mp_AllChildren.getSize(); ++i) {
    forEachNewWidget(pWidget->mp_AllChildren[i], visited, fn);
  }
}

// The set of widgets met, released however the walk ends.
struct SVisitedWidgets {
  SVisitedWidgets() { table.initialize(64); }
  ~SVisitedWidgets() { table.terminate(); }
  ClDynamicHashTable table;
};

template <typename Fn>
void forEachNewWidget(ClWidget* pWidget, Fn fn) {
  // Each walk gets a fresh visited set, so each of the two list builders sees every new widget
  // once.
  SVisitedWidgets visited;
  forEachNewWidget(pWidget, visited.table, fn);
}

}  // namespace

// Reserves a pool entry for a name. It reports a fatal error if the name's hash is already loaded
// or the pool is full; the splash messages differ only in naming loadUIData.
SUIDataEntry* ClUI::takeEntry(const char* pUIDataName, bool bSplash) {
  KV_ASSERT_MSG(pUIDataName, "pUIDataName");
  const u32 uiNameHash = KvStrHash(pUIDataName);
  for (i32 i = 0; i < mp_UIDataPool.getCount(); ++i) {
    if (mp_UIDataPool.get(i)->mp_uiNameHash == uiNameHash) {
      if (bSplash) {
        KV_FATALF("ClUI::loadUIData() -> UI data [%s] is already loaded!", pUIDataName);
      }
      KV_FATALF("UI data [%s] is already loaded!", pUIDataName);
    }
  }
  if (mp_UIDataPool.isFull()) {
    if (bSplash) {
      KV_FATALF("ClUI::loadUIData() -> Could not load UI data [%s]; out of UI data entries in pool!", pUIDataName);
    }
    KV_FATALF("Could not load UI data [%s]; out of UI data entries in pool!", pUIDataName);
  }
  // The slot is reset to a value-initialized entry, so nothing is left from an earlier use; only
  // the name hash is then set.
  SUIDataEntry* pEntry = mp_UIDataPool.alloc();
  *pEntry = SUIDataEntry{};
  pEntry->mp_uiNameHash = uiNameHash;
  return pEntry;
}

bool ClUI::loadLocalizedUIData(const char* pUIDataName) { return loadFile(pUIDataName, false); }

bool ClUI::loadUIData() { return loadFile(gc_pSPLASH_UI_DATA, true); }

// Builds the path, reads the whole file through the archive reader, moves the bytes into a block
// owned by the UI and hands that block to installBlock. A failed open or read is fatal. A failed
// buffer allocation or copy returns false instead.
bool ClUI::loadFile(const char* pUIDataName, bool bSplash) {
  SUIDataEntry* pEntry = takeEntry(pUIDataName, bSplash);
  char szPath[KV_MAX_PATH_LEN];
  // The splash comes from the base data path and every other file from the language path. For
  // example, the name Title gives the language path followed by UI/Title.kui.
  KvStrLCpy(szPath, bSplash ? KvGetBaseDataPath() : g_szLanguagePath, sizeof(szPath));
  KvStrLCat(szPath, "UI/", sizeof(szPath));
  KvStrLCat(szPath, pUIDataName, sizeof(szPath));
  KvStrLCat(szPath, ".kui", sizeof(szPath));
  // All forward slashes become backslashes before the archive reader sees the path, including any
  // slashes inside the base paths.
  for (char* p = szPath; *p != '\0'; ++p) {
    if (*p == '/') {
      *p = '\\';
    }
  }

  u32 uiSize = 0;
  SMagRef* pRef = nullptr;
  // The archive reader's reason follows each stop: it names the file on disk.
  if (ClMagFileIO::open(szPath, &uiSize, &pRef) != E_FILE_OK) {
    if (bSplash) {
      KV_DATA_FATALF("Could not open UI data file [%s]! (%s)", pUIDataName, ClMagFileIO::getLastProblem());
    }
    KV_DATA_FATALF("Could not open UI data file [%s] '%s'! (%s)", pUIDataName, szPath, ClMagFileIO::getLastProblem());
  }
  if (!ClMagFileIO::allocReadBuffers(pRef, uiSize, 16)) {
    ClMagFileIO::closeFileHandle(pRef);
    ClMagFileIO::close(pRef);
    return false;
  }
  // This is set once buffers exist and reset to 0 on each later path that ends with no installed
  // block.
  pEntry->mp_bOwnsData = 1;
  if (ClMagFileIO::read(pRef, uiSize) != E_FILE_OK) {
    if (bSplash) {
      KV_DATA_FATALF("Could not open UI data file '%s'! (%s)", pUIDataName, ClMagFileIO::getLastProblem());
    }
    KV_DATA_FATALF("Could not read [%d] bytes from UI data file [%s] '%s'! (%s)", static_cast<i32>(uiSize),
                   pUIDataName, szPath, ClMagFileIO::getLastProblem());
  }
  ClMagFileIO::closeFileHandle(pRef);
  // The UI writes into its block, so it never keeps bytes that belong to an archive held in memory.
  u8* pBlock = nullptr;
  if (pRef->mp_eKind == E_MAG_REF_IN_MEMORY) {
    pBlock = static_cast<u8*>(KvAlignedAlloc(uiSize, 16));
    if (pBlock != nullptr) {
      std::memcpy(pBlock, pRef->mp_pDestinationBuffer, uiSize);
    }
  } else {
    // A file read from disk already has a buffer of its own, so the block takes it. The
    // reference's pointer is cleared so that the buffer belongs only to the block.
    pBlock = pRef->mp_pDestinationBuffer;
    pRef->mp_pDestinationBuffer = nullptr;
  }
  ClMagFileIO::close(pRef);
  if (pBlock == nullptr) {
    pEntry->mp_bOwnsData = 0;
    return false;
  }
  // Passing true lets a validation failure report the file's location.
  return installBlock(pEntry, pBlock, uiSize, szPath, true);
}

// The caller's bytes are copied into a block the UI owns, because relocation and building write
// pointers into the block.
bool ClUI::loadUIDataFromImage(const char* pUIDataName, const u8* pImage, u32 uiSize) {
  SUIDataEntry* pEntry = takeEntry(pUIDataName, false);
  u8* pBlock = static_cast<u8*>(KvAlignedAlloc(uiSize, 16));
  if (pBlock == nullptr) {
    return false;
  }
  // The copy is skipped for an empty image, so its pointer is never read; the zero-size block
  // still goes to validation.
  if (uiSize > 0) {
    std::memcpy(pBlock, pImage, uiSize);
  }
  pEntry->mp_bOwnsData = 1;
  return installBlock(pEntry, pBlock, uiSize, pUIDataName, false);
}

// The whole block is validated before any offset in it is followed. On failure, the error is
// printed (with the file's location when the data came from a file), the block is freed and the
// entry is marked as owning no data.
bool ClUI::installBlock(SUIDataEntry* pEntry, u8* pBlock, u32 uiSize, const char* pFileName, bool bIsFile) {
  char szError[gc_uiUI_DATA_ERROR_SIZE];
  if (!KvValidateUIData(pBlock, uiSize, pFileName, &isKnownWidget, szError, sizeof(szError))) {
    char szWhere[gc_uiMAX_MESSAGE_LEN + 1] = "";
    if (bIsFile) {
      ClMagFileIO::describeLocation(pFileName, szWhere, sizeof(szWhere));
    }
    KvPrintProblem("%s%s%s%s", szError, bIsFile ? " (" : "", szWhere, bIsFile ? ")" : "");
    KvAlignedFree(pBlock);
    pEntry->mp_bOwnsData = 0;
    return false;
  }
  // The size is stored before relocation because relocateUIData uses it to bound the block that
  // marks this load's widgets.
  pEntry->mp_uiBlockSize = uiSize;
  relocateUIData(pBlock, pEntry);
  return true;
}

// Turns each stored offset into a pointer, from the outside in: first the header's root and widget
// table, then each widget's switched-child, child and property tables, and finally each event
// property's call table and each call's parameter table. Widgets are built only after this,
// because the builders follow these pointers.
void ClUI::relocateUIData(u8* pBlock, SUIDataEntry* pEntry) {
  pEntry->mp_pBlock = pBlock;
  SUIDataHeader* pHeader = reinterpret_cast<SUIDataHeader*>(pBlock);
  // The root slot is rewritten in place as pBlock plus its offset, without any allocation.
  storePointer(&pHeader->mp_pRoot, pBlock + slotOffset(&pHeader->mp_pRoot));
  relocateArray(pBlock, &pHeader->mp_ppWidgetTable, pHeader->mp_iNumWidgets);
  for (i32 i = 0; i < pHeader->mp_iNumWidgets; ++i) {
    // Indexing the widget table is valid only because its slot was relocated just above.
    SRawWidgetInstance* pRaw = pHeader->mp_ppWidgetTable[i];
    relocateArray(pBlock, &pRaw->mp_ppSwitchedChildren, pRaw->mp_iNumSwitchedChildren);
    relocateArray(pBlock, &pRaw->mp_ppChildren, pRaw->mp_iNumChildren);
    relocateArray(pBlock, &pRaw->mp_ppProperties, pRaw->mp_iNumProperties);
    for (i32 j = 0; j < pRaw->mp_iNumProperties; ++j) {
      SRawWidgetProperty* pProperty = pRaw->mp_ppProperties[j];
      // Only event properties hold offsets inside their value; other property types stay as
      // stored.
      if (pProperty->mp_uiType != E_BASE_TYPE_EVENTCALLBACK) {
        continue;
      }
      // The callback record lies inline in the property's value bytes, so its slots are relocated
      // in place.
      SWidgetEventCallback* pCallback = reinterpret_cast<SWidgetEventCallback*>(pProperty->mp_aucValue);
      relocateArray(pBlock, &pCallback->mp_ppCalls, pCallback->mp_iNumberCalls);
      for (i32 k = 0; k < pCallback->mp_iNumberCalls; ++k) {
        WidgetEventProcedureCall* pCall = pCallback->mp_ppCalls[k];
        relocateArray(pBlock, &pCall->mp_ppWidgetEventProcedureCallDatas,
                      pCall->mp_iNumberWidgetEventProcedureCallDatas);
      }
    }
  }

  // These are published for isBuiltByThisLoad only during the three building steps and cleared
  // afterwards, so later walks see no stale block.
  g_pBuildBlock = pBlock;
  g_uiBuildBlockSize = pEntry->mp_uiBlockSize;
  recursivelyCreateWidgetsFromParent(pHeader->mp_pRoot, &pEntry->mp_pRootWidget, nullptr);
  // The switched lists must exist before the drawn lists, because the drawn list leaves out every
  // child that isSwitchedChildByID reports.
  buildSwitchedChildLists(pEntry->mp_pRootWidget);
  buildDrawnChildLists(pEntry->mp_pRootWidget);
  g_pBuildBlock = nullptr;
  g_uiBuildBlockSize = 0;
  // load runs on the finished tree, after the block is no longer marked.
  pEntry->mp_pRootWidget->load();
}

// Frees every pointer array that relocateUIData allocated, following the same nesting. The block
// itself and the widgets are not freed here, and the block must still be valid, since all these
// arrays are reached through it.
void ClUI::freeRelocationArrays(SUIDataEntry* pEntry) {
  SUIDataHeader* pHeader = reinterpret_cast<SUIDataHeader*>(pEntry->mp_pBlock);
  for (i32 i = 0; i < pHeader->mp_iNumWidgets; ++i) {
    SRawWidgetInstance* pRaw = pHeader->mp_ppWidgetTable[i];
    for (i32 j = 0; j < pRaw->mp_iNumProperties; ++j) {
      SRawWidgetProperty* pProperty = pRaw->mp_ppProperties[j];
      if (pProperty->mp_uiType != E_BASE_TYPE_EVENTCALLBACK) {
        continue;
      }
      SWidgetEventCallback* pCallback = reinterpret_cast<SWidgetEventCallback*>(pProperty->mp_aucValue);
      for (i32 k = 0; k < pCallback->mp_iNumberCalls; ++k) {
        // The parameter tables are freed first, because they can only be reached through the call
        // table that is freed after them.
        KvAlignedFree(pCallback->mp_ppCalls[k]->mp_ppWidgetEventProcedureCallDatas);
      }
      KvAlignedFree(pCallback->mp_ppCalls);
    }
    KvAlignedFree(pRaw->mp_ppSwitchedChildren);
    KvAlignedFree(pRaw->mp_ppChildren);
    KvAlignedFree(pRaw->mp_ppProperties);
  }
  KvAlignedFree(pHeader->mp_ppWidgetTable);
}

// Creates a widget for a raw instance, registers it under its instance ID and recurses into
// children that are not yet known. A child already in the master list, from this file or an
// earlier one, is linked as it is instead of being created again.
void ClUI::recursivelyCreateWidgetsFromParent(SRawWidgetInstance* pRawInstance, ClWidget** ppWidgetToCreate,
                                              ClWidget* pParent) {
  KV_ASSERT(pRawInstance);
  KV_ASSERT(ppWidgetToCreate);
  // Checked before anything is allocated, so a stop here leaves nothing behind.
  if (mp_MasterWidgetList.find(pRawInstance->mp_uiInstanceID) != 0) {
    // The name is terminated in place so that the message cannot read past its fixed buffer.
    pRawInstance->mp_acName[sizeof(pRawInstance->mp_acName) - 1] = '\0';
    KV_FATALF("Duplicate widget ID [0x%08X] '%s'", pRawInstance->mp_uiInstanceID, pRawInstance->mp_acName);
  }
  void* pMemory = KvAlignedAlloc(sizeof(ClWidget), 16);
  if (pMemory == nullptr) {
    KV_FATAL("ClUI::recursivelyCreateWidgetsFromParent() -> Could not allocate pNewWidget!");
  }
  ClWidget* pNewWidget = new (pMemory) ClWidget();
  pNewWidget->mp_uiInstanceNameHash = pRawInstance->mp_uiInstanceID;
  pNewWidget->mp_pParent = pParent;
  pNewWidget->mp_pRawData = pRawInstance;
  // Termination is forced before initialiseFromRawData, so any use of the name stays inside its
  // buffer.
  pRawInstance->mp_acName[sizeof(pRawInstance->mp_acName) - 1] = '\0';
  pNewWidget->initialiseFromRawData();
  // The widget is registered before its children are built, so a repeat of this ID among its
  // descendants links this widget instead of creating a second one.
  mp_MasterWidgetList.insertPtr(pRawInstance->mp_uiInstanceID, pNewWidget);
  for (i32 i = 0; i < pRawInstance->mp_iNumChildren; ++i) {
    SRawWidgetInstance* pRawChild = pRawInstance->mp_ppChildren[i];
    ClWidget* pNewChild = findWidget(pRawChild->mp_uiInstanceID);
    if (pNewChild == nullptr) {
      recursivelyCreateWidgetsFromParent(pRawChild, &pNewChild, pNewWidget);
      KV_ASSERT(pNewChild);
    }
    // Every raw child, whether new or already known, is added in file order.
    pNewWidget->mp_AllChildren.append(pNewChild);
  }
  *ppWidgetToCreate = pNewWidget;
}

void ClUI::buildSwitchedChildLists(ClWidget* pWidget) {
  forEachNewWidget(pWidget, [](ClWidget* pThis) {
    const SRawWidgetInstance* pRaw = pThis->mp_pRawData;
    for (i32 i = 0; i < pRaw->mp_iNumSwitchedChildren; ++i) {
      ClWidget* pChild = findWidget(pRaw->mp_ppSwitchedChildren[i]->mp_uiInstanceID);
      KV_ASSERT(pChild);
      // Each switched child starts inactive. Its ID always names a widget here, because
      // recursivelyCreateWidgetsFromParent has already run for this load.
      pThis->mp_SwitchedChildren.append({E_SWITCH_STATE_INACTIVE, pChild, 0, 0});
    }
  });
}

void ClUI::buildDrawnChildLists(ClWidget* pWidget) {
  forEachNewWidget(pWidget, [](ClWidget* pThis) {
    for (u32 i = 0; i < pThis->mp_AllChildren.getSize(); ++i) {
      ClWidget* pChild = pThis->mp_AllChildren[i];
      // Each child lands either in the switched list or in the drawn list, and the drawn children
      // keep their file order.
      if (!pThis->isSwitchedChildByID(pChild->mp_uiInstanceNameHash)) {
        pThis->mp_DrawnChildren.append(pChild);
      }
    }
  });
}
