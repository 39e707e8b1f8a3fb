// The window functions of the Win32 stand-in: classes, windows backed by SDL windows, the default procedure,
// placement, activation, the cursor and dropped files (contract in Win32Window.h). The records and the state they
// share with the event translation and the test interface are in Win32WindowRecords.h.
#include "Platform/Win32/Win32Window.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_set>
#include <vector>

#include "Platform/Win32/Win32KernelObjects.h"
#include "Platform/Win32/Win32Threads.h"
#include "Platform/Win32/Win32WindowInternal.h"
#include "Platform/Win32/Win32WindowRecords.h"
#include "Platform/Win32/Win32Sdl.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace Win32Windows {

// Window thread only.
std::vector<SWindowClass> g_classes;
// Every live window in creation order. live() and the searches below look only here, so a handle
// leaves this list in DestroyWindow before its record is deleted.
std::vector<HWND> g_windows;
// Drop handles handed out and not yet finished. DragQueryFile* and DragFinish accept only handles
// found here.
std::unordered_set<HDROP> g_drops;
// The window that last received WM_ACTIVATE from setActive, or null while the program has no
// active window.
HWND g_hActive = nullptr;
// Added to the flags of every window created afterwards. It is the only way SDL_WINDOW_OPENGL
// reaches CreateWindowExA.
Uint32 g_uiExtraSdlFlags = 0;
// Shown while zero or above, as on the platform. It starts at 0, so the cursor starts visible.
int g_iCursorCounter = 0;
Uint32 g_uiMouseButtons = 0;  // SDL button mask as of the last button event
// Fault bits read from the environment, cached by faults() after the first call.
unsigned g_uiFaults = 0;
bool g_bFaultsRead = false;

SWarpEcho g_warpEcho;

// Why SDL video could not start the last time it was tried; empty once it starts.
std::string g_videoStartProblem;

// Reads the environment once on first use and keeps the result, so a fault named there applies to
// the whole run. "createwindow" makes every CreateWindowExA fail; "nofocus" stops show() from
// activating.
unsigned faults() {
  if (!g_bFaultsRead) {
    g_bFaultsRead = true;
    const std::vector<SPlatformFault> environment = Win32Internal::environmentFaults();
    if (PlatformFindFault(environment, "createwindow")) g_uiFaults |= WIN32_FAULT_CREATE_WINDOW;
    if (PlatformFindFault(environment, "nofocus")) g_uiFaults |= WIN32_FAULT_NO_FOCUS;
  }
  return g_uiFaults;
}

// Starts SDL video on first use and on every later call until it succeeds.
bool ensureVideo() {
  Win32RequireWindowThread("the window functions");
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    return true;
  }
  if (Win32InitSdlSubSystem(SDL_INIT_VIDEO) != 0) {
    const std::string problem = SDL_GetError();
    // The message is printed only when it differs from the last failure, so a caller retrying
    // every frame does not flood standard error.
    if (problem != g_videoStartProblem) {
      std::fprintf(stderr, "Win32 stand-in: SDL video could not start: %s\n", problem.c_str());
    }
    g_videoStartProblem = problem;
    return false;
  }
  // Success clears the stored problem, so Win32VideoStartProblem then answers an empty text.
  g_videoStartProblem.clear();
  return true;
}

// Null for a destroyed handle, because it is no longer in g_windows. A window being destroyed
// still counts as live here; IsWindow also excludes it.
HWND live(HWND hWnd) {
  if (hWnd == nullptr) {
    return nullptr;
  }
  return std::find(g_windows.begin(), g_windows.end(), hWnd) != g_windows.end() ? hWnd : nullptr;
}

// Windows already being destroyed are skipped, so SDL events that arrive for them during
// DestroyWindow are not routed to them.
HWND bySdlId(Uint32 uiId) {
  for (HWND hWnd : g_windows) {
    if (hWnd->uiSdlId == uiId && !hWnd->bDestroying) {
      return hWnd;
    }
  }
  return nullptr;
}

// bNow calls the procedure at once, but only while the window is still live, because an earlier
// message of the same sequence may have destroyed it. Otherwise the message is queued through
// Win32QueueSendLater.
void deliver(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, bool bNow) {
  if (bNow) {
    if (live(hWnd)) {
      hWnd->pProc(hWnd, uiMsg, wParam, lParam);
    }
  } else {
    Win32QueueSendLater(hWnd, uiMsg, wParam, lParam);
  }
}

