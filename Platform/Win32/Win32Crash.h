// Structured-exception translation of the Win32 stand-in, and the report of every other crash.
//
// A hardware fault (invalid memory access, illegal instruction, arithmetic fault, bus error, trap) on the thread
// that installed a translator is reported to the translator as an exception code and an EXCEPTION_POINTERS record;
// the process then ends abnormally with the signal that the fault raised.
//
// Once a translator has been installed, every other crash says where on the standard error before it ends the
// process: a fault on any other thread, and an abort on any thread (the C library's on a damaged heap,
// std::terminate). One report: "Crash: <signal> (<what>)", the faulting address (or the process that sent the
// signal), the thread's name and id, then a backtrace; the process then ends by that same signal, as it would
// have without the report. The backtrace names the functions the executable exports (linked with
// ENABLE_EXPORTS); static ones show as an offset. Where a handler was in place before the stand-in's (a
// sanitizer's), that handler is left to report these crashes instead.
//
// A crash on any thread while the watched X server has gone (Win32WatchDisplayServer) ends the program as a lost
// display instead. One crash is reported per process: a crash on another thread meanwhile waits for that report
// to end the process, and a crash inside the report ends it at once.
//
// The handlers run inside a signal handler: the translator must keep to what is safe there (no allocation, no
// locks); the store's crash-report writer is written for that. They run on the thread's alternate stack where it
// has one, so that a thread whose stack ran out is reported too: the thread that installs the translator and every
// thread _beginthreadex starts get one; other threads the program starts itself call Win32PrepareThread.
#pragma once

#include "Platform/Win32/Win32Types.h"

#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_BREAKPOINT 0x80000003u

typedef void (*_se_translator_function)(unsigned int uiCode, EXCEPTION_POINTERS* pExceptionPointers);

// Installs the translator for the calling thread and returns the previous one. Null removes it; the reports of
// the other crashes stay.
_se_translator_function _set_se_translator(_se_translator_function pTranslator);

// Loads the unwinder behind the backtraces now: loading it allocates, which a signal handler must not do.
void Win32LoadUnwinder();

// Writes pHeading, the calling thread's name and id and its backtrace on the standard error, with what is safe in a
// signal handler once Win32LoadUnwinder has run.
void Win32WriteBacktrace(const char* pHeading);

// Names the calling thread as crash reports and debuggers show it; the host keeps the first 15 characters.
void Win32NameThread(const char* pName);

// First thing on a thread the program starts other than through _beginthreadex (which does this for its own):
// names it (null keeps the name it inherited) and gives it a stack of its own for the crash handlers, freed when
// the thread ends. A thread that has one already (a sanitizer gives every thread one) keeps it.
void Win32PrepareThread(const char* pName);
