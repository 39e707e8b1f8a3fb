/*
 * Implements the engine's general event procedures that UI data calls by name, and registers them
 * with the procedure registry under the hashes of their names. Each procedure gets the widget
 * whose event is running and the call record. It reads its parameters through the small helpers in
 * the anonymous namespace. It then acts on that widget, on a widget looked up by instance ID, or
 * on shared state in ClUI and ClPointerTracker. The transition procedures share a done flag and an
 * out flag on each widget, and a finished transition out hides the widget. Forwarding to a parent
 * keeps the forwarder on ClUI's forwarding stack for as long as the parent's call runs.
 */
#include "Corvane/UI/COMMONUIFunctions_System.h"

#include <cmath>

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Audio/ClAudioManager.h"
#include "Corvane/Input/ClInputHWtoKv.h"
#include "Corvane/System/ClClock.h"
#include "Corvane/System/KvDebug.h"
#include "Corvane/UI/Cl2d.h"
#include "Corvane/UI/ClPointerTracker.h"
#include "Corvane/UI/ClUI.h"
#include "Corvane/UI/ClUIEventSystemFunctions.h"
#include "Corvane/UI/ClWidget.h"
#include "Corvane/UI/KvUIPropertyNames.h"

namespace {

// The record exists and holds exactly iCount parameters.
void checkParams(const WidgetEventProcedureCall* pData, i32 iCount) {
  // Any iCount other than 1 is checked against 2, so the helper only serves procedures with one or
  // two parameters.
  KV_ASSERT_MSG(pData, "pData");
  if (iCount == 1) {
    KV_ASSERT_MSG(pData->mp_iNumberWidgetEventProcedureCallDatas == 1,
                  "pData->mp_iNumberWidgetEventProcedureCallDatas == 1");
  } else {
    KV_ASSERT_MSG(pData->mp_iNumberWidgetEventProcedureCallDatas == 2,
                  "pData->mp_iNumberWidgetEventProcedureCallDatas == 2");
  }
}

// Raw access with no bounds or null check; callers run checkParams or test the count first.
const WidgetEventProcedureCallData* param(const WidgetEventProcedureCall* pData, i32 iIndex) {
  return pData->mp_ppWidgetEventProcedureCallDatas[iIndex];
}

// The widget named by the ID parameter, or null.
ClWidget* widgetParam(const WidgetEventProcedureCall* pData, i32 iIndex) {
  // A parameter that names no live widget yields null here; the callers below decide whether that
  // asserts or is skipped.
  return ClUI::findWidget(getParamID(pData, iIndex));
}

// Sets the variable named by parameter 0 to parameter 1 with the parameter's type.
void setValue(ClWidget* pTarget, const WidgetEventProcedureCall* pData, const char* pUnsupportedMessage) {
  checkParams(pData, 2);
  // Parameter 0 is the variable name, and its hash is the key the widget's typed setters use, so a
  // later get must hash the same text.
  const u32 uiNameHash = KvStrHash(getParamString(pData));
  const WidgetEventProcedureCallData* pValue = param(pData, 1);
  switch (pValue->mp_eType) {
    case E_ESCP_TYPE_INT:
      pTarget->setInt(uiNameHash, pValue->mp_iValue);
      break;
    case E_ESCP_TYPE_FLOAT:
      pTarget->setFloat(uiNameHash, pValue->mp_fValue);
      break;
    case E_ESCP_TYPE_STRING:
      pTarget->setString(uiNameHash, pValue->mp_acString);
      break;
    case E_ESCP_TYPE_ID:
      pTarget->setID(uiNameHash, pValue->mp_uiID);
      break;
    default:
      // Any other parameter type stops the program, with the message the caller passed in, so each
      // entry point reports under its own name.
      KV_FATAL(pUnsupportedMessage);
  }
}

// runSingle (index 1) and runList (index 2) default to true; an INT there gives (value > 0).
bool forwardFlag(const WidgetEventProcedureCall* pData, i32 iIndex) {
  // A missing record, a short record or a non-INT parameter all leave the flag at true. For
  // example, with three parameters and an INT 0 at index 2, runList is false; a string there keeps
  // it true.
  if (pData == nullptr || pData->mp_iNumberWidgetEventProcedureCallDatas <= iIndex ||
      param(pData, iIndex)->mp_eType != E_ESCP_TYPE_INT) {
    return true;
  }
  return param(pData, iIndex)->mp_iValue > 0;
}

struct SDeferralMessages {
  const char* pEventType;
  const char* pTimeType;
};

// Shared body of the two deferral procedures; uiClock picks which clock counts the delay down, and
// messages carries the caller's own fatal texts.
void deferEvent(ClWidget* pThis, const WidgetEventProcedureCall* pData, u32 uiClock,
                const SDeferralMessages& messages) {
  checkParams(pData, 2);
  const WidgetEventProcedureCallData* pEvent = param(pData, 0);
  u32 uiEventHash = 0;
  // A string event name is hashed here, while an ID parameter is used as the hash as it stands, so
  // both forms reach the same event.
  if (pEvent->mp_eType == E_ESCP_TYPE_STRING) {
    uiEventHash = KvStrHash(pEvent->mp_acString);
  } else if (pEvent->mp_eType == E_ESCP_TYPE_ID) {
    uiEventHash = pEvent->mp_uiID;
  } else {
    KV_FATAL(messages.pEventType);
  }
  const WidgetEventProcedureCallData* pTime = param(pData, 1);
  f32 fSeconds = KV_ZERO;
  // An INT time is taken as whole seconds: INT 2 becomes 2.0f, the same as FLOAT 2.0.
  if (pTime->mp_eType == E_ESCP_TYPE_INT) {
    fSeconds = static_cast<f32>(pTime->mp_iValue);
  } else if (pTime->mp_eType == E_ESCP_TYPE_FLOAT) {
    fSeconds = pTime->mp_fValue;
  } else {
    KV_FATAL(messages.pTimeType);
  }
  // A full pool drops the event: the UI goes on without it.
  ClUI::addDeferredEvent(pThis, uiClock, uiEventHash, fSeconds);
}

// The end of a transition: done, and hidden when it was a transition out. Repeats on every call.
void finishTransition(ClWidget* pThis) {
  pThis->mp_bTransitionDone = 1;
  if (pThis->mp_bTransitioningOut == 1) {
    pThis->setVisibleRecursively(0);
  }
}

// The switcher and the target of a two-ID switch call.
void switchPair(const WidgetEventProcedureCall* pData, ClWidget** ppSwitcher, ClWidget** ppTarget) {
  // Both IDs must resolve; a missing switcher or target is an assertion, not a silent no-op.
  checkParams(pData, 2);
  *ppSwitcher = widgetParam(pData, 0);
  *ppTarget = widgetParam(pData, 1);
  KV_ASSERT_MSG(*ppSwitcher, "pSwitcher");
  KV_ASSERT_MSG(*ppTarget, "pTarget");
}

ClWidget* switcherParam(const WidgetEventProcedureCall* pData) {
  checkParams(pData, 1);
  ClWidget* pSwitcher = widgetParam(pData, 0);
  KV_ASSERT_MSG(pSwitcher, "pSwitcher");
  return pSwitcher;
}

ClWidget* requiredWidgetParam(const WidgetEventProcedureCall* pData) {
  ClWidget* pWid = widgetParam(pData, 0);
  KV_ASSERT_MSG(pWid, "pWid");
  return pWid;
}

}  // namespace

