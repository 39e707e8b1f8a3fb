// Where a crashed or held thread is: the frames of its interrupted context, written from inside a signal handler.
// Every crash report says where through this one writer: the report of a crash on any thread, the report of a quit
// signal not served, and the store's crash file.
//
// What a report needs is made ready beforehand, outside any handler (PlatformPrepareCrashTrace): the unwinder
// (libunwind, loaded on its own so that it never stands in for the C++ run-time's exception handling) and the
// executable's own symbol table, internal-linkage functions included, read once and demangled. Writing a trace then
// takes no lock another thread can hold, allocates nothing and reads memory only after checking it can be read, so a
// jump to a bad address or a ruined stack gives a shorter trace, never a second fault:
// - the first frame is the interrupted program counter; when no loaded code lies there (a call through a bad
//   function pointer), the next is the return address at the stack pointer, the caller, and unwinding goes on from
//   there;
// - each frame is the module and the offset in it, then the function: from the prepared table in the executable,
//   from the module's own dynamic symbols in a shared library.
// Any thread may write a trace, several at once.
#pragma once

#include <cstdint>

// The general registers of a thread's context (x86-64), in the DWARF numbering: rax, rdx, rcx, rbx, rsi, rdi, rbp,
// rsp, r8 to r15.
struct SPlatformRegisters {
  std::uint64_t aulGeneral[16];
  std::uint64_t ulPc;
};

inline constexpr int gc_iPLATFORM_REGISTER_RSP = 7;
inline constexpr int gc_iPLATFORM_REGISTER_RBP = 6;

// Loads the unwinder and reads the executable's symbols, once; later calls return at once. Allocates: call it at
// start-up, never from a signal handler. False when the unwinder could not be loaded (traces then hold the program
// counter and the caller at the stack pointer only); PlatformCrashTraceProblem says why.
bool PlatformPrepareCrashTrace();
const char* PlatformCrashTraceProblem();

// The registers of a signal handler's context (its third argument, a ucontext_t).
SPlatformRegisters PlatformRegistersOf(const void* pUContext);

// Writes "Backtrace:" and one line a frame, at most iMaxFrames, each "  #N 0x<address> <module>+0x<offset>
// <function>+0x<offset>", and a closing line when the trace had to stop early. Signal-safe. 0 when every line was
// written, else the error (errno) of the write that failed.
int PlatformWriteTrace(int iFd, const SPlatformRegisters& registers, int iMaxFrames);

// The same into a caller's buffer (cut where it is full); returns the length written.
std::size_t PlatformFormatTrace(char* pBuffer, std::size_t uiSize, const SPlatformRegisters& registers,
                                int iMaxFrames);
