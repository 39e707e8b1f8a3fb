/*
 * Builds, clones, destroys, ticks and renders widget trees, moves switched children through their
 * transitions, and dispatches events to procedures. A widget's children are all in mp_AllChildren
 * and also in one of two lists. Switched children move through in, active, out and inactive
 * states, and at most one is meant to be active. Drawn children are always ticked and rendered. An
 * event is a property whose event-callback value names a single procedure, a list of calls, or
 * both, and runEventCallback runs them. Destroyed clones go to a kept list while any CFreeHold is
 * alive and are freed when the last one ends, so walks and dispatches still under way can read
 * them.
 */
#include "Corvane/UI/ClWidget.h"

#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <new>

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/ADT/KvSystem.h"
#include "Corvane/Input/ClInputReader.h"
#include "Corvane/Math/KvMath.h"
#include "Corvane/Memory/KvAlloc.h"
#include "Corvane/System/ClClock.h"
#include "Corvane/System/KvDebug.h"
#include "Corvane/UI/Cl2d.h"
#include "Corvane/UI/ClPointerTracker.h"
#include "Corvane/UI/ClUI.h"
#include "Corvane/UI/KvTextLayoutCache.h"
#include "Corvane/UI/KvUIPropertyNames.h"

namespace {

// Hashed once, at static initialisation; property lookups key on these hashes.
const u32 gc_uiON_DESTROY = KvStrHash("onDestroy");
const u32 gc_uiON_LOAD = KvStrHash("onLoad");
const u32 gc_uiON_TICK = KvStrHash("onTick");
const u32 gc_uiON_RENDER = KvStrHash("onRender");
const u32 gc_uiON_BECOME_INVISIBLE = KvStrHash("onBecomeInvisible");
const u32 gc_uiON_TRANSITION_OUT_IS_DONE = KvStrHash("onTransitionOutIsDone");
// A bool put on a switched child that came in without focus before its transition finished; the
// tick's handover after an out transition reads it, clears it and skips that one setFocus.
const u32 gc_uiDO_NOT_AUTOMATICALLY_FOCUS = KvStrHash("doNotAutomaticallyFocus");

// The clone names handed out so far ("Clone#0", "Clone#1", ...).
i32 g_iCloneCounter = 0;

// Pairs with clone's placement new on KvAlignedAlloc: it runs the destructor in place and then
// frees the block, so it only suits widgets made that way.
void freeWidget(ClWidget* pWidget) {
  pWidget->~ClWidget();
  KvAlignedFree(pWidget);
}

// The CFreeHolds alive, and the destroyed clones they keep.
i32 g_iFreeHolds = 0;
// Destroyed widgets waiting for the last CFreeHold to end.
ClVarArray<ClWidget*, 8> g_KeptWidgets;

// Frees at once when no hold is alive, else defers to ~CFreeHold.
void freeWhenUnheld(ClWidget* pWidget) {
  if (g_iFreeHolds > 0) {
    g_KeptWidgets.append(pWidget);
  } else {
    freeWidget(pWidget);
  }
}

}  // namespace

// Holds nest (update takes one, and each runEventCallback takes another), so only the outermost
// hold's end frees anything.
ClWidget::CFreeHold::CFreeHold() { ++g_iFreeHolds; }

ClWidget::CFreeHold::~CFreeHold() {
  // Inner holds return here; only the last one frees the kept widgets and releases the array.
  if (--g_iFreeHolds > 0) {
    return;
  }
  for (u32 i = 0; i < g_KeptWidgets.getSize(); ++i) {
    freeWidget(g_KeptWidgets[i]);
  }
  g_KeptWidgets.terminate();
}

// The widget is unusable until initialiseFromRawData or reset sets mp_bInitialized. Input masks
// start with every bit set, so every mask test in the pad events passes.
ClWidget::ClWidget()
    : mp_bInitialized(0),
      mp_pRawData(nullptr),
      mp_uiInstanceNameHash(0),
      mp_pParent(nullptr),
      mp_pWidgetGrid(nullptr),
      mp_iGridX(-1),
      mp_iGridY(-1),
      mp_bTransitioningOut(0),
      mp_uiInputMask(0xFFFFFFFFu),
      mp_uiSavedInputMask(0xFFFFFFFFu),
      mp_bVisible(0),
      mp_bTransitionDone(0),
      mpr_pDefaultPropertyContainers(nullptr),
      mpr_iNumDefaultPropertyContainers(0),
      mp_uiForwardSourceHash(0),
      mp_uiCurrentEventHash(0),
      mp_uiSwitchTargetIndex(0),
      mp_uiPropertyVersion(1),
      mp_frameCache(),
      mp_pTextLayoutCache(nullptr) {}

ClWidget::~ClWidget() {
  // Runs for every widget freed through freeWidget, whether or not destroy already ran.
  ClUI::noteGridOwner(this, false);  // also when its grid was dropped without this note
  // The arrays assert a leak themselves; the table and containers are let go quietly.
  if (mp_Properties.isAllocated()) {
    mp_Properties.terminate();
  }
  KvAlignedFree(mpr_pDefaultPropertyContainers);
  KvFreeTextLayoutCache(mp_pTextLayoutCache);
}