// Does nothing on purpose, so data can name a procedure where an event needs one.
void systemIdle(ClWidget*, WidgetEventProcedureCall*) {}

// Writes into the root widget, so every widget that reads root variables sees the value.
void systemSetGlobalValue(ClWidget*, WidgetEventProcedureCall* pData) {
  setValue(ClUI::getRootWidget(), pData, "systemSetGlobalValue: target variable type not yet supported!");
}

// Same as the global form, but the variable lives on the widget whose event is running.
void systemSetLocalValue(ClWidget* pThis, WidgetEventProcedureCall* pData) {
  setValue(pThis, pData, "systemSetLocalValue: target variable type not yet supported!");
}

void systemForwardEvent(ClWidget* pThis, WidgetEventProcedureCall* pData) {
  // Unlike most procedures here, a bad or missing record, or an ID that finds no widget, returns
  // quietly instead of asserting.
  if (pData == nullptr || pData->mp_iNumberWidgetEventProcedureCallDatas < 1 ||
      param(pData, 0)->mp_eType != E_ESCP_TYPE_ID) {
    return;
  }
  ClWidget* pTarget = ClUI::findWidget(param(pData, 0)->mp_uiID);
  if (pTarget == nullptr) {
    return;
  }
  // The target runs the same event hash this widget is running now, with this widget's instance
  // name as the sender.
  pTarget->callEventFrom(pThis->mp_uiInstanceNameHash, pThis->mp_uiCurrentEventHash, forwardFlag(pData, 1),
                         forwardFlag(pData, 2));
}

