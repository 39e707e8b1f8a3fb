#include "Platform/D3D9/D3D9DriverWarmUp.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Common/PlatformFiles.h"
#include "Platform/Win32/Win32Crash.h"
#include "Platform/Win32/Win32Messages.h"
#include "Platform/Win32/Win32Window.h"

namespace {

std::thread g_warmUpThread;
std::atomic<bool> g_bDriverLoaded{false};
// The warm-up has ended (set by its thread); the wait is for this.
std::mutex g_finishedMutex;
std::condition_variable g_finishedWake;
bool g_bFinished = false;
std::chrono::steady_clock::time_point g_begun;
// How often the wait looks for a quit signal, which a condition variable cannot hear.
constexpr auto gc_QUIT_LOOK = std::chrono::milliseconds(20);
// The libraries the warm-up opened, and the references it took on the driver: kept for the program's life, as
// the device keeps the same libraries loaded.
std::vector<void*> g_apHeld;

// Takes a reference on every loaded OpenGL driver object, so that closing the warm-up's display does not unload
// it. Answers whether one was found.
bool holdLoadedDrivers() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* pInfo, size_t, void* pNames) {
        const char* pName = pInfo->dlpi_name;
        const bool bDriver = pName != nullptr &&
                             (std::strstr(pName, "_dri.so") != nullptr || std::strstr(pName, "libgallium") != nullptr);
        if (bDriver) {
          static_cast<std::vector<std::string>*>(pNames)->emplace_back(pName);
        }
        return 0;
      },
      &names);
  for (const std::string& name : names) {
    if (void* pHandle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) g_apHeld.push_back(pHandle);
  }
  return !names.empty();
}

void warmUp() {
  void* pX11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  // The library SDL's X11 driver loads for OpenGL.
  void* pGL = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (pX11 == nullptr || pGL == nullptr) {
    if (pX11 != nullptr) dlclose(pX11);
    if (pGL != nullptr) dlclose(pGL);
    return;
  }
  g_apHeld.push_back(pX11);
  g_apHeld.push_back(pGL);
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using DefaultScreen = int (*)(void*);
  using QueryExtensions = const char* (*)(void*, int);
  const auto pfnOpen = reinterpret_cast<OpenDisplay>(dlsym(pX11, "XOpenDisplay"));
  const auto pfnClose = reinterpret_cast<CloseDisplay>(dlsym(pX11, "XCloseDisplay"));
  const auto pfnScreen = reinterpret_cast<DefaultScreen>(dlsym(pX11, "XDefaultScreen"));
  const auto pfnQuery = reinterpret_cast<QueryExtensions>(dlsym(pGL, "glXQueryExtensionsString"));
  if (pfnOpen == nullptr || pfnClose == nullptr || pfnScreen == nullptr || pfnQuery == nullptr) return;
  // A server lost while the driver starts on it ends the program as a lost display, as it does later.
  Win32WatchDisplayServer();
  void* pDisplay = pfnOpen(nullptr);
  if (pDisplay == nullptr) return;
  Win32StopPoint(WIN32_STOP_DRIVER_WARM_UP);
  // Setting up GLX on the display's screen loads and starts the driver.
  pfnQuery(pDisplay, pfnScreen(pDisplay));
  g_bDriverLoaded = holdLoadedDrivers();
  pfnClose(pDisplay);
}

void warmUpThread() {
  Win32PrepareThread("driver warm-up");
  warmUp();
  std::lock_guard<std::mutex> lock(g_finishedMutex);
  g_bFinished = true;
  g_finishedWake.notify_all();
}

// The settings files Mesa's drivers read as they start that are there and are not regular files, as "<path> is a
// pipe"; empty when there is none.
std::string heldSettingsFiles() {
  std::vector<std::string> paths = {"/etc/drirc"};
  if (const char* pHome = std::getenv("HOME"); pHome != nullptr && pHome[0] != '\0') {
    paths.insert(paths.begin(), std::string(pHome) + "/.drirc");
  }
  std::string said;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    SPlatformFileProblem problem;
    problem.eKind = PlatformFileKind(info.st_mode);
    if (problem.eKind == EPlatformFileProblem::None) continue;
    said += (said.empty() ? "" : ", ") + path + " " + PlatformDescribeFileProblem(problem);
  }
  return said;
}

}  // namespace

bool D3D9DriverWarmUpApplies(const char* pVideoDriver, const char* pDisplay) {
  const bool bX11 = pVideoDriver == nullptr || pVideoDriver[0] == '\0' || std::strcmp(pVideoDriver, "x11") == 0;
  return bX11 && pDisplay != nullptr && pDisplay[0] != '\0';
}

bool D3D9BeginDriverWarmUp() {
  if (g_warmUpThread.joinable() || !D3D9DriverWarmUpApplies(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"))) {
    return false;
  }
  g_bDriverLoaded = false;
  {
    std::lock_guard<std::mutex> lock(g_finishedMutex);
    g_bFinished = false;
  }
  g_begun = std::chrono::steady_clock::now();
  g_warmUpThread = std::thread(&warmUpThread);
  return true;
}

bool D3D9EndDriverWarmUp() {
  if (!g_warmUpThread.joinable()) return g_bDriverLoaded;
  const auto sayAt = g_begun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(gc_dDRIVER_WARM_UP_SAY_AFTER));
  bool bSaid = false;
  std::unique_lock<std::mutex> lock(g_finishedMutex);
  while (!g_bFinished) {
    if (!bSaid && std::chrono::steady_clock::now() >= sayAt) {
      bSaid = true;
      const std::string held = heldSettingsFiles();
      std::fprintf(stderr,
                   "D3D9 stand-in: the OpenGL driver has not started after %g s; the game waits for it, and Ctrl-C or "
                   "SIGTERM ends the game%s%s%s\n",
                   gc_dDRIVER_WARM_UP_SAY_AFTER, held.empty() ? "" : " (a settings file the driver reads: ",
                   held.c_str(), held.empty() ? "" : ")");
      std::fflush(stderr);
    }
    // Until then the driver is taken to be starting, slowly: the process does not end while its thread is busy in
    // the driver's libraries. Past it, the program ends without the driver; the thread ends with the process,
    // wherever the driver holds it.
    if (bSaid && Win32QuitSignalPending()) {
      lock.unlock();
      g_warmUpThread.detach();
      return false;
    }
    g_finishedWake.wait_until(lock, bSaid ? std::chrono::steady_clock::now() + gc_QUIT_LOOK : sayAt);
  }
  lock.unlock();
  g_warmUpThread.join();
  return g_bDriverLoaded;
}