// Builds the property table from the raw data. Defaults live in one aligned, zeroed block, and
// each container's mp_pData points into the raw value bytes rather than holding its own copy.
void ClWidget::initialiseFromRawData() {
  KV_ASSERT(mp_pRawData);
  mp_pWidgetGrid = nullptr;
  mp_iGridX = -1;
  mp_iGridY = -1;

  const i32 iNumProperties = mp_pRawData->mp_iNumProperties;
  if (iNumProperties <= 0) {
    mp_Properties.initialize(8);
    mpr_pDefaultPropertyContainers = nullptr;
    mpr_iNumDefaultPropertyContainers = 0;
  } else {
    // The table gets the smallest power of two from 8 up that holds every property: 20 properties
    // give 8, then 16, then 32 slots.
    i32 iSlots = 8;
    while (iSlots < iNumProperties) {
      iSlots *= 2;
    }
    mp_Properties.initialize(iSlots);
    mpr_pDefaultPropertyContainers = static_cast<WidgetProperty*>(
        KvAlignedAlloc(sizeof(WidgetProperty) * static_cast<size_t>(iNumProperties), 16));
    KV_ASSERT(mpr_pDefaultPropertyContainers);
    std::memset(mpr_pDefaultPropertyContainers, 0, sizeof(WidgetProperty) * static_cast<size_t>(iNumProperties));
    mpr_iNumDefaultPropertyContainers = iNumProperties;
    for (i32 i = 0; i < iNumProperties; ++i) {
      SRawWidgetProperty* pRaw = mp_pRawData->mp_ppProperties[i];
      WidgetProperty* pContainer = &mpr_pDefaultPropertyContainers[i];
      const u32 uiType = pRaw->mp_uiType;
      // Unicode strings and unknown types stop the program here, before a container with an
      // unreadable type can be made.
      if (uiType == E_BASE_TYPE_UNICODE_STRING || uiType >= NUM_E_BASE_TYPE) {
        KV_FATALF("Unknown Widget base type [%d]", static_cast<i32>(uiType));
      }
      pContainer->mp_eType = static_cast<i32>(uiType);
      pContainer->mp_pData = pRaw->mp_aucValue;
      // A name that appears twice would leave only one entry reachable, so it is asserted against.
      KV_ASSERTF(mp_Properties.find(pRaw->mp_uiNameHash) == 0,
                 "Duplicate property defined in widget [%s]: this can be caused by duplicate properties in the base "
                 "class in the CHI/CHF.",
                 getName());
      mp_Properties.insertPtr(pRaw->mp_uiNameHash, pContainer);
    }
  }
  // Whatever the widget was before, it comes out settled, invisible, switching to index 0 and
  // taking every input.
  mp_uiSwitchTargetIndex = 0;
  mp_bTransitionDone = 1;
  mp_bVisible = 0;
  mp_uiInputMask = 0xFFFFFFFFu;
  mp_uiSavedInputMask = 0xFFFFFFFFu;
  invalidateFrameCache();
  mp_bInitialized = 1;
}

// Prepares a widget that has no raw data, such as a new clone: an empty 8-slot table with no
// default containers. Visibility and transition flags on the object are left alone, which clone
// then copies from its source.
void ClWidget::reset() {
  mp_pRawData = nullptr;
  mp_pWidgetGrid = nullptr;
  mp_Properties.initialize(8);
  mpr_pDefaultPropertyContainers = nullptr;
  mpr_iNumDefaultPropertyContainers = 0;
  mp_uiSwitchTargetIndex = 0;
  mp_iGridX = -1;
  mp_iGridY = -1;
  mp_uiInputMask = 0xFFFFFFFFu;
  mp_uiSavedInputMask = 0xFFFFFFFFu;
  invalidateFrameCache();
  // These three bools are set only after the table is initialised, because the setters write into
  // it.
  setBool(KvStrHash("transitionInDone"), 0);
  setBool(KvStrHash("transitionOutDone"), 0);
  setBool(KvStrHash("isVisible"), 0);
  mp_bInitialized = 1;
}

// Each runtime property owns its container and, except for event callbacks, its data.
void ClWidget::freeRuntimeProperties() {
  for (u32 i = 0; i < mp_RuntimeProperties.getSize(); ++i) {
    WidgetProperty* pProp = mp_RuntimeProperties[i];
    // An event-callback value is borrowed (from the data or from the widget it was cloned from).
    if (pProp->mp_eType != E_BASE_TYPE_EVENTCALLBACK) {
      KvAlignedFree(pProp->mp_pData);
    }
    KvAlignedFree(pProp);
  }
  mp_RuntimeProperties.terminate();
}

// onDestroy runs first, while properties and children lists are still intact for its procedures.
// Clearing mp_bInitialized at the end is what stops runEventCallback's call list after a procedure
// destroys its own widget. The memory itself is released later, by freeWidget.
void ClWidget::destroy() {
  callEvent(gc_uiON_DESTROY);
  // Only a widget that had a grid is unnoted here; the destructor notes again regardless.
  if (mp_pWidgetGrid != nullptr) {
    ClUI::noteGridOwner(this, false);
  }
  KvAlignedFree(mp_pWidgetGrid);
  mp_pWidgetGrid = nullptr;
  KvAlignedFree(mpr_pDefaultPropertyContainers);
  mpr_pDefaultPropertyContainers = nullptr;
  mpr_iNumDefaultPropertyContainers = 0;
  freeRuntimeProperties();
  if (mp_Properties.isAllocated()) {
    mp_Properties.terminate();
  }
  mp_AllChildren.terminate();
  mp_SwitchedChildren.terminate();
  mp_DrawnChildren.terminate();
  KvFreeTextLayoutCache(mp_pTextLayoutCache);
  mp_pTextLayoutCache = nullptr;
  invalidateFrameCache();
  mp_bInitialized = 0;
}