void systemForwardEventToParent(ClWidget* pThis, WidgetEventProcedureCall* pData) {
  ClWidget* pParent = pThis->mp_pParent;
  if (pParent == nullptr) {
    return;
  }
  // The parent's procedures find the widget that first forwarded the event at the bottom of the stack.
  ClDynamicVector<ClWidget*>& stack = ClUI::mp_daEventForwardingStack;
  // append's result minus one is the index of this entry, which is kept so it can be matched again
  // after the call.
  const i32 iEntry = stack.append(pThis) - 1;
  pParent->callEventFrom(pThis->mp_uiInstanceNameHash, pThis->mp_uiCurrentEventHash, forwardFlag(pData, 1),
                         forwardFlag(pData, 2));
  // A procedure that destroyed this widget took its entry already (ClUI::forgetWidget): the entries of the
  // forwarders below stay.
  if (iEntry < stack.getCount() && stack[iEntry] == pThis) {
    stack.erase(iEntry);
  }
}

void systemDoDeferredEventCallSystemClock(ClWidget* pThis, WidgetEventProcedureCall* pData) {
  deferEvent(pThis, pData, gc_uiCLOCK_SYSTEM,
             {"systemDoDeferredEventCallSystemClock: event to call MUST be ID or string!",
              "systemDoDeferredEventCallSystemClock: time must be integer or floating-point constant!"});
}

void systemDoDeferredEventCallGameplayClock(ClWidget* pThis, WidgetEventProcedureCall* pData) {
  deferEvent(pThis, pData, gc_uiCLOCK_GAMEPLAY,
             {"systemDoDeferredEventCallGameplayClock: event to call MUST be ID or string!",
              "systemDoDeferredEventCallGameplayClock: time must be integer or floating-point constant!"});
}

void systemCallEvent(ClWidget* pThis, WidgetEventProcedureCall* pData) {
  checkParams(pData, 1);
  const u32 uiEventHash = KvStrHash(getParamString(pData));
  // The event is dropped, not queued, while a transition is still running or the widget is hidden.
  if (pThis->mp_bTransitionDone && pThis->mp_bVisible) {
    pThis->callEvent(uiEventHash);
  }
}

void systemImmediateTransitionIn(ClWidget* pThis, WidgetEventProcedureCall*) {
  pThis->mp_bTransitioningOut = 0;
  // Visibility is set before the children get their transition-in event, so they run it while
  // already visible.
  pThis->setVisibleRecursively(1);
  for (u32 i = 0; i < pThis->mp_DrawnChildren.getSize(); ++i) {
    pThis->mp_DrawnChildren[i]->callEvent(gc_ON_TRANSITION_IN.mp_uiHash);
  }
  // Every drawn child must have finished inside its own transition-in handler, because this widget
  // is marked done right below.
  KV_ASSERTF(pThis->areChildrenTransitionsDone(),
             "Widget [%s]: Calling an immediate transition IN, but some children of this widget do NOT have an "
             "immediate transition",
             pThis->getName());
  pThis->mp_bTransitionDone = 1;
}

void systemImmediateTransitionOut(ClWidget* pThis, WidgetEventProcedureCall*) {
  // Hides first, then tells the children, and marks the transition done in the same call with no
  // wait.
  pThis->mp_bTransitioningOut = 1;
  pThis->setVisibleRecursively(0);
  pThis->callEventOnChildren("onTransitionOut");
  pThis->mp_bTransitionDone = 1;
}

