/*
 * Drives the random-input tester from a cached data script. start and startScheme pick a scheme,
 * and setupProgramSet picks a program set by weight and writes each program's countdown into the
 * script tree. tick then counts those down each frame, lets due programs queue weighted button
 * presses, ages the queued presses and moves the pointer, writing everything into pad record 0.
 * State is shared through ClMonkeyMgr's static members and this file's globals (the detector
 * source and the replay stream). initialize must come first, and tick reads the running set
 * without a check, so a scheme must have been started before it.
 */
#include "Corvane/Development/ClMonkeyMgr.h"


#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Corvane/ADT/ClListPicker.h"
#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Data/ClDScriptData2.h"
#include "Corvane/Data/ClDScriptMgr2.h"
#include "Corvane/Development/ClDevINI.h"
#include "Corvane/Input/ClInputHWtoKv.h"
#include "Corvane/System/ClClock.h"
#include "Corvane/Math/KvRandom.h"
#include "Corvane/System/KvDebug.h"

ClDScriptData2* ClMonkeyMgr::mp_pCurrentScheme = nullptr;
ClDScriptData2* ClMonkeyMgr::mp_pCurrentProgramSet = nullptr;
ClDScriptData2* ClMonkeyMgr::mp_pPointerProgram = nullptr;
ClDynamicVector<SMonkeyButtonPress> ClMonkeyMgr::mp_daActivePresses;
// Subtracting a frame time from the largest float leaves it unchanged, so a timer at FLT_MAX never
// runs out and tickPointer never reads the pointer program.
f32 ClMonkeyMgr::mp_fMoveTimer = FLT_MAX;
f32 ClMonkeyMgr::mp_fFreeMovementTime = KV_ZERO;
kv_vector2 ClMonkeyMgr::mp_vPointerPosition = {KV_ZERO, KV_ZERO};

namespace {

constexpr i32 gc_iINITIAL_PRESSES = 8;

ClMonkeyPointerDetectors g_noDetectors;
// Never null: setPointerDetectors falls back to the empty source, so tickPointer calls through it
// without a check.
ClMonkeyPointerDetectors* g_pDetectors = &g_noDetectors;

// Replaying ("FIXED_DT" set): the tester's own stream of the generator, seeded once with the engine's seed, and
// the fixed frame time it runs on.
bool g_bReplay = false;
// Only initialize clears this. After a fresh initialize, startScheme reseeds the stream; a later
// scheme switch keeps drawing from where the stream stood.
bool g_bReplayStreamSeeded = false;
f32 g_fReplayDT = KV_ZERO;
SKvRandomState g_replayStream;

// While it lives, a replaying tester draws from its own stream; otherwise it changes nothing. Scopes nest (a
// tick that sets up the next program set): only the outermost one swaps.
i32 g_iReplayDrawDepth = 0;
class CReplayDraws {
 public:
  CReplayDraws() : m_bReplaying(g_bReplay) {
    // Only the outermost scope swaps, so a nested set-up inside a tick keeps drawing from the
    // tester's stream. The outermost destructor makes the same swap call again and is relied on to
    // give the engine its own state back.
    if (m_bReplaying && g_iReplayDrawDepth++ == 0) {
      KvRandomSwapState(&g_replayStream);
    }
  }
  ~CReplayDraws() {
    if (m_bReplaying && --g_iReplayDrawDepth == 0) {
      KvRandomSwapState(&g_replayStream);
    }
  }
  CReplayDraws(const CReplayDraws&) = delete;
  CReplayDraws& operator=(const CReplayDraws&) = delete;

