/*
 * Defines the pointer tracker's static state and keeps each registered detector in its pool and in
 * every grid square its rectangle touches. Each tick flips between the two hit buffers and moves
 * the pointer from pad record 0. It then fills the current buffer with the detectors of the
 * pointer's square whose rectangle holds the pointer, and compares that buffer with the other one
 * to build the entered and left lists. Unregistering removes a detector from the grid and all four
 * lists, so no list keeps a pointer to a freed record. Handles come from the pool indices that
 * reset stamps, so reset runs before any registration.
 */
#include "Corvane/UI/ClPointerTracker.h"

#include <algorithm>
#include <cstring>

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Development/ClMonkeyMgr.h"
#include "Corvane/Graphics/ClGraphics.h"
#include "Corvane/Input/ClInputHWtoKv.h"
#include "Corvane/Input/ClInputManager.h"
#include "Corvane/System/KvDebug.h"
#include "Corvane/UI/Cl2d.h"
#include "Corvane/UI/ClUI.h"

// Zero-initialised, so every slot starts null, which the grid code reads as free.
SPointerGridSquare ClPointerTracker::m_aGrid[MD_GRID_SIZE][MD_GRID_SIZE] = {};
SPointerHit ClPointerTracker::m_aaHits[2][MAX_DETECTORS] = {};
u32 ClPointerTracker::m_uiNumDetectorsWithFocus[2] = {};
i32 ClPointerTracker::m_iDetectionCurBuffer = 0;
SPointerHit ClPointerTracker::m_aEntered[MAX_DETECTORS] = {};
u32 ClPointerTracker::m_uiNumEntered = 0;
SPointerHit ClPointerTracker::m_aLeft[MAX_DETECTORS] = {};
u32 ClPointerTracker::m_uiNumLeft = 0;
f32 ClPointerTracker::m_afPosition[2] = {};
f32 ClPointerTracker::m_afSavedPosition[2] = {};
f32 ClPointerTracker::m_afPrevRawPosition[2] = {};
u32 ClPointerTracker::m_abAxisLocked[2] = {};
f32 ClPointerTracker::m_afLockedMovement[2] = {};
u32 ClPointerTracker::m_bHideRequest = 0;
u32 ClPointerTracker::m_bButtonDown = 0;
u32 ClPointerTracker::m_bClicked = 0;
u32 ClPointerTracker::m_bPointerShown = 0;
char ClPointerTracker::m_acPointerImage[gc_iPOINTER_IMAGE_NAME_LEN] = {};
u32 ClPointerTracker::m_uiPointerColor = 0;

namespace {

// Linear search; tick calls it once per entry, but a tick's hits come from one square, so each
// list holds at most 36 entries.
bool listHolds(const SPointerHit* pList, u32 uiCount, const SPointerDetector* pDetector) {
  for (u32 i = 0; i < uiCount; ++i) {
    if (pList[i].mp_pDetector == pDetector) {
      return true;
    }
  }
  return false;
}

// Removes the detector from a list; later entries move up.
void removeFromList(SPointerHit* pList, u32* puiCount, const SPointerDetector* pDetector) {
  // Stable compaction that drops every entry for the detector: removing A from [A,B,A,C] leaves
  // [B,C] with a count of 2.
  u32 uiKept = 0;
  for (u32 i = 0; i < *puiCount; ++i) {
    if (pList[i].mp_pDetector != pDetector) {
      pList[uiKept++] = pList[i];
    }
  }
  *puiCount = uiKept;
}

// The registered detectors, in the pool's order, as the random-input tester aims its pointer at them.
class CTrackedDetectors : public ClMonkeyPointerDetectors {
 public:
  // Indices follow the pool's get order, the same order detectorOfHandle and unregisterDetectorsOf
  // walk.
  i32 getDetectorCount() override { return ClPointerTracker::m_detectorPool.getCount(); }
  void getDetectorRect(i32 iDetector, f32* pLeft, f32* pTop, f32* pRight, f32* pBottom) override {
    const SPointerDetector* pDetector = ClPointerTracker::m_detectorPool.get(iDetector);
    *pLeft = pDetector->mp_fMinX;
    *pTop = pDetector->mp_fMinY;
    *pRight = pDetector->mp_fMaxX;
    *pBottom = pDetector->mp_fMaxY;
  }
};
// Handed to ClMonkeyMgr on each reset and lives for the whole program.
CTrackedDetectors g_trackedDetectors;

}  // namespace