// Children load first, depth first, so a widget's onLoad runs after its whole subtree has loaded.
void ClWidget::load() {
  for (u32 i = 0; i < mp_AllChildren.getSize(); ++i) {
    mp_AllChildren[i]->load();
  }
  callEvent(gc_uiON_LOAD);
}

// Starts the target's in transition. It stamps the current input moment as the moment the child
// came in, so presses read before it can be told apart, and fires onTransitionIn. A target whose
// transition is already done goes straight to active, and the pending target index returns to 0.
void ClWidget::startTargetTransitionIn(u32 uiTargetIndex, bool bFocus) {
  ClWidget* pTarget = mp_SwitchedChildren[uiTargetIndex].mp_pChild;
  mp_SwitchedChildren[uiTargetIndex].mp_uiState = E_SWITCH_STATE_IN;
  mp_SwitchedChildren[uiTargetIndex].mp_bWentOut = 0;
  mp_SwitchedChildren[uiTargetIndex].mp_uiCameInMoment = ClInputManager::m_uiInputMoment;
  pTarget->callEvent(gc_ON_TRANSITION_IN.mp_uiHash);
  if (bFocus) {
    ClUI::setFocus(pTarget, gc_uiANY_PAD);
  } else if (!pTarget->mp_bTransitionDone) {
    pTarget->setBool(gc_uiDO_NOT_AUTOMATICALLY_FOCUS, 1);
  }
  if (pTarget->mp_bTransitionDone) {
    mp_SwitchedChildren[uiTargetIndex].mp_uiState = E_SWITCH_STATE_ACTIVE;
    mp_uiSwitchTargetIndex = 0;
  }
}

// Animators advance by the system clock's frame time, not the gameplay clock's. Then switched
// children tick and their states advance, then drawn children tick, and the widget's own onTick
// runs last, after its whole subtree.
void ClWidget::tick() {
  KV_ASSERT(mp_bInitialized);
  const f32 fDT = ClClock::m_aClockFrames[gc_uiCLOCK_SYSTEM].m_fFrameTime;
  for (ClAnimator<kv_vector2>& animator : mp_aVectorAnimators) {
    if (animator.mp_iPlayKind != gc_iANIM_PLAY_OFF && animator.mp_bRunning == 1) {
      animator.update(fDT);
    }
  }
  for (ClAnimator<ClColor>& animator : mp_aColorAnimators) {
    if (animator.mp_params.mp_iKind != gc_iANIM_PLAY_OFF && animator.mp_bActive == 1) {
      animator.update(fDT);
    }
  }

  // The state is read afresh at each index. A target brought in at a later index is ticked in this
  // same loop as coming in; one at an earlier index waits for the next tick.
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    ClWidget* pChild = mp_SwitchedChildren[i].mp_pChild;
    const u32 uiState = mp_SwitchedChildren[i].mp_uiState;
    if (uiState == E_SWITCH_STATE_INACTIVE) {
      continue;
    }
    pChild->tick();
    // The child's procedures may have destroyed this widget, or the child: its entry is gone then.
    if (i >= mp_SwitchedChildren.getSize() || mp_SwitchedChildren[i].mp_pChild != pChild) {
      continue;
    }
    switch (uiState) {
      // An in transition becomes active once the child reports it done.
      case E_SWITCH_STATE_IN:
        if (pChild->mp_bTransitionDone) {
          mp_SwitchedChildren[i].mp_uiState = E_SWITCH_STATE_ACTIVE;
          mp_uiSwitchTargetIndex = 0;
        }
        break;
      // Handover: when the outgoing child finishes, it goes inactive and the pending target starts
      // coming in. The steps match startTargetTransitionIn, except that focus depends on the
      // doNotAutomaticallyFocus mark. For example, with A active, switchTo(B) leaves A going out
      // and the target index on B; on the tick when A is done, A goes inactive, B goes in and B
      // gets focus.
      case E_SWITCH_STATE_OUT: {
        if (!pChild->mp_bTransitionDone) {
          break;
        }
        pChild->callEvent(gc_uiON_TRANSITION_OUT_IS_DONE);
        mp_SwitchedChildren[i].mp_uiState = E_SWITCH_STATE_INACTIVE;
        const u32 uiTarget = mp_uiSwitchTargetIndex;
        ClWidget* pTarget = mp_SwitchedChildren[uiTarget].mp_pChild;
        mp_SwitchedChildren[uiTarget].mp_uiState = E_SWITCH_STATE_IN;
        mp_SwitchedChildren[uiTarget].mp_bWentOut = 0;
        mp_SwitchedChildren[uiTarget].mp_uiCameInMoment = ClInputManager::m_uiInputMoment;
        pTarget->callEvent(gc_ON_TRANSITION_IN.mp_uiHash);
        WidgetProperty* pNoFocus = pTarget->findProperty(gc_uiDO_NOT_AUTOMATICALLY_FOCUS);
        if (pNoFocus != nullptr && pNoFocus->mp_eType == E_BASE_TYPE_BOOL &&
            *static_cast<u32*>(pNoFocus->mp_pData) != 0) {
          pTarget->setBool(gc_uiDO_NOT_AUTOMATICALLY_FOCUS, 0);
        } else {
          ClUI::setFocus(pTarget, gc_uiANY_PAD);
        }
        if (pTarget->mp_bTransitionDone) {
          mp_SwitchedChildren[uiTarget].mp_uiState = E_SWITCH_STATE_ACTIVE;
          mp_uiSwitchTargetIndex = 0;
        }
        break;
      }
      default:
        break;
    }
  }
  // Drawn children tick whether or not they are visible.
  for (u32 i = 0; i < mp_DrawnChildren.getSize(); ++i) {
    mp_DrawnChildren[i]->tick();
  }
  callFrameEvent(E_WIDGET_FRAME_EVENT_TICK, gc_uiON_TICK);
}

