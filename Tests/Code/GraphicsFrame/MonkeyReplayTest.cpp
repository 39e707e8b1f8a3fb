// The random-input tester of the game replaying a run: with "FIXED_DT" set, the same seed presses the same inputs
// frame for frame, however long the frames took and whatever else drew from the engine's generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Corvane/Development/ClMonkeyMgr.h"
#include "Corvane/Math/KvRandom.h"
#include "Tests/Code/GraphicsFrame/GameFrameFixture.h"

namespace {

// What the tester pressed in one frame (pad record 0 without the pointer's place, which follows the screens), and
// the game mode and the scheme it ran in.
struct STesterFrame {
  SInputPadState pad;
  const void* pScheme;
  E_GAME_MODE eMode;
  bool pressing() const {
    for (int i = 0; i < E_PAD_INPUT_POINTER_PRESENT; ++i) {
      if (pad.mp_afInputs[i] != 0.0f) return true;
    }
    return pad.mp_afInputs[E_PAD_INPUT_MOUSE_LEFT] != 0.0f || pad.mp_afInputs[E_PAD_INPUT_MOUSE_RIGHT] != 0.0f;
  }
};

class MonkeyReplay : public GameFrame {
 protected:
  void SetUp() override {
    m_settings += "SKIP_SPLASH 1\nRANDOM_SEED 500\nMONKEY_SCHEME Scheme_UI\nFIXED_DT 0.016\n";
    m_bToFrontEnd = true;
    smallWindow();
    GameFrame::SetUp();
  }
  // Frames of fDT seconds, each after uiOtherDraws words drawn from the engine's generator (what other frame
  // lengths make the rest of the game draw): into the front end, whose entry starts the tester's menu scheme
  // again, then 400 more.
  static std::vector<STesterFrame> play(f32 fDT, u32 uiOtherDraws) {
    const auto frame = [&] {
      for (u32 j = 0; j < uiOtherDraws; ++j) KvMath::randomUnitFloat();
      ClGame::tickFrame(fDT);
    };
    for (int i = 0; i < 300 && g_eCurrentGameMode != E_GAME_MODE_FRONTEND; ++i) frame();
    std::vector<STesterFrame> frames;
    while (g_eCurrentGameMode == E_GAME_MODE_FRONTEND && frames.size() < 400) {
      frame();
      frames.push_back({ClInputHWtoKv::mp_aPadStates[0], ClMonkeyMgr::mp_pCurrentScheme, g_eCurrentGameMode});
      frames.back().pad.mp_afInputs[E_PAD_INPUT_POINTER_X] = 0.0f;
      frames.back().pad.mp_afInputs[E_PAD_INPUT_POINTER_Y] = 0.0f;
    }
    return frames;
  }
};

TEST_F(MonkeyReplay, TheSameSeedPressesTheSameWhateverTheFramesTook) {
  const std::vector<STesterFrame> first = play(0.016f, 0);
  TearDown();
  SetUp();
  const std::vector<STesterFrame> second = play(0.05f, 3);
  // Leaving the front end (a video, play) starts a scheme again when the game gets there, which the frames'
  // lengths decide: the presses are compared up to the first frame out of it in either run.
  size_t uiCompared = 0;
  int iPressed = 0;
  for (; uiCompared < std::min(first.size(), second.size()); ++uiCompared) {
    const STesterFrame& a = first[uiCompared];
    const STesterFrame& b = second[uiCompared];
    if (a.eMode != E_GAME_MODE_FRONTEND || b.eMode != E_GAME_MODE_FRONTEND || a.pScheme != first[0].pScheme ||
        b.pScheme != second[0].pScheme) {
      break;
    }
    ASSERT_EQ(std::memcmp(&a.pad, &b.pad, sizeof(SInputPadState)), 0)
        << "the presses part at the front end's frame " << uiCompared;
    iPressed += a.pressing() ? 1 : 0;
  }
  std::printf("compared %zu frames of the tester, %d of them pressing\n", uiCompared, iPressed);
  EXPECT_GE(uiCompared, 300u);
  EXPECT_GT(iPressed, 20);
}

}  // namespace
