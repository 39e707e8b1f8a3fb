// A reader of the input for as long as the object lives: the code that runs in its scope reads presses as a reader
// that came in at input moment uiCameIn (ClInputManager::m_uiInputMoment when it was entered or switched in), and
// takes none read at that moment or before (ClInputManager::readerTakesThisFramesPresses). Readers nest: a screen
// ticks inside its game mode's tick, and the later of the two moments counts, so a press is refused when it is older
// than either. The mode machine makes one around a mode's tick, a widget's tick one of its screen's moment. Main
// thread only; objects live on the stack and end in the reverse order of their start.
#pragma once

#include <algorithm>

#include "Corvane/Input/ClInputManager.h"

class ClInputReader {
 public:
  explicit ClInputReader(u32 uiCameIn) : mp_uiOuter(ClInputManager::m_uiReaderCameIn) {
    ClInputManager::m_uiReaderCameIn =
        mp_uiOuter == gc_uiNO_INPUT_READER ? uiCameIn : std::max(mp_uiOuter, uiCameIn);
  }
  ~ClInputReader() { ClInputManager::m_uiReaderCameIn = mp_uiOuter; }
  ClInputReader(const ClInputReader&) = delete;
  ClInputReader& operator=(const ClInputReader&) = delete;

 private:
  u32 mp_uiOuter;
};
