/*
 * Loads the FFmpeg libraries at run time, once per process, and fills a table of their functions.
 * DShowAv runs the loading once through std::call_once, and returns the table only if every
 * library opened and every function was found. Otherwise DShowAvProblem gives the first failure. A
 * successful load also routes the libraries' logging to DShowAvLogLine.
 */
#include "Platform/DShow/DShowAvLibs.h"

#include <dlfcn.h>

#include <mutex>

#include "Platform/DShow/DShowAvLog.h"

namespace {

std::once_flag g_loadOnce;
SDShowAv g_av;
bool g_bLoaded = false;
std::string g_problem;

// The file names of the major versions the program was built against.
std::string libraryName(const char* pName, int iMajor) { return std::string(pName) + ".so." + std::to_string(iMajor); }

// Stops at the first library that will not open or function that is missing. g_bLoaded then stays
// false, and libraries opened before the failure stay open.
void load() {
  const std::string aNames[] = {libraryName("libavformat", LIBAVFORMAT_VERSION_MAJOR),
                                libraryName("libavcodec", LIBAVCODEC_VERSION_MAJOR),
                                libraryName("libavutil", LIBAVUTIL_VERSION_MAJOR),
                                libraryName("libswscale", LIBSWSCALE_VERSION_MAJOR),
                                libraryName("libswresample", LIBSWRESAMPLE_VERSION_MAJOR)};
  void* apLibraries[5] = {};
  for (int i = 0; i < 5; ++i) {
    // Kept open for the program's life: the functions are called until it ends.
    apLibraries[i] = dlopen(aNames[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (apLibraries[i] == nullptr) {
      const char* pError = dlerror();
      g_problem = "cannot load " + aNames[i] + (pError != nullptr ? std::string(": ") + pError : std::string());
      return;
    }
  }
// For each function in the list, looks the name up in its library, stores it in g_av, and records
// the missing name on failure.
#define DSHOW_AV_TAKE(iLibrary, name)                                                          \
  g_av.name = reinterpret_cast<decltype(g_av.name)>(dlsym(apLibraries[iLibrary], #name));      \
  if (g_av.name == nullptr) {                                                                  \
    g_problem = "no " #name " in " + aNames[iLibrary];                                         \
    return;                                                                                    \
  }
  DSHOW_AV_FUNCTIONS(DSHOW_AV_TAKE)
#undef DSHOW_AV_TAKE
  g_av.av_log_set_callback(&DShowAvLogLine);
  g_bLoaded = true;
}

}  // namespace

const SDShowAv* DShowAv() {
  std::call_once(g_loadOnce, &load);
  return g_bLoaded ? &g_av : nullptr;
}

const std::string& DShowAvProblem() {
  // Runs the load first, so the reason is set when asked. It is empty when loading succeeded.
  DShowAv();
  return g_problem;
}

bool DShowPreloadAv() { return DShowAv() != nullptr; }