// An invisible widget skips itself and its whole subtree. The widget's onRender may push a parent
// window and set a clip; the children render inside them, and the widget undoes them afterwards.
void ClWidget::render() {
  if (!mp_bVisible) {
    return;
  }
  const i32 iPrevStackSize = Cl2d::mp_parentWindowStack.getCount();
  // A clip rect of zero width counts as no clip.
  const bool bClipBefore = g_kvClipRect.mp_fX2 - g_kvClipRect.mp_fX1 != KV_ZERO;
  callFrameEvent(E_WIDGET_FRAME_EVENT_RENDER, gc_uiON_RENDER);
  const i32 iStackSize = Cl2d::mp_parentWindowStack.getCount();
  KV_ASSERT_MSG(iStackSize >= iPrevStackSize, "Cl2d::mp_parentWindowStack.size() >= iPrevStackSize");
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    if (mp_SwitchedChildren[i].mp_uiState != E_SWITCH_STATE_INACTIVE) {
      mp_SwitchedChildren[i].mp_pChild->render();
    }
  }
  for (u32 i = 0; i < mp_DrawnChildren.getSize(); ++i) {
    mp_DrawnChildren[i]->render();
  }
  // A parent window pushed by the widget's own onRender is popped after its children.
  if (iStackSize != iPrevStackSize) {
    Cl2d::popParentWindow(Cl2d::getParentWindow());
  }
  // A clip the widget set is cleared, but one that was already in force when it started is left as
  // it was.
  if (!bClipBefore && g_kvClipRect.mp_fX2 - g_kvClipRect.mp_fX1 != KV_ZERO) {
    g_kvClipRect = gc_kvEmptyRect;
  }
}

bool ClWidget::isSwitchedChildByID(u32 uiInstanceNameHash) const {
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    if (mp_SwitchedChildren[i].mp_pChild->mp_uiInstanceNameHash == uiInstanceNameHash) {
      return true;
    }
  }
  return false;
}

bool ClWidget::isSwitchedChild(const ClWidget* pWidget) const {
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    if (mp_SwitchedChildren[i].mp_pChild == pWidget) {
      return true;
    }
  }
  return false;
}

// Returns the first active entry; during a switch there may be none, only entries going in or out.
ClWidget* ClWidget::getActiveSwitchedChild() const {
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    if (mp_SwitchedChildren[i].mp_uiState == E_SWITCH_STATE_ACTIVE) {
      return mp_SwitchedChildren[i].mp_pChild;
    }
  }
  return nullptr;
}

// Counts entries coming in and going out as shown, as well as the active one.
bool ClWidget::showsSwitchedChildOtherThan(u32 uiInstanceNameHash) const {
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    if (mp_SwitchedChildren[i].mp_uiState != E_SWITCH_STATE_INACTIVE &&
        mp_SwitchedChildren[i].mp_pChild->mp_uiInstanceNameHash != uiInstanceNameHash) {
      return true;
    }
  }
  return false;
}

// Any nonzero value counts as 1, and the event fires only when visibility actually changes.
void ClWidget::setVisible(u32 bVisible) {
  const u32 bNew = bVisible != 0 ? 1u : 0u;
  if (bNew == mp_bVisible) {
    return;
  }
  mp_bVisible = bNew;
  callEvent(bNew ? gc_ON_BECOME_VISIBLE.mp_uiHash : gc_uiON_BECOME_INVISIBLE);
}

// Goes parent first, then down mp_AllChildren, firing an event on each widget whose visibility
// changes.
void ClWidget::setVisibleRecursively(u32 bVisible) {
  setVisible(bVisible);
  for (u32 i = 0; i < mp_AllChildren.getSize(); ++i) {
    mp_AllChildren[i]->setVisibleRecursively(bVisible);
  }
}

// Goes one level only: active switched children (not ones coming in or going out) and every drawn
// child.
void ClWidget::callEventOnChildren(const char* pEventName) {
  const u32 uiEventHash = KvStrHash(pEventName);
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    if (mp_SwitchedChildren[i].mp_uiState == E_SWITCH_STATE_ACTIVE) {
      mp_SwitchedChildren[i].mp_pChild->callEvent(uiEventHash);
    }
  }
  for (u32 i = 0; i < mp_DrawnChildren.getSize(); ++i) {
    mp_DrawnChildren[i]->callEvent(uiEventHash);
  }
}

// Switched children get onTransitionIn from the switch logic, so only drawn children are covered
// here.
void ClWidget::callTransitionInOnDrawnChildren() {
  for (u32 i = 0; i < mp_DrawnChildren.getSize(); ++i) {
    mp_DrawnChildren[i]->callEvent(gc_ON_TRANSITION_IN.mp_uiHash);
  }
}

// True when no switched child is going in or out. It asserts that at least one switched child
// exists.
bool ClWidget::areTransitionsCompleted() const {
  KV_ASSERT_MSG(mp_SwitchedChildren.getSize(), "mp_SwitchedChildren.getSize()");
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    const u32 uiState = mp_SwitchedChildren[i].mp_uiState;
    if (uiState == E_SWITCH_STATE_IN || uiState == E_SWITCH_STATE_OUT) {
      return false;
    }
  }
  return true;
}