// Moves the activation from the current active window to hNew (null: away from the program). Listeners hear
// of it first, so input devices follow the focus before the window procedure runs.
void setActive(HWND hNew, WORD uiHow, bool bNow) {
  // g_hActive changes before any message goes out, so a procedure that calls GetForegroundWindow
  // while handling them already sees the new window.
  HWND hOld = g_hActive;
  if (hOld == hNew) {
    return;
  }
  g_hActive = hNew;
  if (hOld) {
    Win32NotifyActivation(hOld, false);
  }
  if (hNew) {
    Win32NotifyActivation(hNew, true);
  }
  if (hOld) {
    // The high word of wParam is 1 when the losing window is minimized. lParam names the window
    // that gains activation.
    deliver(hOld, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, hOld->bMinimized ? 1 : 0), reinterpret_cast<LPARAM>(hNew),
            bNow);
    // WM_ACTIVATEAPP goes out only when activation leaves the program entirely. Switching between
    // two windows of the program does not send it.
    if (!hNew) {
      deliver(hOld, WM_ACTIVATEAPP, FALSE, 0, bNow);
    }
    deliver(hOld, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hNew), 0, bNow);
  }
  if (hNew) {
    // The gaining window hears WM_ACTIVATEAPP only when no window of the program was active
    // before.
    if (!hOld) {
      deliver(hNew, WM_ACTIVATEAPP, TRUE, 0, bNow);
    }
    deliver(hNew, WM_ACTIVATE, uiHow, reinterpret_cast<LPARAM>(hOld), bNow);
    deliver(hNew, WM_SETFOCUS, reinterpret_cast<WPARAM>(hOld), 0, bNow);
  }
}

// Compares SDL's client position with the last reported one, so WM_MOVE goes out only for a real
// change.
void reportMove(HWND hWnd, bool bNow) {
  int x = 0;
  int y = 0;
  SDL_GetWindowPosition(hWnd->pSdlWindow, &x, &y);
  if (x != hWnd->iClientX || y != hWnd->iClientY) {
    hWnd->iClientX = x;
    hWnd->iClientY = y;
    // The cursor stayed where it was on the screen, so its place in the window changed under SDL.
    hWnd->bMouseSpotStale = hWnd->bMouseInside;
    deliver(hWnd, WM_MOVE, 0, MAKELPARAM(x, y), bNow);
  }
}

// bForce sends WM_SIZE even when the size is unchanged. Otherwise the message goes out only when
// SDL's client size differs from the stored one.
void reportSize(HWND hWnd, WPARAM uiKind, bool bForce, bool bNow) {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(hWnd->pSdlWindow, &w, &h);
  if (bForce || w != hWnd->iClientW || h != hWnd->iClientH) {
    hWnd->iClientW = w;
    hWnd->iClientH = h;
    deliver(hWnd, WM_SIZE, uiKind, MAKELPARAM(w, h), bNow);
  }
}

// Adds the SDL client origin. For example, a window at (200, 150) maps client point (10, 5) to
// screen point (210, 155).
POINT clientToScreen(HWND hWnd, int x, int y) {
  int iLeft = 0;
  int iTop = 0;
  SDL_GetWindowPosition(hWnd->pSdlWindow, &iLeft, &iTop);
  return POINT{iLeft + x, iTop + y};
}

// Under X11 this asks the server where the pointer is now and moves the cursor model there. With
// any other video driver it does nothing.
void followServerCursor(HWND hWnd) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (hWnd == nullptr || !SDL_GetWindowWMInfo(hWnd->pSdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  ::Window root = 0;
  ::Window child = 0;
  int iRootX = 0;
  int iRootY = 0;
  int iX = 0;
  int iY = 0;
  unsigned int uiMask = 0;
  if (XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &iRootX, &iRootY, &iX, &iY,
                    &uiMask) == False) {
    return;
  }
  // In the window's own coordinates, so that the client origin the stand-in reports goes with it.
  const POINT screen = clientToScreen(hWnd, iX, iY);
  Win32SetCursorModel(screen.x, screen.y);
#else
  (void)hWnd;
#endif
}

// Every posted input message carries the cursor model's position at the moment it is posted.
void postInput(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, Uint32 uiTime) {
  Win32QueuePostInput(MSG{hWnd, uiMsg, wParam, lParam, uiTime, Win32CursorModel()});
}

}  // namespace Win32Windows

using namespace Win32Windows;

