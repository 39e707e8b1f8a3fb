/*
 * Creates the input layer's objects in initialize and destroys them in terminate: the hardware
 * layer, the debug-camera mapper, the game's mappers, and one aligned action array per pad sized
 * by the action count. tick counts the input moment, runs the hardware tick, flips the input frame
 * and zeroes this frame's slot of every action, so mappers that run later write fresh values. The
 * just-pressed tests first check that a record lies in one of the arrays, then compare the two
 * frame slots. The action count must be set before initialize, and initialize must run before
 * tick.
 */
#include "Corvane/Input/ClInputManager.h"

#include <cstring>
#include <new>

#include "Corvane/GameModes/KvEngineGameHooks.h"
#include "Corvane/Input/ClInputHWtoKvPlatform.h"
#include "Corvane/Input/ClInputMapperDebugCamera.h"
#include "Corvane/Memory/KvAlloc.h"
#include "Corvane/System/KvDebug.h"


u32 ClInputManager::m_uiInputMoment = 0;
u32 ClInputManager::m_uiReaderCameIn = gc_uiNO_INPUT_READER;
u32 ClInputManager::m_bInitialized = 0;
i32 ClInputManager::m_iActionCount = 0;
SGameInputAction* ClInputManager::m_apGameSpecificInputs[cuiMAX_GAME_PADS] = {};
u8 ClInputManager::m_uiCurInputFrame = 0;
u8 ClInputManager::m_auiPadMap[cuiMAX_GAME_PADS] = {0, 1, 2, 3};
SGameInputAction ClInputManager::m_aDebugCameraActions[gc_iNUM_DEBUG_CAMERA_ACTIONS] = {};

ClInputMapperBase* g_pInputMapperDebugCamera = nullptr;

namespace {

ClInputMapperBase* g_pInputMapperGameplay = nullptr;
ClInputMapperBase* g_pInputMapperMenus = nullptr;

// Objects of the manager live in 16-byte-aligned blocks and are constructed in place.
template <typename T>
T* createAligned() {
  // Null when the heap refuses; otherwise the object is built in place with placement new in the
  // aligned block.
  void* pBlock = KvAlignedAlloc(sizeof(T), 16);
  return pBlock != nullptr ? new (pBlock) T() : nullptr;
}

template <typename T>
void destroyAligned(T*& pObject) {
  if (pObject != nullptr) {
    // The destructor is called by hand because placement new built the object, and the block goes
    // back to KvAlignedFree. The pointer is nulled, so destroying it again, or destroying a
    // pointer that was never set, does nothing.
    pObject->~T();
    KvAlignedFree(pObject);
    pObject = nullptr;
  }
}

// Strictly above the threshold: a value of exactly 0.1 reads as not pressed.
bool isPressed(f32 fValue) { return fValue > gc_fACTION_PRESSED_THRESHOLD; }

}  // namespace

i32 ClInputManager::initialize() {
  g_pInputHWToKv = createAligned<ClInputHWtoKvPlatform>();
  KV_ASSERT(g_pInputHWToKv);
  g_pInputHWToKv->initialize();

  g_pInputMapperDebugCamera = createAligned<ClInputMapperDebugCamera>();
  KV_ASSERT(g_pInputMapperDebugCamera);

  // The game's hook installs its gameplay and menus mappers from here, through installGameMappers.
  KvInputGameHooks().createGameInputMappers();

  // The count is read only here, so a later setActionCount does not resize the arrays.
  const size_t uiBytes = sizeof(SGameInputAction) * static_cast<size_t>(m_iActionCount);
  for (u32 i = 0; i < cuiMAX_GAME_PADS; ++i) {
    m_apGameSpecificInputs[i] = static_cast<SGameInputAction*>(KvAlignedAlloc(uiBytes, 16));
    KV_ASSERT(m_apGameSpecificInputs[i]);
    std::memset(m_apGameSpecificInputs[i], 0, uiBytes);
  }

  resetLogicalPadMap();
  std::memset(m_aDebugCameraActions, 0, sizeof(m_aDebugCameraActions));
  m_bInitialized = 1;
  return 1;
}

i32 ClInputManager::terminate() {
  if (!m_bInitialized) {
    return 1;
  }
  g_pInputHWToKv->terminate();
  destroyAligned(g_pInputHWToKv);
  // Frees the pads' action arrays, which were allocated raw with no constructors run.
  for (SGameInputAction*& pActions : m_apGameSpecificInputs) {
    KvAlignedFree(pActions);
    pActions = nullptr;
  }
  destroyAligned(g_pInputMapperDebugCamera);
  // The game's mappers are owned here. Nulling them lets a later initialize install new ones
  // without the assertion in installGameMappers firing.
  destroyAligned(g_pInputMapperGameplay);
  destroyAligned(g_pInputMapperMenus);
  m_bInitialized = 0;
  return 1;
}

void ClInputManager::installGameMappers(ClInputMapperBase* pGameplay, ClInputMapperBase* pMenus) {
  KV_ASSERT_MSG(g_pInputMapperGameplay == nullptr && g_pInputMapperMenus == nullptr,
                "installGameMappers: the game's mappers are already installed");
  g_pInputMapperGameplay = pGameplay;
  g_pInputMapperMenus = pMenus;
}