 private:
  // Captured at construction so that the destructor pairs with the constructor's swap even if
  // g_bReplay changed in between.
  bool m_bReplaying;
};

// Input codes are the first pad-record index of each input's row.
enum E_MONKEY_INPUT : i32 {
  E_MONKEY_A = E_PAD_INPUT_A,
  E_MONKEY_B = E_PAD_INPUT_B,
  E_MONKEY_X = E_PAD_INPUT_X,
  E_MONKEY_Y = E_PAD_INPUT_Y,
  E_MONKEY_LB = E_PAD_INPUT_LEFT_SHOULDER,
  E_MONKEY_RB = E_PAD_INPUT_RIGHT_SHOULDER,
  E_MONKEY_LTRIG = E_PAD_INPUT_LEFT_TRIGGER,
  E_MONKEY_RTRIG = E_PAD_INPUT_RIGHT_TRIGGER,
  E_MONKEY_DPAD = 14,
  E_MONKEY_LA = 17,
  E_MONKEY_RA = 19,
  E_MONKEY_SELECT = E_PAD_INPUT_BACK,
  E_MONKEY_START = E_PAD_INPUT_START,
  E_MONKEY_P1 = E_PAD_INPUT_MOUSE_LEFT,
  E_MONKEY_P2 = E_PAD_INPUT_MOUSE_RIGHT,
};

struct SMonkeyInputName {
  const char* pName;
  i32 iCode;
};
// inputCodeOf searches this table linearly with std::strcmp, so names match case-sensitively and
// an unknown name is fatal.
constexpr SMonkeyInputName gc_aMonkeyInputs[] = {
    {"A", E_MONKEY_A},         {"B", E_MONKEY_B},          {"X", E_MONKEY_X},       {"Y", E_MONKEY_Y},
    {"LB", E_MONKEY_LB},       {"RB", E_MONKEY_RB},        {"LTRIG", E_MONKEY_LTRIG}, {"RTRIG", E_MONKEY_RTRIG},
    {"DPAD", E_MONKEY_DPAD},   {"LA", E_MONKEY_LA},        {"RA", E_MONKEY_RA},     {"SELECT", E_MONKEY_SELECT},
    {"START", E_MONKEY_START}, {"P1", E_MONKEY_P1},        {"P2", E_MONKEY_P2},
};

// A picker that lives for one scope and is terminated when the scope ends, also when a malformed script
// stops the program on the way.
template <typename T>
struct SScopedPicker {
  SScopedPicker() { picker.initialize(); }
  ~SScopedPicker() {
    if (picker.isInitialized()) {
      picker.terminate();
    }
  }
  SScopedPicker(const SScopedPicker&) = delete;
  SScopedPicker& operator=(const SScopedPicker&) = delete;
  ClListPicker<T> picker;
};

// Sets a FLOAT child of an array node, creating it when missing.
void setFloatChild(ClDScriptData2* pNode, const char* pName, f32 fValue) {
  ClDScriptData2* pChild = pNode->findChild(pName);
  if (pChild == nullptr) {
    pChild = pNode->addChild(pName);
  }
  pChild->setFloat(fValue);
}

// A weight of a picker entry: FLOAT, above 0.0001.
f32 weightOf(const ClDScriptData2* pWeight) {
  KV_ASSERT_MSG(pWeight->getType() == E_DSVT_FLOAT, "mp_eValueType == E_DSVT_FLOAT");
  const f32 fWeight = pWeight->getFloatExact();
  KV_ASSERT(fWeight>KV_EPSILON);
  return fWeight;
}

i32 inputCodeOf(const ClDScriptData2* pName) {
  KV_ASSERT_MSG(pName->getType() == E_DSVT_STRING || pName->getType() == E_DSVT_HASH_ID,
                "mp_eValueType == E_DSVT_STRING || mp_eValueType == E_DSVT_HASH_ID");
  const char* pText = pName->getString();
  for (const SMonkeyInputName& input : gc_aMonkeyInputs) {
    if (std::strcmp(input.pName, pText) == 0) {
      return input.iCode;
    }
  }
  KV_FATALF("Unknown Monkey input [%s]", pText);
}

// A fresh word of the generator as a unit float; counted as a draw.
f32 drawUnit() {
  const u32 uiWord = sfmtNextWord();
  KvRandomCountDraws(1);
  return KvMath::wordToUnitFloat(uiWord);
}

// Writes a held press into pad record 0.
void applyPress(const SMonkeyButtonPress& press, f32* pInputs) {
  // Only called for presses in phase 0, and the pad records are zeroed before each tick, so a
  // press not written this tick reads as released. For DPAD, each sign picks a direction: an angle
  // of 135 degrees gives x -0.71 and y 0.71, so both up and left are set, while a component of
  // exactly zero sets neither. The sticks receive the unit vector itself, so they are always fully
  // deflected.
  switch (press.mp_iInputCode) {
    case E_MONKEY_A:
    case E_MONKEY_B:
    case E_MONKEY_X:
    case E_MONKEY_Y:
    case E_MONKEY_LB:
    case E_MONKEY_RB:
    case E_MONKEY_LTRIG:
    case E_MONKEY_RTRIG:
    case E_MONKEY_SELECT:
    case E_MONKEY_START:
    case E_MONKEY_P1:
    case E_MONKEY_P2:
      pInputs[press.mp_iInputCode] = KV_ONE;
      break;
    case E_MONKEY_DPAD:
      if (press.mp_fDirectionY > KV_ZERO) {
        pInputs[E_PAD_INPUT_DPAD_UP] = KV_ONE;
      }
      if (press.mp_fDirectionY < KV_ZERO) {
        pInputs[E_PAD_INPUT_DPAD_DOWN] = KV_ONE;
      }
      if (press.mp_fDirectionX < KV_ZERO) {
        pInputs[E_PAD_INPUT_DPAD_LEFT] = KV_ONE;
      }
      if (press.mp_fDirectionX > KV_ZERO) {
        pInputs[E_PAD_INPUT_DPAD_RIGHT] = KV_ONE;
      }
      break;
    case E_MONKEY_LA:
      pInputs[E_PAD_INPUT_LEFT_STICK_Y] = press.mp_fDirectionY;
      pInputs[E_PAD_INPUT_LEFT_STICK_X] = press.mp_fDirectionX;
      break;
    case E_MONKEY_RA:
      pInputs[E_PAD_INPUT_RIGHT_STICK_Y] = press.mp_fDirectionY;
      pInputs[E_PAD_INPUT_RIGHT_STICK_X] = press.mp_fDirectionX;
      break;
    default:
      KV_FATAL("Unhandled case");
  }
}

// A program whose press time has come presses one button, picked by weight.
void pressButton(ClDScriptData2* pProgramRoot) {
  ClDScriptData2* pButtons = pProgramRoot->getChild("Buttons");
  SScopedPicker<ClDScriptData2*> buttons;
  ClListPicker<ClDScriptData2*>& buttonPicker = buttons.picker;
  // Every child of "Buttons" becomes an entry. A plain name node, or an array without "Weight",
  // weighs 1.
  for (i32 i = 0; i < pButtons->getCount(); ++i) {
    ClDScriptData2* pButton = pButtons->getChildAt(i);
    f32 fWeight = KV_ONE;
    if (pButton->getType() == E_DSVT_ARRAY && pButton->hasChild("Weight")) {
      fWeight = weightOf(pButton->getChild("Weight"));
    }
    buttonPicker.add(pButton, fWeight);
  }
  if (buttonPicker.getCount() == 0) {
    // No press; the time stays run out, so the program tries again next tick.
    return;
  }

  ClDScriptData2* pButton = buttonPicker.pick();
  const bool bArray = pButton->getType() == E_DSVT_ARRAY;
  SMonkeyButtonPress buttonDown{};
  if (bArray && pButton->hasChild("Repetitions")) {
    ClDScriptData2* pRepetitions = pButton->getChild("Repetitions");
    // A count is chosen uniformly by index, and this press is the first of it, so choosing 3 from
    // [1, 3] leaves 2 repetitions. Without "Repetitions", the value-initialised press keeps 0
    // repetitions and a gap of 0.
    i32 iChoice = 0;
    {
      SScopedPicker<i32> repetitions;
      repetitions.picker.addIndices(pRepetitions->getCount());
      iChoice = repetitions.picker.pick();
    }
    const ClDScriptData2* pCount = pRepetitions->getChildAt(iChoice);
    KV_ASSERT_MSG(pCount->getType() == E_DSVT_INT, "mp_eValueType == E_DSVT_INT");
    buttonDown.mp_iRepetitionsLeft = pCount->getInt() - 1;
    KV_ASSERT(buttonDown.mp_iRepetitionsLeft >= 0);
    // Read exactly from the "Min" child, so the gap is not a fresh draw from a range.
    buttonDown.mp_fGap = pProgramRoot->getChild("TimeBetweenPresses")->getChild("Min")->getFloatExact();
  }
  const f32 fTimeHeld = pProgramRoot->getChild("TimeHeld")->getFloat();
  // Drawn for every press, whether or not the chosen input uses a direction.
  const f32 fAngle = drawUnit() * 2.0f * KV_PI;
  // An array button names its input in its first child.
  buttonDown.mp_iInputCode = inputCodeOf(bArray ? pButton->getChildAt(0) : pButton);
  buttonDown.mp_uiPhase = 0;
  buttonDown.mp_fTimeHeld = fTimeHeld;
  buttonDown.mp_fTimer = fTimeHeld;
  buttonDown.mp_fDirectionX = std::cos(fAngle);
  buttonDown.mp_fDirectionY = std::sin(fAngle);
  ClMonkeyMgr::mp_daActivePresses.append(buttonDown);

  const f32 fInterval = pProgramRoot->getChild("TimeBetweenPresses")->getFloat();
  const char* pOverlap = pProgramRoot->getChild("AllowButtonPressOverlap")->getString();
  // With overlap, the next press comes one interval after this one starts. Without it, TimeHeld
  // 0.2, gap 0.1, 2 repetitions left and interval 1.0 give (0.2 + 0.1) * 2 + 0.2 + 1.0 = 1.8 s.
  // "TimeBetweenPresses" is read afresh here, so a range gives a new draw.
  f32 fNext = fInterval;
  if (std::strcmp(pOverlap, "no") == 0) {
    // The next press starts only after the whole sequence of repetitions.
    fNext = (fTimeHeld + buttonDown.mp_fGap) * static_cast<f32>(buttonDown.mp_iRepetitionsLeft) + fTimeHeld +
            fInterval;
  } else {
    KV_ASSERT_MSG(std::strcmp(pOverlap, "yes") == 0,
                  "pProgramRoot->getChild(\"AllowButtonPressOverlap\")->asStringObj() == \"yes\"");
  }
  // Overwrites the countdown rather than adding to it, so however far it went below zero this tick
  // is dropped.
  setFloatChild(pProgramRoot, "TimeUntilNextButtonPress", fNext);
}

void tickPresses(f32 fDT) {
  ClDynamicVector<SMonkeyButtonPress>& presses = ClMonkeyMgr::mp_daActivePresses;
  f32* pInputs = ClInputHWtoKv::mp_aPadStates[0].mp_afInputs;
  // Walks backwards so that erasing entry i does not skip the entry that moves into its place.
  for (i32 i = presses.getCount() - 1; i >= 0; --i) {
    SMonkeyButtonPress& press = presses[i];
    // The press is written before its timer runs down, so it still shows on the tick its hold
    // ends.
    if (press.mp_uiPhase == 0) {
      applyPress(press, pInputs);
    }
    press.mp_fTimer -= fDT;
    if (press.mp_fTimer > KV_ZERO) {
      continue;
    }
    // A held press either ends or enters a released gap, and a released one is held again for the
    // full TimeHeld, since the timer is reset rather than carried. With dt 0.25, TimeHeld 0.5, gap
    // 0.25 and 1 repetition, the ticks go: held, held, released, held, held, then erased.
    if (press.mp_uiPhase == 0) {
      if (press.mp_iRepetitionsLeft == 0) {
        presses.erase(i);
      } else {
        --press.mp_iRepetitionsLeft;
        press.mp_fTimer = press.mp_fGap;
        press.mp_uiPhase = 1;
      }
    } else {
      press.mp_fTimer = press.mp_fTimeHeld;
      press.mp_uiPhase = 0;
    }
  }
}

// One random step of at most MoveLengths each way, kept inside the unit square.
f32 stepAxis(f32 fValue, const ClDScriptData2* pPointer) {
  const f32 fLength = pPointer->getChild("MoveLengths")->getFloat();
  const f32 u = drawUnit();
  // u lies in the unit interval, so the step lies within plus or minus fLength. For example, x
  // 0.95 with fLength 0.1 and u 0.9 gives 1.03, clamped to 1, so the pointer rests on the edge.
  return std::clamp(fValue + u * 2.0f * fLength - fLength, KV_ZERO, KV_ONE);
}

// The detector the pointer aims at, or -1 when there is none. A replaying tester draws its word whether or not
// there are detectors, so that what the UI shows does not shift its later draws.
i32 pickDetector(i32 iCount) {
  if (!g_bReplay) {
    // Not replaying, nothing is drawn here when there are no detectors.
    return iCount > 0 ? KvMath::randomIntBelow(iCount) : -1;
  }
  const u32 uiWord = sfmtNextWord();
  KvRandomCountDraws(1);
  return iCount > 0 ? static_cast<i32>((uiWord % 0x7FFFFFFFu) % static_cast<u32>(iCount)) : -1;
}

void tickPointer(f32 fDT) {
  // Both countdowns run every tick. Once mp_fFreeMovementTime reaches zero, the pointer stops
  // walking and jumps to detector centres.
  ClMonkeyMgr::mp_fFreeMovementTime -= fDT;
  ClMonkeyMgr::mp_fMoveTimer -= fDT;
  if (ClMonkeyMgr::mp_fMoveTimer <= KV_ZERO) {
    const ClDScriptData2* pPointer = ClMonkeyMgr::mp_pPointerProgram;
    // Restarted with a fresh TimeBetweenMoves rather than carried over, so any time past zero is
    // dropped.
    ClMonkeyMgr::mp_fMoveTimer = pPointer->getChild("TimeBetweenMoves")->getFloat();
    kv_vector2 target{KV_ZERO, KV_ZERO};
    const i32 iDetector = pickDetector(g_pDetectors->getDetectorCount());
    if (iDetector >= 0) {
      f32 fLeft = KV_ZERO;
      f32 fTop = KV_ZERO;
      f32 fRight = KV_ZERO;
      f32 fBottom = KV_ZERO;
      g_pDetectors->getDetectorRect(iDetector, &fLeft, &fTop, &fRight, &fBottom);
      target = {(fLeft + fRight) / 2.0f, (fTop + fBottom) / 2.0f};
    }
    kv_vector2& pointer = ClMonkeyMgr::mp_vPointerPosition;
    // A target left at (0, 0) also means a random step, whether no detector was picked or the
    // picked detector is centred there.
    const bool bStep = ClMonkeyMgr::mp_fFreeMovementTime > KV_ZERO || (target.x == KV_ZERO && target.y == KV_ZERO);
    if (bStep || g_bReplay) {
      // Replaying, the step is drawn whether or not it is taken, for the same reason.
      const f32 fX = stepAxis(pointer.x, pPointer);
      const f32 fY = stepAxis(pointer.y, pPointer);
      pointer = bStep ? kv_vector2{fX, fY} : target;
    } else {
      pointer = target;
    }
  }
  // Written every tick, between moves and when no program moves the pointer, so pad record 0
  // always shows a present pointer at its last position.
  f32* pInputs = ClInputHWtoKv::mp_aPadStates[0].mp_afInputs;
  pInputs[E_PAD_INPUT_POINTER_X] = ClMonkeyMgr::mp_vPointerPosition.x;
  pInputs[E_PAD_INPUT_POINTER_Y] = ClMonkeyMgr::mp_vPointerPosition.y;
  pInputs[E_PAD_INPUT_POINTER_PRESENT] = KV_ONE;
}

}  // namespace