void systemChildrenTransitionIn(ClWidget* pThis, WidgetEventProcedureCall*) {
  // Leaves the done flag at 0; a later check such as systemSetTransitionDoneBasedOnChildren sets
  // it once the children finish.
  pThis->mp_bTransitionDone = 0;
  pThis->mp_bTransitioningOut = 0;
  pThis->callEventOnChildren("onTransitionIn");
  pThis->setVisibleRecursively(1);
}

// The widget stays visible here; finishTransition hides it once the children report done, because
// the out flag is set.
void systemChildrenTransitionOut(ClWidget* pThis, WidgetEventProcedureCall*) {
  pThis->mp_bTransitionDone = 0;
  pThis->mp_bTransitioningOut = 1;
  pThis->callEventOnChildren("onTransitionOut");
}

void systemSetTransitionDoneBasedOnChildren(ClWidget* pThis, WidgetEventProcedureCall*) {
  // Only drawn children are checked; with none, the loop is empty and the transition finishes at
  // once.
  for (u32 i = 0; i < pThis->mp_DrawnChildren.getSize(); ++i) {
    if (!pThis->mp_DrawnChildren[i]->mp_bTransitionDone) {
      return;
    }
  }
  finishTransition(pThis);
}

void systemSetTransitionDoneWhenInterpolationsAreDone(ClWidget* pThis, WidgetEventProcedureCall*) {
  // Colour animators are tested by their active flag and vector animators by their running flag;
  // any one still moving defers the finish to a later call.
  for (const ClAnimator<ClColor>& animator : pThis->mp_aColorAnimators) {
    if (animator.mp_bActive) {
      return;
    }
  }
  for (const ClAnimator<kv_vector2>& animator : pThis->mp_aVectorAnimators) {
    if (animator.mp_bRunning) {
      return;
    }
  }
  finishTransition(pThis);
}

void systemSetTransitionDoneAndClickEventMaskAfterTimer(ClWidget* pThis, WidgetEventProcedureCall*) {
  // The timer has no lower bound: it keeps counting below 0 on later calls.
  const f32 fTimer = pThis->getFloat(gc_TRANSITION_TIMER) - ClClock::m_aClockFrames[gc_uiCLOCK_SYSTEM].m_fFrameTime;
  pThis->setCountdown(gc_TRANSITION_TIMER.mp_uiHash, fTimer);
  if (fTimer > KV_ZERO) {
    return;
  }
  finishTransition(pThis);
  // Only a transition in gets the saved bits ORed back; bits already set stay set, and a
  // transition out leaves the mask as it is.
  if (!pThis->mp_bTransitioningOut) {
    // The click and other input bits come back once the transition-in time is over.
    pThis->mp_uiInputMask |= pThis->mp_uiSavedInputMask;
  }
}

void systemSetPointerDisplay(ClWidget*, WidgetEventProcedureCall* pData) {
  checkParams(pData, 1);
  // Any value above 0 shows the pointer; 0 or a negative value hides it.
  ClPointerTracker::setPointerShown(getParamInt(pData, 0) > 0);
}

void systemSetFocus(ClWidget*, WidgetEventProcedureCall* pData) {
  checkParams(pData, 1);
  ClWidget* pTarget = widgetParam(pData, 0);
  KV_ASSERT_MSG(pTarget, "pTarget");
  // A hidden target is ignored without error, so focus never lands on an invisible widget.
  if (pTarget->mp_bVisible) {
    ClUI::setFocus(pTarget, gc_uiANY_PAD);
  }
}

void systemGrabFullFocus(ClWidget* pThis, WidgetEventProcedureCall*) { ClUI::setFocus(pThis, gc_uiANY_PAD); }

void systemSwitch(ClWidget*, WidgetEventProcedureCall* pData) {
  ClWidget* pSwitcher = nullptr;
  ClWidget* pTarget = nullptr;
  switchPair(pData, &pSwitcher, &pTarget);
  // The target goes into the switch history before switching, while systemSwitchIfNotTransitioning
  // below records nothing.
  ClUI::pushSwitchHistory(pTarget);
  pSwitcher->switchTo(pTarget);
}