ClInputMapperBase* ClInputManager::getGameplayMapper() { return g_pInputMapperGameplay; }

ClInputMapperBase* ClInputManager::getMenusMapper() { return g_pInputMapperMenus; }

i32 ClInputManager::tick() {
  // Counted before the devices are read, so the presses read below carry the new moment. For
  // example, a reader that came in at moment 5 refuses frame 5's presses (5 < 5 is false) and
  // takes frame 6's.
  ++m_uiInputMoment;
  g_pInputHWToKv->tick();
  g_pInputHWToKv->platformTickTextInputCapture();

  // Flips 0 to 1 and back. The slot that held the values from two frames ago becomes this frame's
  // and is zeroed below, while the other slot keeps last frame's values for the just-pressed test.
  m_uiCurInputFrame = static_cast<u8>(1 - m_uiCurInputFrame);
  ClGameStateMgr::tickInputBlock();
  for (SGameInputAction* pActions : m_apGameSpecificInputs) {
    for (i32 i = 0; i < m_iActionCount; ++i) {
      pActions[i].mp_afValues[m_uiCurInputFrame] = KV_ZERO;
    }
  }
  for (SGameInputAction& action : m_aDebugCameraActions) {
    action.mp_afValues[m_uiCurInputFrame] = KV_ZERO;
  }
  return 1;
}

void ClInputManager::checkActionIndex(i32 iAction, i32 iActionCount) {
  KV_ASSERT_MSG(iAction >= 0 && iAction < iActionCount, "iAction >= 0 && iAction < m_iActionCount");
}

bool ClInputManager::isActionJustPressed(const SGameInputAction& action) {
  // The record must be one of a pad's actions or of the debug camera's. Addresses are compared as integers:
  // a record past an array's end is exactly what is being caught.
  const uintptr_t uiRecord = reinterpret_cast<uintptr_t>(&action);
  // A record below the array gives a wrapped difference, which becomes a negative offset. An
  // offset that is not a whole number of 12-byte records gives -1: a record 36 bytes in gives
  // index 3, and one 8 bytes in gives -1.
  const auto indexIn = [uiRecord](const SGameInputAction* pArray) {
    const intptr_t iOffset = static_cast<intptr_t>(uiRecord - reinterpret_cast<uintptr_t>(pArray));
    return iOffset % static_cast<intptr_t>(sizeof(SGameInputAction)) == 0
               ? static_cast<i32>(iOffset / static_cast<intptr_t>(sizeof(SGameInputAction)))
               : -1;
  };
  const i32 iDebugCamera = indexIn(m_aDebugCameraActions);
  if (iDebugCamera < 0 || iDebugCamera >= gc_iNUM_DEBUG_CAMERA_ACTIONS) {
    // Pad arrays are checked against their own count; the nearest one at or below the record names it.
    i32 iAction = -1;
    for (const SGameInputAction* pActions : m_apGameSpecificInputs) {
      const i32 iIndex = pActions != nullptr ? indexIn(pActions) : -1;
      // The smallest non-negative index belongs to the array nearest at or below the record. When
      // no array holds the record, -1 reaches the check and asserts.
      if (iIndex >= 0 && (iAction < 0 || iIndex < iAction)) {
        iAction = iIndex;
      }
    }
    checkActionIndex(iAction, m_iActionCount);
  }
  // While the blocked count is not 0, nothing reads as just pressed, whatever the values are.
  if (ClGameStateMgr::isInputBlocked()) {
    return false;
  }
  return isPressed(action.mp_afValues[m_uiCurInputFrame]) && !isPressed(action.mp_afValues[1 - m_uiCurInputFrame]);
}

bool ClInputManager::isActionJustPressedAnyPad(i32 iAction) {
  // Pads are walked as hardware arrays 0 to 3 directly, not through the pad map, and each call
  // checks the record again.
  checkActionIndex(iAction, m_iActionCount);
  for (u32 uiPad = 0; uiPad < cuiMAX_GAME_PADS; ++uiPad) {
    if (isActionJustPressed(m_apGameSpecificInputs[uiPad][iAction])) {
      return true;
    }
  }
  return false;
}

void ClInputManager::mapLogicalPad(u32 uiLogical, u32 uiHW) {
  KV_ASSERT(uiHW < cuiMAX_GAME_PADS);
  KV_ASSERT(uiLogical < cuiMAX_GAME_PADS);
  m_auiPadMap[uiLogical] = static_cast<u8>(uiHW);
}

void ClInputManager::resetLogicalPadMap() {
  for (u32 i = 0; i < cuiMAX_GAME_PADS; ++i) {
    mapLogicalPad(i, i);
  }
}

SGameInputAction* ClInputManager::getActions(u32 uiLogicalPad) {
  KV_ASSERT(uiLogicalPad < cuiMAX_GAME_PADS);
  // A logical pad reaches its hardware array through the pad map.
  return m_apGameSpecificInputs[m_auiPadMap[uiLogicalPad]];
}

SInputPadState& ClInputManager::getPadState(u32 uiLogicalPad) {
  KV_ASSERT(uiLogicalPad < cuiMAX_GAME_PADS);
  return ClInputHWtoKv::mp_aPadStates[m_auiPadMap[uiLogicalPad]];
}