void ClMonkeyMgr::initialize() {
  // Replay stays off until startScheme reads "FIXED_DT". Clearing the seeded flag makes the next
  // start reseed the stream.
  g_bReplay = false;
  g_bReplayStreamSeeded = false;
  mp_daActivePresses.initialize(gc_iINITIAL_PRESSES);
  mp_vPointerPosition = {KV_ZERO, KV_ZERO};
  mp_fMoveTimer = FLT_MAX;
  mp_pPointerProgram = nullptr;
}

void ClMonkeyMgr::terminate() {
  // A start-up that stopped early never initialised the tester.
  if (mp_daActivePresses.isInitialized()) {
    mp_daActivePresses.terminate();
  }
  // A null scheme is what isRunning reports as stopped.
  mp_pCurrentScheme = nullptr;
  mp_pCurrentProgramSet = nullptr;
  mp_pPointerProgram = nullptr;
}

void ClMonkeyMgr::setPointerDetectors(ClMonkeyPointerDetectors* pDetectors) {
  // The source is not owned and is called on every pointer move, so it must stay alive until it is
  // replaced.
  g_pDetectors = pDetectors != nullptr ? pDetectors : &g_noDetectors;
}

void ClMonkeyMgr::start(const char* pScriptName, const char* pSchemeName) {
  ClDScriptData2* pScript = ClDScriptMgr2::getScript(pScriptName, nullptr);
  KV_ASSERTF(pScript != nullptr, "Could not find monkey script [%s]", pScriptName);
  startScheme(pScript, pSchemeName);
}