// Examples: 0.5 gives 8, 1.0 gives 16 clamped to 15, a negative value gives 0, and the hidden
// position 1000 gives 15.
i32 ClPointerTracker::gridColumn(f32 fX) {
  return static_cast<i32>(std::clamp(fX * static_cast<f32>(MD_GRID_SIZE), 0.0f, static_cast<f32>(MD_GRID_SIZE - 1)));
}

void ClPointerTracker::reset() {
  m_uiNumDetectorsWithFocus[0] = 0;
  m_uiNumDetectorsWithFocus[1] = 0;
  m_iDetectionCurBuffer = 0;
  m_uiNumEntered = 0;
  m_uiNumLeft = 0;
  m_acPointerImage[0] = '\0';
  m_bPointerShown = 0;
  for (i32 i = 0; i < 2; ++i) {
    m_afPosition[i] = KV_ZERO;
    m_afSavedPosition[i] = KV_ZERO;
    m_afPrevRawPosition[i] = KV_ZERO;
    m_abAxisLocked[i] = 0;
    m_afLockedMovement[i] = KV_ZERO;
  }
  m_bHideRequest = 0;
  m_bButtonDown = 0;
  m_bClicked = 0;
  // Empties the pool and the grid first, so the loop below can take every record in storage order.
  freeAllDetectors();
  ClMonkeyMgr::setPointerDetectors(&g_trackedDetectors);
  // Each record learns its storage place once: the pool hands frames out in storage order after a reset.
  for (i32 i = 0; i < MAX_DETECTORS; ++i) {
    m_detectorPool.alloc()->mp_iPoolIndex = i;
  }
  // registerDetector writes every field but mp_iPoolIndex, so the index stamped above is the one
  // handleOf later reads.
  m_detectorPool.initialize();
}

i32 ClPointerTracker::handleOf(const SPointerDetector* pDetector) {
  KV_ASSERT(pDetector);
  // The +1 keeps 0 free to mean no detector: pool index 5 gives handle 6.
  return pDetector->mp_iPoolIndex + 1;
}

SPointerDetector* ClPointerTracker::detectorOfHandle(i32 iHandle) {
  // A handle of 0 or less skips the loop and gives null. Handle 6 is found only while the record
  // at index 5 is live.
  for (i32 i = 0; iHandle > 0 && i < m_detectorPool.getCount(); ++i) {
    if (m_detectorPool.get(i)->mp_iPoolIndex == iHandle - 1) {
      return m_detectorPool.get(i);
    }
  }
  return nullptr;
}

// Compares addresses against live records only, so a freed record reads as unregistered.
bool ClPointerTracker::isRegistered(const SPointerDetector* pDetector) {
  for (i32 i = 0; i < m_detectorPool.getCount(); ++i) {
    if (m_detectorPool.get(i) == pDetector) {
      return true;
    }
  }
  return false;
}

namespace {

// Calls fn with every grid square a detector's rectangle touches, from the square of its top-left corner to that of
// its bottom-right corner, both included.
template <typename FSquare>
void forEachSquareOf(const SPointerDetector* pDetector, FSquare fn) {
  const i32 iMinX = ClPointerTracker::gridColumn(pDetector->mp_fMinX);
  const i32 iMinY = ClPointerTracker::gridColumn(pDetector->mp_fMinY);
  const i32 iMaxX = ClPointerTracker::gridColumn(pDetector->mp_fMaxX);
  const i32 iMaxY = ClPointerTracker::gridColumn(pDetector->mp_fMaxY);
  // Example: x from 0.1 to 0.3 spans columns 1 (1.6) to 4 (4.8), four columns; with the same y
  // range, the detector enters 16 squares.
  for (i32 x = iMinX; x <= iMaxX; ++x) {
    for (i32 y = iMinY; y <= iMaxY; ++y) {
      fn(ClPointerTracker::m_aGrid[x][y]);
    }
  }
}

}  // namespace