// Checks active switched children and drawn children through their own transition flags. Children
// going in or out are not checked, and a widget with no children gives true.
bool ClWidget::areChildrenTransitionsDone() const {
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    if (mp_SwitchedChildren[i].mp_uiState == E_SWITCH_STATE_ACTIVE &&
        !mp_SwitchedChildren[i].mp_pChild->mp_bTransitionDone) {
      return false;
    }
  }
  for (u32 i = 0; i < mp_DrawnChildren.getSize(); ++i) {
    if (!mp_DrawnChildren[i]->mp_bTransitionDone) {
      return false;
    }
  }
  return true;
}

// Any half-done switch is first settled silently, with no events: entries going in become active
// and entries going out become inactive. The last active entry becomes the outgoing one. Switching
// to the child that is already active sends it out and then brings it back in. Both exits clear
// the pointer tracker's current hits, which widgetUnderPointer reads.
void ClWidget::switchToImpl(ClWidget* pTarget, bool bFocus) {
  KV_ASSERT_MSG(mp_SwitchedChildren.getSize(), "mp_SwitchedChildren.getSize()");
  bool bFoundTarget = false;
  i32 iOutgoing = -1;
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    SWidgetSwitchedChild& entry = mp_SwitchedChildren[i];
    if (entry.mp_uiState == E_SWITCH_STATE_IN) {
      entry.mp_uiState = E_SWITCH_STATE_ACTIVE;
    } else if (entry.mp_uiState == E_SWITCH_STATE_OUT) {
      entry.mp_uiState = E_SWITCH_STATE_INACTIVE;
    }
    if (entry.mp_pChild == pTarget) {
      mp_uiSwitchTargetIndex = i;
      bFoundTarget = true;
    }
    if (entry.mp_uiState == E_SWITCH_STATE_ACTIVE) {
      iOutgoing = static_cast<i32>(i);
    }
  }
  KV_ASSERT(bFoundTarget);
  const u32 uiTarget = mp_uiSwitchTargetIndex;
  if (iOutgoing >= 0) {
    ClWidget* pOutgoing = mp_SwitchedChildren[static_cast<u32>(iOutgoing)].mp_pChild;
    mp_SwitchedChildren[static_cast<u32>(iOutgoing)].mp_uiState = E_SWITCH_STATE_OUT;
    mp_SwitchedChildren[static_cast<u32>(iOutgoing)].mp_bWentOut = 1;
    pOutgoing->callEvent(gc_ON_TRANSITION_OUT.mp_uiHash);
    // An outgoing child still transitioning leaves the target pending in mp_uiSwitchTargetIndex,
    // and bFocus is not carried over; the tick's handover decides focus then.
    if (!pOutgoing->mp_bTransitionDone) {
      // The tick brings the target in once the outgoing child is done.
      ClPointerTracker::clearCurrentHits();
      return;
    }
    mp_SwitchedChildren[static_cast<u32>(iOutgoing)].mp_uiState = E_SWITCH_STATE_INACTIVE;
    pOutgoing->callEvent(gc_uiON_TRANSITION_OUT_IS_DONE);
  }
  startTargetTransitionIn(uiTarget, bFocus);
  ClPointerTracker::clearCurrentHits();
}

// Focuses the target as it comes in.
void ClWidget::switchTo(ClWidget* pTarget) { switchToImpl(pTarget, true); }

// Leaves focus where it is, marking a target that is still transitioning so the handover does not
// focus it either.
void ClWidget::switchToKeepFocus(ClWidget* pTarget) { switchToImpl(pTarget, false); }

namespace {

// The index of the active switched child (-1 when none); every child passed in state 2 or 3 is the
// assertion pMessage.
i32 activeIndexWhenSettled(const ClVarArray<SWidgetSwitchedChild, 2>& children, const char* pMessage) {
  // Returns the first active index, or -1 when there is none.
  KV_ASSERT_MSG(children.getSize(), "mp_SwitchedChildren.getSize()");
  i32 iActive = -1;
  for (u32 i = 0; i < children.getSize(); ++i) {
    const u32 uiState = children[i].mp_uiState;
    KV_ASSERT_MSG(uiState != E_SWITCH_STATE_IN && uiState != E_SWITCH_STATE_OUT, pMessage);
    if (uiState == E_SWITCH_STATE_ACTIVE && iActive < 0) {
      iActive = static_cast<i32>(i);
    }
  }
  return iActive;
}

}  // namespace

// Does not wrap around: with 3 children and index 2 active, or with no active child, nothing
// happens.
void ClWidget::switchToNext() {
  const i32 iActive =
      activeIndexWhenSettled(mp_SwitchedChildren, "Only supporting switchToNext when transitions are completed (for now)");
  if (iActive >= 0 && static_cast<u32>(iActive) + 1 < mp_SwitchedChildren.getSize()) {
    switchTo(mp_SwitchedChildren[static_cast<u32>(iActive) + 1].mp_pChild);
  }
}

void ClWidget::switchToPrev() {
  const i32 iActive =
      activeIndexWhenSettled(mp_SwitchedChildren, "Only supporting switchToPrev when transitions are completed (for now)");
  // Index 0 active, or no active child, does nothing.
  if (iActive > 0) {
    switchTo(mp_SwitchedChildren[static_cast<u32>(iActive) - 1].mp_pChild);
  }
}

void ClWidget::setFocusToSwitchedChild() {
  const i32 iActive = activeIndexWhenSettled(
      mp_SwitchedChildren, "Only supporting setFocusToSwitchedChild when transitions are completed (for now)");
  if (iActive < 0) {
    KV_FATAL("No selected child!");
  }
  ClUI::setFocus(mp_SwitchedChildren[static_cast<u32>(iActive)].mp_pChild, gc_uiANY_PAD);
}