void ClMonkeyMgr::startScheme(ClDScriptData2* pScript, const char* pSchemeName) {
  // Reports whether "FIXED_DT" is set and fills in its frame time; each scheme switch reads it
  // again.
  g_bReplay = ClDevINI::getFixedFrameTime(&g_fReplayDT);
  if (g_bReplay && !g_bReplayStreamSeeded) {
    KvRandomInitState(&g_replayStream, KvRandomGetSeed());
    g_bReplayStreamSeeded = true;
  }
  mp_pCurrentScheme = pScript->getChild(pSchemeName);
  // The set is set up here, before any tick, so tick always finds a running set.
  setupProgramSet();
}

void ClMonkeyMgr::setupProgramSet() {
  // When tick calls this, tick's scope is already open, so only a call from startScheme swaps
  // here.
  const CReplayDraws draws;
  // Presses of the previous set are dropped, not finished.
  mp_daActivePresses.clear();

  {
    SScopedPicker<ClDScriptData2*> sets;
    for (i32 i = 0; i < mp_pCurrentScheme->getCount(); ++i) {
      ClDScriptData2* pSet = mp_pCurrentScheme->getChildAt(i);
      sets.picker.add(pSet, weightOf(pSet->getChild("Weight")));
    }
    // The picker ends with this block. The picked node belongs to the script tree, so it stays
    // valid.
    mp_pCurrentProgramSet = sets.picker.pick();
  }

  ClDScriptData2* pSet = mp_pCurrentProgramSet;
  // "Duration" is read once here (a range draws once), and tick counts this stored copy down.
  setFloatChild(pSet, "TimeLeftToProgramSet", pSet->getChild("Duration")->getFloat());
  // Reset so that the FLT_MAX marker tells whether this set has a Pointer program yet, both for
  // the assertion below and for tickPointer.
  mp_fMoveTimer = FLT_MAX;

  ClDScriptData2* pPrograms = pSet->getChild("Programs");
  for (i32 i = 0; i < pPrograms->getCount(); ++i) {
    ClDScriptData2* pProgram = pPrograms->getChildAt(i);
    // Each program waits one TimeBetweenPresses before its first press.
    setFloatChild(pProgram, "TimeUntilNextButtonPress", pProgram->getChild("TimeBetweenPresses")->getFloat());
    ClDScriptData2* pPointer = pProgram->findChild("Pointer");
    if (pPointer == nullptr) {
      continue;
    }
    KV_ASSERT_MSG(mp_fMoveTimer == FLT_MAX, "Only define pointer movement for one program in a Monkey program set");
    mp_pPointerProgram = pPointer;
    mp_fMoveTimer = pPointer->getChild("TimeBetweenMoves")->getFloat();
    const f32 fFractionOfFreeMovement =
        KV_ONE - pPointer->getChild("FractionOfProgramSetTimeToSnapToDetectors")->getFloatExact();
    KV_ASSERT(fFractionOfFreeMovement >= KV_ZERO && fFractionOfFreeMovement <= KV_ONE);
    // Reads the stored duration back so that the free time uses the same draw. Duration 60 with a
    // snap fraction of 0.25 gives 45 s of random walking, then 15 s of snapping.
    mp_fFreeMovementTime = pSet->getChild("TimeLeftToProgramSet")->getFloatExact() * fFractionOfFreeMovement;
  }
}