void ClPointerTracker::addToGrid(SPointerDetector* pDetector) {
  forEachSquareOf(pDetector, [pDetector](SPointerGridSquare& square) {
    // Takes the first null slot, so a square's slots fill in registration order.
    SPointerDetector** ppFree = std::find(square.mp_apSlots, square.mp_apSlots + MD_GRID_DEPTH, nullptr);
    KV_ASSERT_MSG(ppFree != square.mp_apSlots + MD_GRID_DEPTH,
                  "ClPointerTracker::addToGrid() -> Too many pointer detectors allocated in a grid square. "
                  "Increase grid depth?");
    *ppFree = pDetector;
  });
}

void ClPointerTracker::removeFromGrid(SPointerDetector* pDetector) {
  forEachSquareOf(pDetector, [pDetector](SPointerGridSquare& square) {
    // The squares are recomputed from the stored rectangle, which must still match the one
    // addToGrid used.
    SPointerDetector** ppSlot = std::find(square.mp_apSlots, square.mp_apSlots + MD_GRID_DEPTH, pDetector);
    KV_ASSERT_MSG(ppSlot != square.mp_apSlots + MD_GRID_DEPTH,
                  "ClPointerTracker::removeFromGrid() -> Pointer detector not found for deletion in a grid square!");
    *ppSlot = nullptr;
  });
}

SPointerDetector* ClPointerTracker::registerDetector(void* pOwner, const f32 afMin[2], const f32 afMax[2],
                                                     u32 uiKind) {
  // A full pool gives null, which the assertion below reports.
  SPointerDetector* pNew = m_detectorPool.isFull() ? nullptr : m_detectorPool.alloc();
  KV_ASSERT(pNew);
  pNew->mp_uiKind = uiKind;
  // Pad 4 (any pad) is one of the two values tick accepts.
  pNew->mp_uiPad = gc_uiANY_PAD;
  pNew->mp_pOwner = pOwner;
  pNew->mp_fMinX = afMin[0];
  pNew->mp_fMinY = afMin[1];
  pNew->mp_fMaxX = afMax[0];
  pNew->mp_fMaxY = afMax[1];
  if (afMax[0] < afMin[0] || afMax[1] < afMin[1]) {
    m_detectorPool.free(pNew);
    KV_ASSERT_MSG(false, "Invalid rectangle for pointer registration!");
  }
  addToGrid(pNew);
  return pNew;
}

void ClPointerTracker::updateDetector(SPointerDetector* pDetector, const f32 afMin[2], const f32 afMax[2]) {
  KV_ASSERT(pDetector);
  KV_ASSERT_MSG(isRegistered(pDetector), "m_detectorPool.objectExists(pDetector)");
  // The old squares are found only from the old bounds, so removal must come before the new
  // rectangle is written.
  removeFromGrid(pDetector);
  pDetector->mp_fMinX = afMin[0];
  pDetector->mp_fMinY = afMin[1];
  pDetector->mp_fMaxX = afMax[0];
  pDetector->mp_fMaxY = afMax[1];
  addToGrid(pDetector);
}

void ClPointerTracker::unregisterDetector(SPointerDetector* pDetector) {
  KV_ASSERT(pDetector);
  // A second unregister of the same pointer returns here without touching the pool.
  if (!isRegistered(pDetector)) {
    return;
  }
  removeFromGrid(pDetector);
  // Both hit buffers are cleaned, so the next tick cannot report the freed detector as left.
  removeFromList(m_aaHits[0], &m_uiNumDetectorsWithFocus[0], pDetector);
  removeFromList(m_aaHits[1], &m_uiNumDetectorsWithFocus[1], pDetector);
  removeFromList(m_aEntered, &m_uiNumEntered, pDetector);
  removeFromList(m_aLeft, &m_uiNumLeft, pDetector);
  m_detectorPool.free(pDetector);
}