// Deep-copies the widget and its subtree. The new widget gets the first free "Clone#N" name and is
// registered in the master and cloned lists; destroyChildren destroys a child only if it is in the
// cloned list. The clone gets the source's parent pointer but is not added to that parent's child
// lists.
ClWidget* ClWidget::clone(ClWidget* /*pUnused*/) {
  void* pMemory = KvAlignedAlloc(sizeof(ClWidget), 16);
  KV_ASSERT(pMemory);
  ClWidget* pNew = new (pMemory) ClWidget();
  pNew->reset();

  char szName[32];
  u32 uiHash = 0;
  // The counter advances even for names skipped because their hash is already taken.
  do {
    KvSNPrintf(szName, sizeof(szName), "Clone#%d", g_iCloneCounter);
    ++g_iCloneCounter;
    uiHash = KvStrHash(szName);
  } while (ClUI::mp_MasterWidgetList.find(uiHash) != 0);
  pNew->mp_uiInstanceNameHash = uiHash;
  ClUI::mp_MasterWidgetList.insertPtr(uiHash, pNew);
  ClUI::mp_daClonedWidgets.append(pNew);

  pNew->mp_pParent = mp_pParent;
  for (i32 i = 0; i < 2; ++i) {
    pNew->mp_aColorAnimators[i] = mp_aColorAnimators[i];
    pNew->mp_aVectorAnimators[i] = mp_aVectorAnimators[i];
  }
  pNew->mp_bTransitioningOut = mp_bTransitioningOut;
  pNew->mp_uiInputMask = mp_uiInputMask;
  pNew->mp_uiSavedInputMask = mp_uiSavedInputMask;
  pNew->mp_bVisible = mp_bVisible;
  pNew->mp_bTransitionDone = mp_bTransitionDone;
  pNew->mp_uiForwardSourceHash = mp_uiForwardSourceHash;
  pNew->mp_uiCurrentEventHash = mp_uiCurrentEventHash;
  pNew->mp_uiSwitchTargetIndex = mp_uiSwitchTargetIndex;

  // Walks every slot of the hash table; an empty slot has key 0 or no value. Each property is set
  // again on the clone through its typed setter.
  for (i32 iSlot = 0; iSlot < mp_Properties.getCapacity(); ++iSlot) {
    const u32 uiName = mp_Properties.getKeyAt(iSlot);
    const WidgetProperty* pProp = reinterpret_cast<const WidgetProperty*>(mp_Properties.getValueAt(iSlot));
    if (uiName == 0 || pProp == nullptr) {
      continue;
    }
    void* pData = pProp->mp_pData;
    switch (pProp->mp_eType) {
      case E_BASE_TYPE_INT:
        pNew->setInt(uiName, *static_cast<const i32*>(pData));
        break;
      case E_BASE_TYPE_FLOAT:
        pNew->setFloat(uiName, *static_cast<const f32*>(pData));
        break;
      case E_BASE_TYPE_BOOL:
        pNew->setBool(uiName, *static_cast<const u32*>(pData));
        break;
      case E_BASE_TYPE_ID:
        pNew->setID(uiName, *static_cast<const u32*>(pData));
        break;
      case E_BASE_TYPE_ASCII_STRING:
        pNew->setString(uiName, static_cast<const char*>(pData));
        break;
      case E_BASE_TYPE_COLOR:
        pNew->setColor(uiName, *static_cast<const u32*>(pData));
        break;
      case E_BASE_TYPE_LAYOUT:
        pNew->setLayout(uiName, pData);
        break;
      case E_BASE_TYPE_PERCENTXY:
      case E_BASE_TYPE_UNNAMED_9:
        pNew->setPercentXY(uiName, static_cast<const f32*>(pData));
        break;
      case E_BASE_TYPE_GRIDXY: {
        const i32* piXY = static_cast<const i32*>(pData);
        pNew->setGridXY(uiName, piXY[0], piXY[1]);
        break;
      }
      case E_BASE_TYPE_FLOATXY:
        pNew->setFloatXY(uiName, static_cast<const f32*>(pData));
        break;
      case E_BASE_TYPE_UNNAMED_12:
        break;
      case E_BASE_TYPE_EVENTCALLBACK:
        // The callback is passed on as a pointer; freeRuntimeProperties treats such values as
        // borrowed.
        pNew->setEventCallback(uiName, static_cast<SWidgetEventCallback*>(pData));
        break;
      default:
        KV_FATALF("Port this code to the Win32 (NOW!!!) -> [%s] in [%s], Line [%d]!", "ClWidget::clone", __FILE__,
                  __LINE__);
    }
  }

  // A switched clone keeps its source's state, went-out flag and came-in moment. Its clone
  // inherited the source as its parent, so the parent is pointed at the new widget here.
  for (u32 i = 0; i < mp_SwitchedChildren.getSize(); ++i) {
    ClWidget* pChild = mp_SwitchedChildren[i].mp_pChild->clone();
    pNew->mp_SwitchedChildren.append(
        {mp_SwitchedChildren[i].mp_uiState, pChild, mp_SwitchedChildren[i].mp_bWentOut,
         mp_SwitchedChildren[i].mp_uiCameInMoment});
    pNew->mp_AllChildren.append(pChild);
    pChild->mp_pParent = pNew;
  }
  for (u32 i = 0; i < mp_DrawnChildren.getSize(); ++i) {
    pNew->addDrawnChild(mp_DrawnChildren[i]->clone());
  }
  // What the handles name belongs to the source: a clone that kept them would free it when it goes.
  for (const SWidgetPropertyName* pHandle : {&gc_PTR_DETECTOR, &gc_ANIM_OBJ_KEY, &gc_TEXT_FILE_PAGE}) {
    if (pNew->findProperty(pHandle->mp_uiHash) != nullptr) {
      pNew->setInt(pHandle->mp_uiHash, 0);
    }
  }
  return pNew;
}