void systemSwitchKeepFocus(ClWidget*, WidgetEventProcedureCall* pData) {
  ClWidget* pSwitcher = nullptr;
  ClWidget* pTarget = nullptr;
  switchPair(pData, &pSwitcher, &pTarget);
  ClUI::pushSwitchHistory(pTarget);
  pSwitcher->switchToKeepFocus(pTarget);
}

void systemSwitchIfNotTransitioning(ClWidget*, WidgetEventProcedureCall* pData) {
  ClWidget* pSwitcher = nullptr;
  ClWidget* pTarget = nullptr;
  switchPair(pData, &pSwitcher, &pTarget);
  // The switch is skipped when the switcher's transitions are still running; nothing is queued to
  // retry it later.
  if (pSwitcher->areTransitionsCompleted()) {
    pSwitcher->switchTo(pTarget);
  }
}

void systemSwitchToNextChild(ClWidget*, WidgetEventProcedureCall* pData) { switcherParam(pData)->switchToNext(); }
void systemSwitchToPrevChild(ClWidget*, WidgetEventProcedureCall* pData) { switcherParam(pData)->switchToPrev(); }

void systemSetFocusToSwitchedChild(ClWidget* pThis, WidgetEventProcedureCall*) {
  KV_ASSERT_MSG(pThis, "pThis");
  pThis->setFocusToSwitchedChild();
}

void systemSetFocusToParentIfInFocus(ClWidget* pThis, WidgetEventProcedureCall*) {
  KV_ASSERT_MSG(pThis, "pThis");
  KV_ASSERT_MSG(pThis->mp_pParent, "pThis->mp_pParent");
  // Focus moves only when this widget holds it, so a widget that lost focus elsewhere does not
  // take it back for its parent.
  if (ClUI::getFocusedWidget(gc_uiANY_PAD) == pThis) {
    ClUI::setFocus(pThis->mp_pParent, gc_uiANY_PAD);
  }
}

void systemResetPointerFocus(ClWidget*, WidgetEventProcedureCall*) { ClPointerTracker::clearCurrentHits(); }

void systemSetWidgetAsPointerExclusive(ClWidget*, WidgetEventProcedureCall* pData) {
  // No parameter count check: only parameter 0 is read, and it must name a live widget.
  ClWidget* pNewRoot = widgetParam(pData, 0);
  KV_ASSERT_MSG(pNewRoot, "pNewRoot");
  ClUI::mp_pPointerExclusiveWidget = pNewRoot;
}

void systemRemovePointerExclusivity(ClWidget*, WidgetEventProcedureCall*) {
  ClUI::mp_pPointerExclusiveWidget = nullptr;
}

void systemAddWidgetToExclusiveClickableList(ClWidget*, WidgetEventProcedureCall* pData) {
  checkParams(pData, 1);
  // A null entry would make the list non-empty while admitting no widget: every focus request refused.
  ClWidget* pWidget = widgetParam(pData, 0);
  KV_ASSERT_MSG(pWidget, "pWidget");
  // The same widget can be appended more than once; nothing here checks for duplicates.
  ClUI::mp_daExclusiveAvailableWidgets.append(pWidget);
}

void systemClearExclusiveWidgetList(ClWidget*, WidgetEventProcedureCall*) {
  ClUI::mp_daExclusiveAvailableWidgets.clear();
}

void systemSaveWhichLogicalPadIntoGlobalVariable(ClWidget*, WidgetEventProcedureCall* pData) {
  checkParams(pData, 1);
  // The current logical pad is written as an int into a root variable named by parameter 0, for
  // data to read back with the same name.
  ClUI::getRootWidget()->setInt(KvStrHash(getParamString(pData)), static_cast<i32>(ClUI::mp_uiCurrentLogicalPad));
}

void systemLockPointer(ClWidget*, WidgetEventProcedureCall*) {
  // Both axes save the current position, lock, and zero the movement gathered while locked.
  for (i32 i = 0; i < 2; ++i) {
    ClPointerTracker::m_afSavedPosition[i] = ClPointerTracker::m_afPosition[i];
    ClPointerTracker::m_abAxisLocked[i] = 1;
    ClPointerTracker::m_afLockedMovement[i] = KV_ZERO;
  }
}

