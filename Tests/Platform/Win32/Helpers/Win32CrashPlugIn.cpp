// A library whose constructor never returns: while it runs, the thread that loads it holds the loader's lock.
#include <unistd.h>

extern "C" void win32CrashTestPlugInLoaded();

namespace {

__attribute__((constructor)) void waitForGood() {
  win32CrashTestPlugInLoaded();
  for (;;) {
    pause();
  }
}

}  // namespace