void ClMonkeyMgr::tick() {
  const CReplayDraws draws;
  // While replaying, the clock is ignored, so press timing depends only on how many ticks have
  // run.
  const f32 fDT = g_bReplay ? g_fReplayDT : ClClock::m_aClockFrames[gc_uiCLOCK_SYSTEM].m_fFrameTime;

  ClDScriptData2* pTimeLeft = mp_pCurrentProgramSet->getChild("TimeLeftToProgramSet");
  pTimeLeft->setFloat(pTimeLeft->getFloatExact() - fDT);
  // When the set runs out, the next one is set up before any program runs, and its programs lose
  // this tick's time at once.
  if (pTimeLeft->getFloatExact() <= KV_ZERO) {
    setupProgramSet();
  }

  // Read again because setupProgramSet may have replaced the set.
  ClDScriptData2* pPrograms = mp_pCurrentProgramSet->getChild("Programs");
  for (i32 i = 0; i < pPrograms->getCount(); ++i) {
    ClDScriptData2* pProgram = pPrograms->getChildAt(i);
    pProgram->addFloat("TimeUntilNextButtonPress", -fDT);
    // A program is due at zero or below. pressButton resets its countdown, or leaves it run out
    // when the program has no buttons.
    if (pProgram->getChild("TimeUntilNextButtonPress")->getFloatExact() > KV_ZERO) {
      continue;
    }
    pressButton(pProgram);
  }

  // Presses queued this tick are written in the same tick, and the pointer is written last.
  tickPresses(fDT);
  tickPointer(fDT);
}