// A drawn child is listed twice: in mp_AllChildren for walks and in mp_DrawnChildren for tick and
// render.
void ClWidget::addDrawnChild(ClWidget* pChild) {
  KV_ASSERT(pChild);
  mp_AllChildren.append(pChild);
  mp_DrawnChildren.append(pChild);
  pChild->mp_pParent = this;
}

namespace {

i32 indexOfClone(const ClWidget* pWidget) {
  for (i32 i = 0; i < ClUI::mp_daClonedWidgets.getCount(); ++i) {
    if (ClUI::mp_daClonedWidgets[i] == pWidget) {
      return i;
    }
  }
  // -1 means the widget is not a clone.
  return -1;
}

// Removes the child from mp_AllChildren; fatal when it is not there.
void detachFromAllChildren(ClVarArray<ClWidget*, 2>& allChildren, const ClWidget* pChild) {
  for (u32 i = 0; i < allChildren.getSize(); ++i) {
    if (allChildren[i] == pChild) {
      allChildren.removeAt(i);
      return;
    }
  }
  KV_FATAL("Item not found to delete!");
}

// Destroys children first, then takes the clone out of the master list and the cloned list. It
// fires onBecomeInvisible directly if the clone was visible, then runs destroy and forgetWidget,
// and frees the clone or keeps it until the holds end.
void destroyClone(ClWidget* pChild, i32 iCloneIndex) {
  pChild->destroyChildren();
  KV_ASSERT_MSG(ClUI::mp_MasterWidgetList.find(pChild->mp_uiInstanceNameHash),
                "ClUI::mp_MasterWidgetList.find(pChild->mp_uiInstanceNameHash)");
  ClUI::mp_MasterWidgetList.remove(pChild->mp_uiInstanceNameHash);
  // The recursive destruction may have moved the clone in the list.
  const i32 iIndex = ClUI::mp_daClonedWidgets[iCloneIndex] == pChild ? iCloneIndex : indexOfClone(pChild);
  ClUI::mp_daClonedWidgets.erase(iIndex);
  if (pChild->mp_bVisible) {
    pChild->mp_bVisible = 0;
    pChild->callEvent(gc_uiON_BECOME_INVISIBLE);
  }
  pChild->destroy();
  ClUI::forgetWidget(pChild);
  freeWhenUnheld(pChild);
}

}  // namespace

// Walks each list from last to first. Every child is detached from both lists, but only clones are
// destroyed; other children are only detached.
void ClWidget::destroyChildren() {
  for (u32 i = mp_SwitchedChildren.getSize(); i-- > 0;) {
    ClWidget* pChild = mp_SwitchedChildren[i].mp_pChild;
    mp_SwitchedChildren.removeAt(i);
    detachFromAllChildren(mp_AllChildren, pChild);
    const i32 iClone = indexOfClone(pChild);
    if (iClone >= 0) {
      destroyClone(pChild, iClone);
    }
    // A child's destruction may run procedures that remove more entries. Clamping keeps the next
    // index in range: at size 4 and index 3, if the size drops to 1, the index becomes 1 and the
    // next step reads 0.
    i = std::min(i, mp_SwitchedChildren.getSize());
  }
  for (u32 i = mp_DrawnChildren.getSize(); i-- > 0;) {
    ClWidget* pChild = mp_DrawnChildren[i];
    mp_DrawnChildren.removeAt(i);
    detachFromAllChildren(mp_AllChildren, pChild);
    const i32 iClone = indexOfClone(pChild);
    if (iClone >= 0) {
      destroyClone(pChild, iClone);
    }
    i = std::min(i, mp_DrawnChildren.getSize());
  }
}

// Has no forwarding source, runs both the single procedure and the call list, and is not timed, so
// screen procedures run even on a leaving screen.
void ClWidget::callEvent(u32 uiEventHash) { callEventFrom(0, uiEventHash, true, true); }

namespace {

// Whether an event names a screen's procedure, as its single procedure or in a call.
bool namesScreenProcedure(const SWidgetEventCallback* pCallback) {
  if (pCallback == nullptr) {
    return false;
  }
  if (ClUIEventSystemFunctions::isScreenProcedure(pCallback->mp_uiSingleProcedureNameHash)) {
    return true;
  }
  for (i32 i = 0; i < pCallback->mp_iNumberCalls; ++i) {
    if (ClUIEventSystemFunctions::isScreenProcedure(pCallback->mp_ppCalls[i]->mp_uiProcedureNameHash)) {
      return true;
    }
  }
  return false;
}

// Only an event-callback value is read as one: a value of another type under an event's name (which data may hold)
// is no event.
const SWidgetEventCallback* eventCallbackOf(const WidgetProperty* pProp) {
  if (pProp == nullptr || pProp->mp_pData == nullptr || pProp->mp_eType != E_BASE_TYPE_EVENTCALLBACK) {
    return nullptr;
  }
  return static_cast<const SWidgetEventCallback*>(pProp->mp_pData);
}

// A hash of 0 means there is no single procedure; an unregistered name also gives null.
WidgetEventProcedure singleOf(const SWidgetEventCallback* pCallback) {
  if (pCallback == nullptr || pCallback->mp_uiSingleProcedureNameHash == 0) {
    return nullptr;
  }
  return ClUIEventSystemFunctions::findFunction(pCallback->mp_uiSingleProcedureNameHash);
}

}  // namespace