void systemUnlockPointer(ClWidget*, WidgetEventProcedureCall*) {
  // Only the lock flags are cleared; the saved position and locked movement are left as they are.
  ClPointerTracker::m_abAxisLocked[0] = 0;
  ClPointerTracker::m_abAxisLocked[1] = 0;
}

void systemMovePointer(ClWidget* pThis, WidgetEventProcedureCall* pData) {
  checkParams(pData, 2);
  const Cl2dCanvas* pCanvas = Cl2d::getCanvasByHash(pThis->getID(gc_CANVAS));
  // Canvas units are scaled and rounded to the nearest pixel, then offset by the canvas corner.
  // For example, 100 at scale 1.5 with left 10 gives floor(150.5) = 150, plus 10 = 160.
  const f32 fX = pCanvas->mp_fLeft + std::floor(static_cast<f32>(getParamInt(pData, 0)) * pCanvas->mp_fScale + 0.5f);
  const f32 fY = pCanvas->mp_fTop + std::floor(static_cast<f32>(getParamInt(pData, 1)) * pCanvas->mp_fScale + 0.5f);
  // Screen pixels of pointer 0; the input layer turns them into the fractions the pointer tracker follows on
  // its next tick.
  KV_ASSERT_MSG(g_pInputHWToKv, "g_pInputHWToKv");
  g_pInputHWToKv->setPointerPosition(0, fX, fY);
}

void systemBecomeVisible(ClWidget* pThis, WidgetEventProcedureCall*) { pThis->setVisible(1); }

void systemBecomeVisibleAndChildren(ClWidget* pThis, WidgetEventProcedureCall*) {
  pThis->setVisible(1);
  // Each entry of mp_AllChildren is set visible directly; only those that were hidden get
  // onBecomeVisible, so already visible children do not get the event twice.
  for (u32 i = 0; i < pThis->mp_AllChildren.getSize(); ++i) {
    ClWidget* pChild = pThis->mp_AllChildren[i];
    if (!pChild->mp_bVisible) {
      pChild->mp_bVisible = 1;
      pChild->callEvent(gc_ON_BECOME_VISIBLE.mp_uiHash);
    }
  }
}

void systemSetVisible(ClWidget*, WidgetEventProcedureCall* pData) {
  ClWidget* pWid = requiredWidgetParam(pData);
  // Parameter 0 is the widget ID and parameter 1 the visibility flag; there is no count check
  // here.
  pWid->setVisible(static_cast<u32>(getParamInt(pData, 1)));
}

void systemSetVisibleAndOnAllChildren(ClWidget* pThis, WidgetEventProcedureCall* pData) {
  // Acts on the calling widget itself, with the flag taken from parameter 0.
  pThis->setVisibleRecursively(static_cast<u32>(getParamInt(pData, 0)));
}

void systemSetVisibleRecursively(ClWidget*, WidgetEventProcedureCall* pData) {
  ClWidget* pWid = requiredWidgetParam(pData);
  pWid->setVisibleRecursively(static_cast<u32>(getParamInt(pData, 1)));
}

void systemPlayOneShotSound(ClWidget*, WidgetEventProcedureCall* pData) {
  checkParams(pData, 1);
  // The cue is named by text and played by its hash.
  ClAudioManager::playCue(KvStrHash(getParamString(pData)));
}

void systemSetBuildNumberText(ClWidget*, WidgetEventProcedureCall* pData) {
  checkParams(pData, 1);
  // A missing widget is skipped without error, unlike most ID lookups here.
  if (ClWidget* pWidget = widgetParam(pData, 0)) {
    pWidget->setString(gc_DYNAMIC_TEXT.mp_uiHash, gc_pBUILD_NUMBER_TEXT);
  }
}

