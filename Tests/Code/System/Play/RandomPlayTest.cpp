// The game played at random for a short while in every test run (RandomPlay.h; the long runs are in Slow/): two
// seeds of keys and clicks (25 s of mix each) and two of the game's random-input tester (20 s), one of each in the
// AddressSanitizer build. While screens on their way out still took keys, seed 4 met the stage select's crash about
// 17 s into its play in each of four runs, seed 5 about 5 s in in three runs of four (the game's frames fall
// differently from run to run).
#include "Tests/Code/System/Play/RandomPlay.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
const std::vector<unsigned> gc_KEY_SEEDS = {4};
const std::vector<unsigned> gc_TESTER_SEEDS = {1};
#else
const std::vector<unsigned> gc_KEY_SEEDS = {4, 5};
const std::vector<unsigned> gc_TESTER_SEEDS = {1, 2};
#endif

// Nothing stops the game played at random from the title, and SIGINT ends it with exit code 0.
TEST_P(RandomPlay, NothingStopsTheGame) { play(); }

INSTANTIATE_TEST_SUITE_P(Keys, RandomPlay,
                         ::testing::ValuesIn(KvTestRandomPlayRuns(ERandomPlayer::Keys, gc_KEY_SEEDS, 25.0)),
                         KvTestRandomPlayRunName);
INSTANTIATE_TEST_SUITE_P(Tester, RandomPlay,
                         ::testing::ValuesIn(KvTestRandomPlayRuns(ERandomPlayer::Tester, gc_TESTER_SEEDS, 20.0)),
                         KvTestRandomPlayRunName);

}  // namespace