// The source and event hashes are recorded before the lookup, so they change even when the widget
// has no such event.
void ClWidget::callEventFrom(u32 uiSourceHash, u32 uiEventHash, bool bRunSingle, bool bRunList) {
  mp_uiForwardSourceHash = uiSourceHash;
  mp_uiCurrentEventHash = uiEventHash;
  const SWidgetEventCallback* pCallback = eventCallbackOf(findProperty(uiEventHash));
  if (pCallback == nullptr) {
    return;
  }
  runEventCallback(pCallback, bRunSingle ? singleOf(pCallback) : nullptr, bRunSingle, bRunList, false);
}

// Used for deferred events: as a timed event, its screen procedures are held back while the
// widget's screen is leaving.
void ClWidget::callTimedEvent(u32 uiEventHash) {
  mp_uiForwardSourceHash = 0;
  mp_uiCurrentEventHash = uiEventHash;
  const SWidgetEventCallback* pCallback = eventCallbackOf(findProperty(uiEventHash));
  if (pCallback == nullptr) {
    return;
  }
  runEventCallback(pCallback, singleOf(pCallback), true, true, namesScreenProcedure(pCallback));
}

void ClWidget::callFrameEvent(E_WIDGET_FRAME_EVENT eEvent, u32 uiEventHash) {
  mp_uiForwardSourceHash = 0;
  mp_uiCurrentEventHash = uiEventHash;
  SWidgetFrameCache& cache = mp_frameCache;
  // A change in the property version re-reads both events. Setting the registry stamp one below
  // the current version forces the procedures to be resolved again in the step below: for version
  // 7 the stamp becomes 6, which differs, so they are resolved.
  if (cache.mp_uiEventsVersion != mp_uiPropertyVersion) {
    cache.mp_apEvents[E_WIDGET_FRAME_EVENT_TICK] = eventCallbackOf(findProperty(gc_uiON_TICK));
    cache.mp_apEvents[E_WIDGET_FRAME_EVENT_RENDER] = eventCallbackOf(findProperty(gc_uiON_RENDER));
    cache.mp_uiEventsVersion = mp_uiPropertyVersion;
    cache.mp_uiRegistryVersion = ClUIEventSystemFunctions::getVersion() - 1;
  }
  // When only the procedure registry changes, the procedures are resolved again without looking
  // the events up.
  if (cache.mp_uiRegistryVersion != ClUIEventSystemFunctions::getVersion()) {
    for (u32 i = 0; i < 2; ++i) {
      cache.mp_apfnSingle[i] = singleOf(cache.mp_apEvents[i]);
      cache.mp_abNamesScreenProcedure[i] = namesScreenProcedure(cache.mp_apEvents[i]) ? 1u : 0u;
    }
    cache.mp_uiRegistryVersion = ClUIEventSystemFunctions::getVersion();
  }
  if (const SWidgetEventCallback* pCallback = cache.mp_apEvents[eEvent]) {
    // Drawing is not held.
    if (eEvent != E_WIDGET_FRAME_EVENT_TICK) {
      runEventCallback(pCallback, cache.mp_apfnSingle[eEvent], true, true, false);
      return;
    }
    // The tick is time's: a leaving screen's own procedures sit it out (callTimedEvent). They read the input as their
    // screen: a press read before it came in is not theirs.
    const ClInputReader reader(ClUI::cameInMoment(this));
    runEventCallback(pCallback, cache.mp_apfnSingle[eEvent], true, true, cache.mp_abNamesScreenProcedure[eEvent] != 0);
  }
}

// Runs the single procedure first, with no call record, then the list. Names with no registered
// function are skipped without error. The list stops once a procedure destroys this widget,
// because destroy clears mp_bInitialized.
void ClWidget::runEventCallback(const SWidgetEventCallback* pCallback, WidgetEventProcedure pfnSingle, bool bRunSingle,
                                bool bRunList, bool bTimed) {
  // A procedure may destroy this widget: it stays readable until the dispatch is over, and runs nothing more.
  const CFreeHold hold;
  // Asked before each of the screen's procedures: one that ran before it may have switched the screen away.
  const auto held = [this, bTimed](u32 uiNameHash) {
    return bTimed && ClUIEventSystemFunctions::isScreenProcedure(uiNameHash) && ClUI::isWidgetLeaving(this);
  };
  if (bRunSingle && pfnSingle != nullptr && !held(pCallback->mp_uiSingleProcedureNameHash)) {
    pfnSingle(this, nullptr);
  }
  if (!bRunList) {
    return;
  }
  for (i32 i = 0; i < pCallback->mp_iNumberCalls && mp_bInitialized != 0; ++i) {
    WidgetEventProcedureCall* pCall = pCallback->mp_ppCalls[i];
    if (held(pCall->mp_uiProcedureNameHash)) {
      continue;
    }
    if (WidgetEventProcedure pfnCall = ClUIEventSystemFunctions::findFunction(pCall->mp_uiProcedureNameHash)) {
      pfnCall(this, pCall);
    }
  }
}

// Called by initialiseFromRawData, reset and destroy, so the next frame event looks its callbacks
// up again.
void ClWidget::invalidateFrameCache() { propertiesChanged(); }

// Counts every clone name tried so far, including those skipped because their hash was taken.
i32 KvWidgetCloneCounter() { return g_iCloneCounter; }
