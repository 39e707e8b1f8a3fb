/*
 * Each pump lets the graphics layer process window messages; when it reports a frame due, tick
 * converts the performance-counter delta since the previous tick into seconds for the game's frame
 * hook, and reset restores the shared counter state.
 */
#include <cmath>
#include <cstring>

#include "Corvane/ADT/KvSystem.h"
#include "Corvane/Development/ClDevINI.h"
#include "Corvane/Graphics/ClGraphics.h"
#include "Corvane/Program/ClMainLoop.h"
#include "Corvane/System/KvDebug.h"
#include "Corvane/Program/KvProgram.h"
#include "Platform/Win32/Win32Time.h"

i64 ClMainLoop::m_iFrequency = 0;
i64 ClMainLoop::m_iPreviousCounter = 0;
bool ClMainLoop::m_bFirstFrame = true;

void ClMainLoop::readFrequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  m_iFrequency = frequency.QuadPart;
}

bool ClMainLoop::tick() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  KV_ASSERT(m_iFrequency > 0);
  // Ticks divided by frequency: 160000 ticks at 10000000 per second give 0.016 s.
  f32 fDT = static_cast<f32>(counter.QuadPart - m_iPreviousCounter) * (1.0f / static_cast<f32>(m_iFrequency));
  m_iPreviousCounter = counter.QuadPart;
  // Needed because m_iPreviousCounter is 0 before the first tick, so the delta would be the whole
  // counter value.
  if (m_bFirstFrame) {
    fDT = 0.016f;
    m_bFirstFrame = false;
  }
  ClDevINI::getFixedFrameTime(&fDT);
  KV_ASSERT(fDT > KV_ZERO);
  return KvGetProgramGameHooks().tickFrame(fDT) != 0;
}

i32 ClMainLoop::pump() {
  // A frame's problem lines are said at its end, each once (see ClProblemHold).
  const ClProblemHold hold;
  const i32 iStep = ClGraphics::processMessages();
  if (iStep == gc_iPUMP_FRAME_DUE) {
    return tick() ? 1 : 0;
  }
  return iStep;
}

void ClMainLoop::reset() {
  m_iPreviousCounter = 0;
  m_bFirstFrame = true;
}