void registerSystemUIFunctions() {
  // eKind defaults to the framework kind, so only entries that give a third value register
  // differently.
  struct SEntry {
    const char* pName;
    WidgetEventProcedure pfnProcedure;
    E_PROCEDURE_KIND eKind = E_PROCEDURE_FRAMEWORK;
  };
  static constexpr SEntry s_aEntries[] = {
      {"systemIdle", systemIdle},
      {"systemSetGlobalValue", systemSetGlobalValue},
      {"systemSetLocalValue", systemSetLocalValue},
      {"systemForwardEvent", systemForwardEvent},
      {"systemForwardEventToParent", systemForwardEventToParent},
      // The deferrals are the screens' timers: a leaving screen's tick or deferred event starts none, so a timer that
      // queues itself again ends with its screen's showing.
      {"systemDoDeferredEventCallSystemClock", systemDoDeferredEventCallSystemClock, E_PROCEDURE_SCREEN},
      {"systemDoDeferredEventCallGameplayClock", systemDoDeferredEventCallGameplayClock, E_PROCEDURE_SCREEN},
      {"systemCallEvent", systemCallEvent},
      {"systemImmediateTransitionIn", systemImmediateTransitionIn},
      {"systemImmediateTransitionOut", systemImmediateTransitionOut},
      {"systemChildrenTransitionIn", systemChildrenTransitionIn},
      {"systemChildrenTransitionOut", systemChildrenTransitionOut},
      {"systemSetTransitionDoneBasedOnChildren", systemSetTransitionDoneBasedOnChildren},
      {"systemSetTransitionDoneWhenInterpolationsAreDone", systemSetTransitionDoneWhenInterpolationsAreDone},
      {"systemSetTransitionDoneAndClickEventMaskAfterTimer", systemSetTransitionDoneAndClickEventMaskAfterTimer},
      {"systemSetPointerDisplay", systemSetPointerDisplay},
      {"systemSetFocus", systemSetFocus},
      {"systemGrabFullFocus", systemGrabFullFocus},
      {"systemSwitch", systemSwitch},
      {"systemSwitchKeepFocus", systemSwitchKeepFocus},
      {"systemSwitchIfNotTransitioning", systemSwitchIfNotTransitioning},
      {"systemSwitchToNextChild", systemSwitchToNextChild},
      {"systemSwitchToPrevChild", systemSwitchToPrevChild},
      {"systemSetFocusToSwitchedChild", systemSetFocusToSwitchedChild},
      {"systemSetFocusToParentIfInFocus", systemSetFocusToParentIfInFocus},
      {"systemResetPointerFocus", systemResetPointerFocus},
      {"systemSetWidgetAsPointerExclusive", systemSetWidgetAsPointerExclusive},
      {"systemRemovePointerExclusivity", systemRemovePointerExclusivity},
      {"systemClearPointerExclusive", systemRemovePointerExclusivity},
      {"systemAddWidgetToExclusiveClickableList", systemAddWidgetToExclusiveClickableList},
      {"systemClearExclusiveWidgetList", systemClearExclusiveWidgetList},
      {"systemSaveWhichLogicalPadIntoGlobalVariable", systemSaveWhichLogicalPadIntoGlobalVariable},
      {"systemLockPointer", systemLockPointer},
      {"systemUnlockPointer", systemUnlockPointer},
      {"systemMovePointer", systemMovePointer},
      {"systemBecomeVisible", systemBecomeVisible},
      {"systemBecomeVisibleAndChildren", systemBecomeVisibleAndChildren},
      {"systemSetVisible", systemSetVisible},
      {"systemSetVisibleAndOnAllChildren", systemSetVisibleAndOnAllChildren},
      {"systemSetVisibleRecursively", systemSetVisibleRecursively},
      {"systemPlayOneShotSound", systemPlayOneShotSound},
      {"systemSetBuildNumberText", systemSetBuildNumberText},
  };
  // Keeps the table size in step with the count stated for registerSystemUIFunctions in the
  // header.
  static_assert(sizeof(s_aEntries) / sizeof(s_aEntries[0]) == 42, "the system group registers 42 names");
  for (const SEntry& entry : s_aEntries) {
    // Each name is registered under its hash, so the two names sharing
    // systemRemovePointerExclusivity become two keys for one procedure.
    ClUIEventSystemFunctions::registerFunction(KvStrHash(entry.pName), entry.pfnProcedure, entry.eKind);
  }
}