namespace {

// Class atoms are handed out from 0xC000 upward, one per successful RegisterClassExA, and are
// never reused.
ATOM g_uiNextAtom = 0xC000;

// Class names match without regard to case, so "Main" and "MAIN" are one class.
SWindowClass* findClass(LPCSTR pName) {
  for (SWindowClass& windowClass : g_classes) {
    if (strcasecmp(windowClass.name.c_str(), pName) == 0) {
      return &windowClass;
    }
  }
  return nullptr;
}

// Frame around the client area: left, top, right, bottom widths.
RECT frameOf(DWORD uiStyle, SDL_Window* pSdlWindow) {
  // A style with neither caption nor thick frame has no frame, so its window and client rectangles
  // are the same.
  if ((uiStyle & (WS_CAPTION | WS_THICKFRAME)) == 0) {
    return RECT{0, 0, 0, 0};
  }
  int iTop = 0;
  int iLeft = 0;
  int iBottom = 0;
  int iRight = 0;
  // SDL's border sizes are used only when the window exists and at least one of them is nonzero.
  if (pSdlWindow && SDL_GetWindowBordersSize(pSdlWindow, &iTop, &iLeft, &iBottom, &iRight) == 0 &&
      (iTop | iLeft | iBottom | iRight) != 0) {
    return RECT{iLeft, iTop, iRight, iBottom};
  }
  // Fallback widths for windows that have no real borders yet. A full caption gives {3, 26, 3, 3};
  // a thick frame alone gives 3 on every side.
  return RECT{3, (uiStyle & WS_CAPTION) == WS_CAPTION ? 26 : 3, 3, 3};
}

void show(HWND hWnd, int nCmdShow) {
  // Taken before any change. Activation happens only for a window that was hidden or minimized, so
  // showing an already shown window leaves activation alone.
  const bool bWasShown = hWnd->bVisible && !hWnd->bMinimized;
  bool bActivate = false;
  switch (nCmdShow) {
    // Hiding the active window moves activation away from the program.
    case SW_HIDE:
      SDL_HideWindow(hWnd->pSdlWindow);
      hWnd->bVisible = false;
      if (g_hActive == hWnd) {
        setActive(nullptr, 0, true);
      }
      return;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    // A minimized window is shown and then minimized in SDL. If it was active, it also loses
    // activation.
    case SW_SHOWMINNOACTIVE:
      SDL_ShowWindow(hWnd->pSdlWindow);
      SDL_MinimizeWindow(hWnd->pSdlWindow);
      hWnd->bVisible = true;
      hWnd->bMinimized = true;
      if (g_hActive == hWnd) {
        setActive(nullptr, 0, true);
      }
      return;
    case SW_SHOWMAXIMIZED:
      SDL_MaximizeWindow(hWnd->pSdlWindow);
      hWnd->bMinimized = false;
      bActivate = true;
      break;
    // These make the window visible without activating it.
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      break;
    // Restores a minimized window before activating it.
    default:  // SW_SHOWNORMAL, SW_SHOW, SW_RESTORE, SW_SHOWDEFAULT
      if (hWnd->bMinimized) {
        SDL_RestoreWindow(hWnd->pSdlWindow);
        hWnd->bMinimized = false;
      }
      bActivate = true;
      break;
  }
  // A window that becomes visible needs painting, so Win32WindowFindPaint will report it.
  if (!hWnd->bVisible) {
    SDL_ShowWindow(hWnd->pSdlWindow);
    hWnd->bVisible = true;
    hWnd->bNeedsPaint = true;
  }
  // The "nofocus" fault suppresses only the raise and activation. The window is still shown.
  if (bActivate && !bWasShown && (faults() & WIN32_FAULT_NO_FOCUS) == 0) {
    SDL_RaiseWindow(hWnd->pSdlWindow);
    setActive(hWnd, WA_ACTIVE, true);
  }
}

// Converts a null-terminated UTF-16 text to UTF-8. A valid surrogate pair becomes one code point,
// for example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate becomes
// U+FFFD.
std::string utf8FromUtf16(LPCWSTR pText) {
  std::string out;
  for (size_t i = 0; pText[i] != 0; ++i) {
    char32_t c = pText[i];
    // The low half is read only after a high half. That index is at most the terminator, so the
    // read stays inside the text.
    if (c >= 0xD800 && c <= 0xDBFF && pText[i + 1] >= 0xDC00 && pText[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (pText[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Malformed bytes become U+FFFD.
std::u16string utf16FromUtf8(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    // The lead byte fixes how many continuation bytes follow. For example, C3 A9 gives (0x03 << 6)
    // | 0x29 = 0xE9.
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int iMore = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F;
      iMore = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F;
      iMore = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07;
      iMore = 3;
    } else {
      c = 0xFFFD;
    }
    ++i;
    for (int k = 0; k < iMore; ++k) {
      // When the input is truncated or a continuation byte is wrong, the result is U+FFFD. The
      // offending byte is not consumed, so it is decoded again as a new lead.
      if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
      ++i;
    }
    // Code points above the Basic Multilingual Plane become a surrogate pair. Values beyond
    // U+10FFFF become U+FFFD.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
    }
  }
  return out;
}

}  // namespace

// --- Glue for the queue ---

WNDPROC Win32WindowProcOf(HWND hWnd) {
  // The procedure of a live window, or null for a destroyed handle.
  HWND hLive = live(hWnd);
  return hLive ? hLive->pProc : nullptr;
}

// Reports the first window in creation order that is visible, not minimized, not being destroyed
// and marked as needing paint. A null filter accepts any window.
bool Win32WindowFindPaint(HWND hFilter, HWND* phWnd) {
  for (HWND hWnd : g_windows) {
    if ((hFilter == nullptr || hFilter == hWnd) && hWnd->bVisible && !hWnd->bMinimized && hWnd->bNeedsPaint &&
        !hWnd->bDestroying) {
      *phWnd = hWnd;
      return true;
    }
  }
  return false;
}

// --- Platform calls ---

ATOM RegisterClassExA(const WNDCLASSEXA* lpwcx) {
  Win32RequireWindowThread("RegisterClassExA");
  // Refuses a wrong cbSize, a missing procedure or name, and a name already registered under any
  // case.
  if (lpwcx == nullptr || lpwcx->cbSize != sizeof(WNDCLASSEXA) || lpwcx->lpfnWndProc == nullptr ||
      lpwcx->lpszClassName == nullptr || findClass(lpwcx->lpszClassName) != nullptr) {
    return 0;
  }
  SWindowClass windowClass{*lpwcx, lpwcx->lpszClassName, g_uiNextAtom++, 0};
  // The class name survives in the std::string member. The menu name is dropped.
  windowClass.record.lpszClassName = nullptr;  // the caller's text may not outlive the call
  windowClass.record.lpszMenuName = nullptr;
  g_classes.push_back(windowClass);
  return windowClass.uiAtom;
}

BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
  Win32RequireWindowThread("UnregisterClassA");
  if (lpClassName == nullptr) {
    return FALSE;
  }
  SWindowClass* pClass = findClass(lpClassName);
  // A class stays registered while any of its windows exists. DestroyWindow decrements that count.
  if (pClass == nullptr || pClass->iWindows > 0) {
    return FALSE;
  }
  g_classes.erase(g_classes.begin() + (pClass - g_classes.data()));
  return TRUE;
}

// Windows here have no icons, so every request answers null.
HICON LoadIconA(HINSTANCE, LPCSTR) { return nullptr; }

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  Win32RequireWindowThread("CreateWindowExA");
  // Every failure sets the last error, so that a caller reporting it never shows an older call's code.
  if (faults() & WIN32_FAULT_CREATE_WINDOW) {
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  if (lpClassName == nullptr || hWndParent != nullptr || (dwStyle & WS_CHILD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SWindowClass* pClass = findClass(lpClassName);
  if (pClass == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // No window system (no display, an unknown video driver): the program cannot have windows here.
  if (!ensureVideo()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // No SDL window exists yet, so the fallback frame widths convert the outer size. For example, a
  // captioned nWidth 806 and nHeight 632 give a client area of 800 by 603.
  const RECT frame = frameOf(dwStyle, nullptr);
  int iClientW = 640;
  int iClientH = 480;
  // CW_USEDEFAULT in nWidth gives a 640 by 480 client area and ignores nHeight.
  if (nWidth != CW_USEDEFAULT) {
    iClientW = std::max(1, static_cast<int>(nWidth - frame.left - frame.right));
    iClientH = std::max(1, static_cast<int>(nHeight - frame.top - frame.bottom));
  }
  int iClientX = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  int iClientY = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  if (X != CW_USEDEFAULT) {
    iClientX = X + frame.left;
    iClientY = Y + frame.top;
  }
  // Every window starts hidden. show() makes it visible, after WM_CREATE and the first WM_SIZE and
  // WM_MOVE.
  Uint32 uiFlags = SDL_WINDOW_HIDDEN | g_uiExtraSdlFlags;
  // Only the full caption keeps SDL's decorations. Any other style gives a borderless window.
  if ((dwStyle & WS_CAPTION) != WS_CAPTION) uiFlags |= SDL_WINDOW_BORDERLESS;
  if (dwStyle & WS_THICKFRAME) uiFlags |= SDL_WINDOW_RESIZABLE;
  if (dwExStyle & WS_EX_TOPMOST) uiFlags |= SDL_WINDOW_ALWAYS_ON_TOP;
  const char* pTitle = lpWindowName ? lpWindowName : "";
  if (uiFlags & SDL_WINDOW_OPENGL) {
    // The graphics stand-in draws its back buffer straight into an OpenGL window, with this depth and stencil.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  }
  SDL_Window* pSdlWindow = SDL_CreateWindow(pTitle, iClientX, iClientY, iClientW, iClientH, uiFlags);
  if (pSdlWindow == nullptr) {
    std::fprintf(stderr, "Win32 stand-in: SDL could not make the window: %s\n", SDL_GetError());
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }

  Win32WatchDisplayConnection(pSdlWindow);
  Win32StopPoint(WIN32_STOP_WINDOW_MADE);
  HWND hWnd = new HWND__;
  hWnd->className = pClass->name;
  hWnd->pProc = pClass->record.lpfnWndProc;
  hWnd->uiStyle = dwStyle;
  hWnd->uiExStyle = dwExStyle;
  hWnd->pSdlWindow = pSdlWindow;
  // The SDL id lets bySdlId route SDL events back to this record.
  hWnd->uiSdlId = SDL_GetWindowID(pSdlWindow);
  hWnd->title = pTitle;
  hWnd->bAcceptFiles = (dwExStyle & WS_EX_ACCEPTFILES) != 0;
  // The stored position and size come from SDL rather than the request, so that later reportMove
  // and reportSize compare against what SDL really made.
  SDL_GetWindowPosition(pSdlWindow, &hWnd->iClientX, &hWnd->iClientY);
  SDL_GetWindowSize(pSdlWindow, &hWnd->iClientW, &hWnd->iClientH);
  g_windows.push_back(hWnd);
  ++pClass->iWindows;
  Win32QueueAddWindow(hWnd);

  // Fields are filled in the order of the CREATESTRUCTA members, which is the reverse of the
  // parameter order.
  CREATESTRUCTA create{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                       static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  // A procedure that answers -1 to WM_CREATE refuses the window. It is destroyed, with WM_DESTROY,
  // and the call answers null.
  if (hWnd->pProc(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(hWnd);
    return nullptr;
  }
  // The procedure may have destroyed the window itself while handling WM_CREATE.
  if (!live(hWnd)) {
    return nullptr;
  }
  // The first WM_SIZE and WM_MOVE are sent directly, so the procedure knows its geometry before
  // the window is shown.
  deliver(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(hWnd->iClientW, hWnd->iClientH), true);
  deliver(hWnd, WM_MOVE, 0, MAKELPARAM(hWnd->iClientX, hWnd->iClientY), true);
  if (live(hWnd) && (dwStyle & WS_VISIBLE)) {
    show(hWnd, SW_SHOW);
  }
  // Null if any of the messages above destroyed the window.
  return live(hWnd);
}

BOOL DestroyWindow(HWND hWnd) {
  Win32RequireWindowThread("DestroyWindow");
  // bDestroying makes a second call from inside WM_DESTROY answer FALSE, and IsWindow already
  // answers FALSE for the window.
  if (!live(hWnd) || hWnd->bDestroying) {
    return FALSE;
  }
  hWnd->bDestroying = true;
  // Activation leaves before WM_DESTROY, so the procedure hears its deactivation while it still
  // exists.
  if (g_hActive == hWnd) {
    setActive(nullptr, 0, true);
  }
  hWnd->pProc(hWnd, WM_DESTROY, 0, 0);
  // The window leaves the queue, the window list and its class count before its SDL window and its
  // record are freed.
  Win32QueueRemoveWindow(hWnd);
  g_windows.erase(std::find(g_windows.begin(), g_windows.end(), hWnd));
  if (SWindowClass* pClass = findClass(hWnd->className.c_str())) {
    --pClass->iWindows;
  }
  // A warp recorded by SetCursorPos for this SDL window is cancelled along with it.
  if (g_warpEcho.uiSdlId == hWnd->uiSdlId) {
    g_warpEcho.bPending = false;
  }
  SDL_DestroyWindow(hWnd->pSdlWindow);
  delete hWnd;
  return TRUE;
}

BOOL IsWindow(HWND hWnd) { return live(hWnd) && !hWnd->bDestroying ? TRUE : FALSE; }

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM) {
  switch (Msg) {
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before comparing. WM_CLOSE goes through
      // SendMessageA, so the procedure may intercept it; left to this function, WM_CLOSE destroys
      // the window.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        SendMessageA(hWnd, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_PAINT:
      // Handling WM_PAINT here clears the flag, so the window stops being reported as needing
      // paint.
      if (live(hWnd)) {
        hWnd->bNeedsPaint = false;
      }
      return 0;
    default:
      return 0;
  }
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  Win32RequireWindowThread("ShowWindow");
  if (!IsWindow(hWnd)) {
    return FALSE;
  }
  // The answer is whether the window was visible before the call, not whether it is visible now.
  const BOOL bWasVisible = hWnd->bVisible ? TRUE : FALSE;
  show(hWnd, nCmdShow);
  return bWasVisible;
}

BOOL UpdateWindow(HWND hWnd) {
  Win32RequireWindowThread("UpdateWindow");
  if (!IsWindow(hWnd)) {
    return FALSE;
  }
  // WM_PAINT goes straight to the procedure, only when painting is actually due.
  if (hWnd->bVisible && !hWnd->bMinimized && hWnd->bNeedsPaint) {
    hWnd->pProc(hWnd, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  Win32RequireWindowThread("MoveWindow");
  if (!IsWindow(hWnd)) {
    return FALSE;
  }
  // X, Y and the sizes describe the outer rectangle. The frame widths convert them to SDL's client
  // position and size, with at least 1 pixel each way.
  const RECT frame = frameOf(hWnd->uiStyle, hWnd->pSdlWindow);
  SDL_SetWindowPosition(hWnd->pSdlWindow, X + frame.left, Y + frame.top);
  SDL_SetWindowSize(hWnd->pSdlWindow, std::max(1, static_cast<int>(nWidth - frame.left - frame.right)),
                    std::max(1, static_cast<int>(nHeight - frame.top - frame.bottom)));
  // WM_MOVE and WM_SIZE are sent only when SDL reports a change. Each step checks liveness again,
  // since a handler may destroy the window.
  reportMove(hWnd, true);
  if (live(hWnd)) {
    reportSize(hWnd, SIZE_RESTORED, false, true);
  }
  if (live(hWnd) && bRepaint) {
    hWnd->bNeedsPaint = true;
  }
  return TRUE;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  Win32RequireWindowThread("SetWindowTextA");
  if (!IsWindow(hWnd)) {
    return FALSE;
  }
  hWnd->title = lpString ? lpString : "";
  SDL_SetWindowTitle(hWnd->pSdlWindow, hWnd->title.c_str());
  return TRUE;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  // The text is converted to UTF-8 and stored by SetWindowTextA. A null text gives an empty title.
  const std::string text = lpString ? utf8FromUtf16(lpString) : std::string();
  return SetWindowTextA(hWnd, text.c_str());
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (!IsWindow(hWnd) || lpString == nullptr || nMaxCount <= 0) {
    return 0;
  }
  // The copy is cut to nMaxCount - 1 characters and terminated. For example, title "Game" with
  // nMaxCount 3 writes "Ga" and answers 2.
  const size_t uiCount = std::min(hWnd->title.size(), static_cast<size_t>(nMaxCount - 1));
  std::memcpy(lpString, hWnd->title.data(), uiCount);
  lpString[uiCount] = '\0';
  return static_cast<int>(uiCount);
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!IsWindow(hWnd) || lpRect == nullptr) {
    return FALSE;
  }
  const RECT frame = frameOf(hWnd->uiStyle, hWnd->pSdlWindow);
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  SDL_GetWindowPosition(hWnd->pSdlWindow, &x, &y);
  SDL_GetWindowSize(hWnd->pSdlWindow, &w, &h);
  *lpRect = RECT{x - frame.left, y - frame.top, x + w + frame.right, y + h + frame.bottom};
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (!IsWindow(hWnd) || lpRect == nullptr) {
    return FALSE;
  }
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(hWnd->pSdlWindow, &w, &h);
  *lpRect = RECT{0, 0, w, h};
  return TRUE;
}

// Asks the X server for the window's size, bypassing SDL's stored value. The answer is false when
// the window is not an X11 window or the query fails.
bool Win32WindowSizeNow(SDL_Window* pSdlWindow, int* pWidth, int* pHeight) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (pSdlWindow == nullptr || !SDL_GetWindowWMInfo(pSdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  ::Window root = 0;
  int x = 0;
  int y = 0;
  unsigned int uiWidth = 0;
  unsigned int uiHeight = 0;
  unsigned int uiBorder = 0;
  unsigned int uiDepth = 0;
  if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &uiWidth, &uiHeight, &uiBorder,
                   &uiDepth) == 0) {
    return false;
  }
  *pWidth = static_cast<int>(uiWidth);
  *pHeight = static_cast<int>(uiHeight);
  return true;
#else
  (void)pSdlWindow;
  (void)pWidth;
  (void)pHeight;
  return false;
#endif
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  if (!IsWindow(hWnd) || lpPoint == nullptr) {
    return FALSE;
  }
  *lpPoint = clientToScreen(hWnd, lpPoint->x, lpPoint->y);
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  if (!IsWindow(hWnd) || lpPoint == nullptr) {
    return FALSE;
  }
  const POINT origin = clientToScreen(hWnd, 0, 0);
  lpPoint->x -= origin.x;
  lpPoint->y -= origin.y;
  return TRUE;
}

int GetSystemMetrics(int nIndex) {
  // Only the screen width and height are answered. Any other index, or video that cannot start,
  // answers 0.
  if ((nIndex != SM_CXSCREEN && nIndex != SM_CYSCREEN) || !ensureVideo()) {
    return 0;
  }
  SDL_DisplayMode mode;
  if (!Win32GetDesktopMode(&mode)) {
    return 0;
  }
  return nIndex == SM_CXSCREEN ? mode.w : mode.h;
}

const char* Win32VideoStartProblem() { return g_videoStartProblem.c_str(); }

bool Win32GetDesktopMode(SDL_DisplayMode* pMode) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, pMode) != 0) {
    return false;
  }
  // SDL's offscreen driver gives its desktop a made-up size while its one display mode is 0 x 0.
  bool bSized = false;
  // Looks for at least one listed mode with a positive size. When there is none, or the desktop
  // size is not positive, the default desktop size is used.
  for (int i = 0; i < SDL_GetNumDisplayModes(0) && !bSized; ++i) {
    SDL_DisplayMode listed{};
    bSized = SDL_GetDisplayMode(0, i, &listed) == 0 && listed.w > 0 && listed.h > 0;
  }
  if (!bSized || pMode->w <= 0 || pMode->h <= 0) {
    pMode->w = gc_iWIN32_DEFAULT_DESKTOP_WIDTH;
    pMode->h = gc_iWIN32_DEFAULT_DESKTOP_HEIGHT;
  }
  return true;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!IsWindow(hWnd) || lpPaint == nullptr) {
    return nullptr;
  }
  *lpPaint = PAINTSTRUCT{};
  // The window handle itself serves as the device context.
  lpPaint->hdc = reinterpret_cast<HDC>(hWnd);
  GetClientRect(hWnd, &lpPaint->rcPaint);
  // Clearing the flag stops Win32WindowFindPaint from reporting the window again until something
  // marks it once more.
  hWnd->bNeedsPaint = false;
  return lpPaint->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT*) { return IsWindow(hWnd); }

HWND GetForegroundWindow() { return g_hActive; }

BOOL SetForegroundWindow(HWND hWnd) {
  Win32RequireWindowThread("SetForegroundWindow");
  // A hidden window cannot become the foreground window.
  if (!IsWindow(hWnd) || !hWnd->bVisible) {
    return FALSE;
  }
  SDL_RaiseWindow(hWnd->pSdlWindow);
  setActive(hWnd, WA_ACTIVE, true);
  return TRUE;
}

HWND SetFocus(HWND hWnd) {
  // Answers the window that was active before the call. A null argument leaves activation
  // unchanged.
  HWND hPrevious = g_hActive;
  if (hWnd != nullptr) {
    SetForegroundWindow(hWnd);
  }
  return hPrevious;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) {
  Win32RequireWindowThread("TrackMouseEvent");
  // Only TME_LEAVE is accepted, with or without TME_CANCEL.
  if (lpEventTrack == nullptr || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT) ||
      (lpEventTrack->dwFlags & ~(TME_LEAVE | TME_CANCEL)) != 0 || (lpEventTrack->dwFlags & TME_LEAVE) == 0) {
    return FALSE;
  }
  HWND hWnd = lpEventTrack->hwndTrack;
  if (!IsWindow(hWnd)) {
    return FALSE;
  }
  if (lpEventTrack->dwFlags & TME_CANCEL) {
    hWnd->bTrackLeave = false;
  } else if (!hWnd->bMouseInside) {
    postInput(hWnd, WM_MOUSELEAVE, 0, 0, SDL_GetTicks());
  } else {
    hWnd->bTrackLeave = true;
  }
  return TRUE;
}

BOOL SetCursorPos(int X, int Y) {
  if (!ensureVideo()) {
    return FALSE;
  }
  HWND hTarget = nullptr;
  for (HWND hWnd : g_windows) {
    RECT client{};
    GetClientRect(hWnd, &client);
    const POINT origin = clientToScreen(hWnd, 0, 0);
    // Among visible windows whose client area holds the point, the first in creation order is
    // taken. A later one replaces it only when that later window is active.
    if (hWnd->bVisible && X >= origin.x && Y >= origin.y && X < origin.x + client.right &&
        Y < origin.y + client.bottom && (hTarget == nullptr || hWnd == g_hActive)) {
      hTarget = hWnd;
    }
  }
  if (hTarget) {
    const POINT origin = clientToScreen(hTarget, 0, 0);
    // The warp is recorded in client coordinates with its time, for the event translation that
    // shares g_warpEcho.
    g_warpEcho = SWarpEcho{true, hTarget->uiSdlId, X - origin.x, Y - origin.y, SDL_GetTicks64()};
    SDL_WarpMouseInWindow(hTarget->pSdlWindow, X - origin.x, Y - origin.y);
  } else {
    // Outside every window the pointer moves in screen coordinates.
    SDL_WarpMouseGlobal(X, Y);
  }
  // The cursor model takes the requested point at once, whichever way the pointer was moved.
  Win32SetCursorModel(X, Y);
  return TRUE;
}

BOOL GetCursorPos(LPPOINT lpPoint) {
  if (lpPoint == nullptr) {
    return FALSE;
  }
  *lpPoint = Win32CursorModel();
  return TRUE;
}

int ShowCursor(BOOL bShow) {
  // SDL is called only when the counter crosses zero. For example, from 0 one FALSE gives -1 and
  // hides the cursor, a second FALSE gives -2 with no call, and one TRUE gives -1, still hidden.
  const bool bWasShown = g_iCursorCounter >= 0;
  g_iCursorCounter += bShow ? 1 : -1;
  const bool bShown = g_iCursorCounter >= 0;
  if (bShown != bWasShown && ensureVideo()) {
    SDL_ShowCursor(bShown ? SDL_ENABLE : SDL_DISABLE);
  }
  return g_iCursorCounter;
}

BOOL ClipCursor(const RECT* lpRect) {
  Win32RequireWindowThread("ClipCursor");
  for (HWND hWnd : g_windows) {
    if (lpRect == nullptr) {
      SDL_SetWindowMouseRect(hWnd->pSdlWindow, nullptr);
      continue;
    }
    RECT client{};
    GetClientRect(hWnd, &client);
    const POINT origin = clientToScreen(hWnd, 0, 0);
    // The screen rectangle is moved into each window's client coordinates and cut to its client
    // area. For example, {0, 0, 500, 500} over a client at (100, 100) of size 800 by 600 gives {0,
    // 0, 400, 400}.
    const int iLeft = std::max<int>(lpRect->left - origin.x, 0);
    const int iTop = std::max<int>(lpRect->top - origin.y, 0);
    const int iRight = std::min<int>(lpRect->right - origin.x, client.right);
    const int iBottom = std::min<int>(lpRect->bottom - origin.y, client.bottom);
    // An empty intersection frees that window's pointer instead of confining it.
    if (iRight > iLeft && iBottom > iTop) {
      const SDL_Rect area{iLeft, iTop, iRight - iLeft, iBottom - iTop};
      SDL_SetWindowMouseRect(hWnd->pSdlWindow, &area);
    } else {
      SDL_SetWindowMouseRect(hWnd->pSdlWindow, nullptr);
    }
  }
  return TRUE;
}

void DragAcceptFiles(HWND hWnd, BOOL fAccept) {
  if (!IsWindow(hWnd)) {
    return;
  }
  hWnd->bAcceptFiles = fAccept != FALSE;
  // Accepting turns on SDL drop events. Refusing clears only the window's flag and leaves the
  // events on.
  if (fAccept) {
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  }
}

UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
  if (g_drops.count(hDrop) == 0) {
    return 0;
  }
  // 0xFFFFFFFF asks for the number of files in the drop.
  if (iFile == 0xFFFFFFFFu) {
    return static_cast<UINT>(hDrop->files.size());
  }
  if (iFile >= hDrop->files.size()) {
    return 0;
  }
  const std::string& name = hDrop->files[iFile];
  // A null buffer asks for the name's length, without the terminator.
  if (lpszFile == nullptr) {
    return static_cast<UINT>(name.size());
  }
  if (cch == 0) {
    return 0;
  }
  // The copy is cut to cch - 1 bytes and always terminated. The answer is the number of bytes
  // copied.
  const size_t uiCount = std::min<size_t>(name.size(), cch - 1);
  std::memcpy(lpszFile, name.data(), uiCount);
  lpszFile[uiCount] = '\0';
  return static_cast<UINT>(uiCount);
}

UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch) {
  // An unknown handle and the count request are answered by DragQueryFileA. The count is the same
  // in both encodings.
  if (g_drops.count(hDrop) == 0 || iFile == 0xFFFFFFFFu) {
    return DragQueryFileA(hDrop, iFile, nullptr, 0);
  }
  if (iFile >= hDrop->files.size()) {
    return 0;
  }
  const std::u16string name = utf16FromUtf8(hDrop->files[iFile]);
  if (lpszFile == nullptr) {
    // The length is in UTF-16 units. A name with one character outside the Basic Multilingual
    // Plane counts that character as two.
    return static_cast<UINT>(name.size());
  }
  if (cch == 0) {
    return 0;
  }
  const size_t uiCount = std::min<size_t>(name.size(), cch - 1);
  std::memcpy(lpszFile, name.data(), uiCount * sizeof(WCHAR));
  lpszFile[uiCount] = 0;
  return static_cast<UINT>(uiCount);
}

void DragFinish(HDROP hDrop) {
  // Only handles still in g_drops are deleted, so a second DragFinish on the same handle does
  // nothing.
  if (g_drops.erase(hDrop) != 0) {
    delete hDrop;
  }
}

// --- Stand-in interface ---

SDL_Window* Win32GetSdlWindow(HWND hWnd) { return IsWindow(hWnd) ? hWnd->pSdlWindow : nullptr; }

// Replaces the earlier flags instead of adding to them, and affects only windows created
// afterwards.
void Win32SetWindowCreationFlags(Uint32 uiSdlFlags) { g_uiExtraSdlFlags = uiSdlFlags; }
