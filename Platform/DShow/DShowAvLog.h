// FFmpeg's own log, kept off the standard error. FFmpeg logs from whichever thread calls it (the graph's thread
// opening a movie, the decoding thread, the streaming thread converting a frame); each line goes to the movie whose
// work that thread is doing at the time (a CMovieLogScope names it), whose problems are then said in one line of the
// stand-in's own. Only errors count: FFmpeg's warnings and notes say nothing about a movie the player needs to know.
// A line logged outside any movie's work is said as the stand-in's own line, errors only.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace DShowInternal {

// What went wrong while one movie was read and decoded: the first error's text and how many there were.
class CMovieProblems {
 public:
  explicit CMovieProblems(std::string path) : m_path(std::move(path)) {}
  // One error of FFmpeg's (its text may be part of a line: the line ends at its '\n'), or one packet or frame a
  // decoder refused with the error code's text. Any thread.
  void noteLogged(const char* pComponent, const char* pText);
  void noteRefused(const char* pWhat, const std::string& why);
  // Says the problems noted so far in one line naming the movie, once for the movie's life: later calls, and
  // problems noted after it, say nothing. Nothing when there were none.
  void report();
  // Nothing is to be said of this movie any more (its opening failed, and that was said).
  void silence();

 private:
  void noteLocked(const std::string& cause);

  std::mutex m_mutex;
  const std::string m_path;
  std::string m_first;    // the first problem
  std::string m_partial;  // an error line FFmpeg has not ended yet
  std::string m_partialComponent;
  std::uint32_t m_uiCount = 0;
  bool m_bSaid = false;
};

// While it lives, FFmpeg's lines logged on this thread belong to the movie (scopes nest; null names none).
class CMovieLogScope {
 public:
  explicit CMovieLogScope(CMovieProblems* pProblems);
  ~CMovieLogScope();
  CMovieLogScope(const CMovieLogScope&) = delete;
  CMovieLogScope& operator=(const CMovieLogScope&) = delete;

 private:
  CMovieProblems* mp_pPrevious;
};

}  // namespace DShowInternal

// The callback handed to FFmpeg's av_log_set_callback when the libraries load.
extern "C" void DShowAvLogLine(void* pContext, int iLevel, const char* pFormat, va_list args);
