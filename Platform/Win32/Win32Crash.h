// Structured-exception translation of the Win32 stand-in, and the report of every other crash.
//
// A hardware fault (invalid memory access, illegal instruction, arithmetic fault, bus error, trap) on the thread
// that installed a translator is reported to the translator as an exception code and an EXCEPTION_POINTERS record
// (the faulting context in its ContextRecord); the process then ends abnormally with the signal that the fault
// raised.
//
// Once a translator has been installed, every crash says where on the standard error before it ends the process:
// a fault on any thread (the translator's too, before the translator runs) and an abort on any thread (the C
// library's on a damaged heap, std::terminate). One report: "Crash: <signal> (<what>)", the faulting address (or
// "sent by process N"), the thread's name and id, then the frames of the interrupted context
// (Platform/Common/PlatformCrashTrace.h); the process then ends by that same signal, as it would have without the
// report. Where a handler was in place before the stand-in's (a sanitizer's), that handler is left to report the
// crashes of threads without the translator.
//
// A report takes no lock, allocates nothing and has 2 s: past that, the crash's signal ends the process where the
// report stands (the alarm is the stand-in's from then on). One crash is reported per process: a crash on another
// thread meanwhile says so in one line (its signal, thread and program counter) and waits for that report to end
// the process. A crash on any thread while the watched X server has gone (Win32WatchDisplayServer) ends the program
// as a lost display instead.
//
// The handlers run on the thread's alternate stack where it has one, so that a thread whose stack ran out is reported
// too: the thread that installs the translator and every thread _beginthreadex starts get one; other threads the
// program starts itself call Win32PrepareThread.
#pragma once

#include <csignal>

#include "Platform/Win32/Win32Types.h"

#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_BREAKPOINT 0x80000003u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_OVERFLOW 0xC0000091u
#define EXCEPTION_FLT_UNDERFLOW 0xC0000093u
#define EXCEPTION_FLT_INEXACT_RESULT 0xC000008Fu
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_ARRAY_BOUNDS_EXCEEDED 0xC000008Cu

typedef void (*_se_translator_function)(unsigned int uiCode, EXCEPTION_POINTERS* pExceptionPointers);

// Installs the translator for the calling thread and returns the previous one. Null removes it; the reports of
// the other crashes stay.
_se_translator_function _set_se_translator(_se_translator_function pTranslator);

// Makes ready what the reports need (the unwinder, the executable's symbols): it allocates, which a signal handler
// must not. Installing a translator does it; a program that may write a report without one calls it at start-up.
void Win32PrepareCrashReports();

// From a signal handler: writes pHeading, the calling thread's name and id and the frames of the handler's context
// (its ucontext_t) on the descriptor.
void Win32WriteThreadReport(int iFd, const char* pHeading, const void* pContext);

// From a signal handler: asks every other thread of the process, by iAskSignal sent to each, for the frames where it
// stands, waits for their answers lBudgetMs in all, and writes each as Win32WriteThreadReport does, headed pHeading;
// a thread that gave none is named with the reason (it blocks that signal, did not answer in time). The handler of
// iAskSignal must pass each signal to Win32AnswerTraceRequest first.
void Win32WriteOtherThreadsReports(int iFd, const char* pHeading, int iAskSignal, long lBudgetMs);

// In the handler of the asking signal: true when this signal was such a request, now answered (or answered too
// late); false when it is the signal's other use.
bool Win32AnswerTraceRequest(const siginfo_t* pInfo, const void* pContext);

// Names the calling thread as crash reports and debuggers show it; the host keeps the first 15 characters.
void Win32NameThread(const char* pName);

// First thing on a thread the program starts other than through _beginthreadex (which does this for its own):
// names it (null keeps the name it inherited) and gives it a stack of its own for the crash handlers, freed when
// the thread ends. A thread that has one already (a sanitizer gives every thread one) keeps it.
void Win32PrepareThread(const char* pName);
