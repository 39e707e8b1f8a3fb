// The game played at random for long (RandomPlay.h): twelve seeds of each player (keys and clicks, the game's
// random-input tester from the title and put into a level, its pad tester), 90 s of mix each.
#include "Tests/Code/System/Play/RandomPlay.h"

namespace {

const std::vector<unsigned> gc_SEEDS = {11, 23, 37, 41, 53, 67, 71, 83, 97, 101, 113, 127};
constexpr double gc_dSECONDS = 90.0;

// Nothing stops the game played at random from the title, and SIGINT ends it with exit code 0.
TEST_P(RandomPlay, NothingStopsTheGame) { play(); }

INSTANTIATE_TEST_SUITE_P(KeysLong, RandomPlay,
                         ::testing::ValuesIn(KvTestRandomPlayRuns(ERandomPlayer::Keys, gc_SEEDS, gc_dSECONDS)),
                         KvTestRandomPlayRunName);
INSTANTIATE_TEST_SUITE_P(TesterLong, RandomPlay,
                         ::testing::ValuesIn(KvTestRandomPlayRuns(ERandomPlayer::Tester, gc_SEEDS, gc_dSECONDS)),
                         KvTestRandomPlayRunName);
INSTANTIATE_TEST_SUITE_P(InPlayTesterLong, RandomPlay,
                         ::testing::ValuesIn(KvTestRandomPlayRuns(ERandomPlayer::InPlayTester, gc_SEEDS, gc_dSECONDS)),
                         KvTestRandomPlayRunName);
INSTANTIATE_TEST_SUITE_P(PadTesterLong, RandomPlay,
                         ::testing::ValuesIn(KvTestRandomPlayRuns(ERandomPlayer::PadTester, gc_SEEDS, gc_dSECONDS)),
                         KvTestRandomPlayRunName);

}  // namespace