void ClPointerTracker::unregisterDetectorsOf(const void* pOwner) {
  // Walks from the last index down, the same order freeAllDetectors frees in.
  for (i32 i = m_detectorPool.getCount() - 1; i >= 0; --i) {
    SPointerDetector* pDetector = m_detectorPool.get(i);
    if (pDetector->mp_pOwner == pOwner) {
      unregisterDetector(pDetector);
    }
  }
}

void ClPointerTracker::freeAllDetectors() {
  while (m_detectorPool.getCount() > 0) {
    m_detectorPool.free(m_detectorPool.get(m_detectorPool.getCount() - 1));
  }
  // Clears the grid in one pass rather than per detector; all zero bytes means every slot is null.
  std::memset(m_aGrid, 0, sizeof(m_aGrid));
  m_uiNumDetectorsWithFocus[0] = 0;
  m_uiNumDetectorsWithFocus[1] = 0;
  m_uiNumEntered = 0;
  m_uiNumLeft = 0;
}

void ClPointerTracker::updatePosition() {
  // A pointer hidden at the last tick comes back at the position saved when it was hidden.
  if (m_afPosition[0] == gc_fPOINTER_HIDDEN) {
    m_afPosition[0] = m_afSavedPosition[0];
    m_afPosition[1] = m_afSavedPosition[1];
  }
  const f32* pInputs = ClInputHWtoKv::mp_aPadStates[0].mp_afInputs;
  // The position builds up from movement deltas: raw x going from 0.40 to 0.45 adds 0.05. The
  // previous raw value is updated even on a locked axis, so unlocking causes no jump.
  if (pInputs[E_PAD_INPUT_POINTER_PRESENT] != KV_ZERO) {
    const f32 afRaw[2] = {pInputs[E_PAD_INPUT_POINTER_X], pInputs[E_PAD_INPUT_POINTER_Y]};
    for (i32 i = 0; i < 2; ++i) {
      const f32 fMovement = afRaw[i] - m_afPrevRawPosition[i];
      m_afPrevRawPosition[i] = afRaw[i];
      // A locked axis keeps only this tick's movement, for its reader, and does not move the
      // pointer.
      if (m_abAxisLocked[i]) {
        m_afLockedMovement[i] = fMovement;
      } else {
        m_afPosition[i] += fMovement;
      }
    }
  }
  // Hiding is a one-shot request: the position is saved and moved to 1000, inside no rectangle,
  // and the request is cleared below.
  if (m_bHideRequest) {
    m_afSavedPosition[0] = m_afPosition[0];
    m_afSavedPosition[1] = m_afPosition[1];
    m_afPosition[0] = gc_fPOINTER_HIDDEN;
    m_afPosition[1] = gc_fPOINTER_HIDDEN;
  }
  m_bHideRequest = 0;
}

