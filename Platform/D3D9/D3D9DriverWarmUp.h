// The system's OpenGL driver loaded ahead of the device, on a thread of its own, while the caller has to wait anyway
// (the game's start-up waits on its save folder before it opens the window). Loading the driver and its compiler
// (tens of milliseconds under Mesa: mapping and relocating the libraries, probing the processor) is then done when
// the device is made; nothing else of the device, the window or the display changes.
//
// Only for the X11 video driver (SDL_VIDEODRIVER unset or "x11") with a DISPLAY; otherwise, or when a library or
// the display cannot be opened, the warm-up does nothing and the device loads the driver itself as before.
#pragma once

// The driver reads settings files of its own (Mesa: ~/.drirc, /etc/drirc) as it starts, which the program does not
// open and cannot check: a pipe there holds the driver's start for as long as no one writes to it. The wait for the
// warm-up is therefore bounded: gc_dDRIVER_WARM_UP_SAY_AFTER seconds after the warm-up began, one line on the
// standard error says what the program waits on (and names such a file that is not a regular file), and from then on
// a quit signal (SIGINT, SIGTERM) ends the wait at once, the warm-up thread left to itself, so that the program goes
// on to its normal end. A quit signal before then waits for the driver to start, at most until then (well within the
// 5 s a quit signal may wait to be served).
inline constexpr double gc_dDRIVER_WARM_UP_SAY_AFTER = 2.0;

// Starts the warm-up (at most once at a time); answers whether a thread was started.
bool D3D9BeginDriverWarmUp();
// Waits for the warm-up to end (or for a quit signal); answers whether it loaded a driver. Safe without a warm-up
// begun. Main thread.
bool D3D9EndDriverWarmUp();
// Whether the environment asks for the X11 video driver with a display: the warm-up's condition (the variables'
// values, null when unset).
bool D3D9DriverWarmUpApplies(const char* pVideoDriver, const char* pDisplay);