void ClPointerTracker::tick() {
  const i32 iPrevious = m_iDetectionCurBuffer;
  // Flips 0 and 1; the last tick's hits stay intact in the other buffer, which becomes the
  // previous list.
  m_iDetectionCurBuffer = 1 - m_iDetectionCurBuffer;
  m_uiNumDetectorsWithFocus[m_iDetectionCurBuffer] = 0;
  updatePosition();
  const f32 fButton = ClInputHWtoKv::mp_aPadStates[0].mp_afInputs[E_PAD_INPUT_MOUSE_LEFT];
  const u32 bDown = fButton > gc_fACTION_PRESSED_THRESHOLD ? 1u : 0u;
  // An edge, not a level: m_bClicked is 1 only on the tick the button goes from up to down.
  m_bClicked = bDown != 0 && m_bButtonDown == 0 ? 1u : 0u;
  m_bButtonDown = bDown;

  const f32 fX = m_afPosition[0];
  const f32 fY = m_afPosition[1];
  // A hidden pointer clamps into square 15, and the rectangle test below then rejects it.
  const i32 iPadGridX = gridColumn(fX);
  const i32 iPadGridY = gridColumn(fY);
  KV_ASSERT(iPadGridX >= 0 && iPadGridX < MD_GRID_SIZE);
  KV_ASSERT(iPadGridY >= 0 && iPadGridY < MD_GRID_SIZE);
  SPointerHit* pCurrent = m_aaHits[m_iDetectionCurBuffer];
  u32& uiNumCurrent = m_uiNumDetectorsWithFocus[m_iDetectionCurBuffer];
  for (SPointerDetector* pDetector : m_aGrid[iPadGridX][iPadGridY].mp_apSlots) {
    // Only detectors for pad 0 or pad 4 (any pad) are considered.
    if (pDetector == nullptr || (pDetector->mp_uiPad != 0 && pDetector->mp_uiPad != gc_uiANY_PAD)) {
      continue;
    }
    if (pDetector->mp_fMinX <= fX && fX <= pDetector->mp_fMaxX && pDetector->mp_fMinY <= fY &&
        fY <= pDetector->mp_fMaxY) {
      KV_ASSERT(m_uiNumDetectorsWithFocus[m_iDetectionCurBuffer] < MAX_DETECTORS);
      // addToGrid puts a detector into a square once, so the current list has no duplicates and at
      // most 36 entries.
      pCurrent[uiNumCurrent++] = {pDetector, 0};
    }
  }

  const SPointerHit* pPrevious = m_aaHits[iPrevious];
  const u32 uiNumPrevious = m_uiNumDetectorsWithFocus[iPrevious];
  m_uiNumEntered = 0;
  // Example: previous {A,B} and current {B,C} give entered {C} and left {A}.
  for (u32 i = 0; i < uiNumCurrent; ++i) {
    if (!listHolds(pPrevious, uiNumPrevious, pCurrent[i].mp_pDetector)) {
      m_aEntered[m_uiNumEntered++] = pCurrent[i];
    }
  }
  m_uiNumLeft = 0;
  for (u32 i = 0; i < uiNumPrevious; ++i) {
    if (!listHolds(pCurrent, uiNumCurrent, pPrevious[i].mp_pDetector)) {
      m_aLeft[m_uiNumLeft++] = pPrevious[i];
    }
  }
}

// The next tick takes this emptied buffer as its previous list, so everything under the pointer is
// then reported as entered.
void ClPointerTracker::clearCurrentHits() { m_uiNumDetectorsWithFocus[m_iDetectionCurBuffer] = 0; }

void ClPointerTracker::setDefaultPointer(u32 uiColor) {
  // Copies at most 63 characters and terminates explicitly, because strncpy adds no terminator
  // when it truncates.
  std::strncpy(m_acPointerImage, "PointerDefault", sizeof(m_acPointerImage) - 1);
  m_acPointerImage[sizeof(m_acPointerImage) - 1] = '\0';
  m_uiPointerColor = uiColor;
}

void ClPointerTracker::render() {
  // Nothing is queued while the pointer is hidden, has no image or 2D is not initialised.
  if (!m_bPointerShown || m_acPointerImage[0] == '\0' || !Cl2d::isInitialised()) {
    return;
  }
  // The hot spots' fractions are of the display's size, in the 2D picture's pixels; the pointer's layer is drawn
  // over the display, so the image goes where that picture position shows.
  const Cl2dCanvas* pCanvas = Cl2d::getFullCanvas();
  // Fractions times the screen size give picture pixels: 0.5 on a 1280-wide screen is 640. The
  // result is then made local to the full canvas by subtracting its origin and dividing by its
  // scale.
  const kv_vector2 vShown = ClGraphics::displayFrom2DPicture(
      {m_afPosition[0] * ClGraphics::mp_fScreenWidth, m_afPosition[1] * ClGraphics::mp_fScreenHeight});
  const f32 fX = (vShown.x - pCanvas->mp_fLeft) / pCanvas->mp_fScale;
  const f32 fY = (vShown.y - pCanvas->mp_fTop) / pCanvas->mp_fScale;
  // The static hashes are computed once, at the first render that gets this far.
  static const u32 s_uiShader = KvStrHash("system_blend_premult");
  static const u32 s_uiCanvas = KvStrHash("FULL");
  ClUI::renderUITexture(m_acPointerImage, s_uiShader, m_uiPointerColor, s_uiCanvas, gc_uiPOINTER_LAYER, fX, fY,
                        gc_ui2D_ALIGN_TOP_LEFT, gc_ui2D_ALIGN_CENTRE, 1.0f);
}
