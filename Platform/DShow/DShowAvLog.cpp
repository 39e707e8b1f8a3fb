// FFmpeg's log lines, routed to the movie they belong to.
extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>

#include "Platform/DShow/DShowAvLog.h"

namespace DShowInternal {

namespace {

// The movie whose work this thread is doing.
thread_local CMovieProblems* t_pCurrentMovie = nullptr;

// The name FFmpeg gives the part that logs (the codec, the container, the scaler), as its own lines show it.
const char* componentOf(void* pContext) {
  // With no context, FFmpeg's generic name stands in, so every line still names some component.
  if (pContext == nullptr) return "FFmpeg";
  // FFmpeg's logging contexts begin with a pointer to their AVClass, so the context's first field
  // is read as one. A null class falls back to the generic name.
  const AVClass* pClass = *static_cast<const AVClass* const*>(pContext);
  if (pClass == nullptr) return "FFmpeg";
  const char* pName = pClass->item_name != nullptr ? pClass->item_name(pContext) : pClass->class_name;
  return pName != nullptr ? pName : "FFmpeg";
}

// Trailing newlines, carriage returns and spaces go, so "bad header\r\n" becomes "bad header". A
// line of only such characters becomes empty, and callers then drop it.
std::string withoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

void CMovieProblems::noteLocked(const std::string& cause) {
  // The old count is tested before it rises, so only the first cause keeps its text and later ones
  // only count. Three errors report the first, then "(and 2 more errors)".
  if (m_uiCount++ == 0) m_first = cause;
}

void CMovieProblems::noteLogged(const char* pComponent, const char* pText) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The component is taken from the call that starts a line, so text added by later calls keeps
  // that first name.
  if (m_partial.empty()) m_partialComponent = pComponent;
  m_partial += pText;
  // A line ends at its '\n'; FFmpeg may log one line in several calls.
  for (size_t uiEnd = m_partial.find('\n'); uiEnd != std::string::npos; uiEnd = m_partial.find('\n')) {
    const std::string line = withoutLineEnd(m_partial.substr(0, uiEnd));
    // The line and its '\n' are cut off; any text after it stays in m_partial for the next call or
    // for report().
    m_partial.erase(0, uiEnd + 1);
    if (!line.empty()) noteLocked(m_partialComponent + ": " + line);
  }
}

void CMovieProblems::noteRefused(const char* pWhat, const std::string& why) {
  std::lock_guard<std::mutex> lock(m_mutex);
  noteLocked(std::string(pWhat) + " (" + why + ")");
}

void CMovieProblems::silence() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bSaid = true;
}

void CMovieProblems::report() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_partial.empty()) {
    // A line FFmpeg never ended is counted now, before deciding whether there is anything to say.
    const std::string line = withoutLineEnd(m_partial);
    m_partial.clear();
    if (!line.empty()) noteLocked(m_partialComponent + ": " + line);
  }
  // Once silence() or an earlier report() has set m_bSaid, problems are still counted but never
  // printed.
  if (m_bSaid || m_uiCount == 0) return;
  m_bSaid = true;
  const std::string more =
      m_uiCount > 1 ? " (and " + std::to_string(m_uiCount - 1) + " more error" + (m_uiCount > 2 ? "s" : "") + ")" : "";
  std::fprintf(stderr, "DirectShow stand-in: the movie %s is damaged: %s%s; what decodes of it is played\n",
               m_path.c_str(), m_first.c_str(), more.c_str());
}

// The thread's previous movie is kept so that nested scopes restore it in reverse order.
CMovieLogScope::CMovieLogScope(CMovieProblems* pProblems) : mp_pPrevious(t_pCurrentMovie) {
  t_pCurrentMovie = pProblems;
}

CMovieLogScope::~CMovieLogScope() { t_pCurrentMovie = mp_pPrevious; }

}  // namespace DShowInternal

extern "C" void DShowAvLogLine(void* pContext, int iLevel, const char* pFormat, va_list args) {
  // Panic, fatal and error have lower numbers than AV_LOG_ERROR's successors, so warnings, info
  // and debug lines are dropped here.
  if (iLevel > AV_LOG_ERROR) return;
  char szText[1024];
  // vsnprintf cuts text past 1023 characters and always ends the buffer with a terminator.
  std::vsnprintf(szText, sizeof(szText), pFormat, args);
  const char* pComponent = DShowInternal::componentOf(pContext);
  // With a movie named on this thread, the text is collected, partial lines included, for its
  // one-line report. Otherwise each call is printed at once as a line of its own.
  if (DShowInternal::CMovieProblems* pMovie = DShowInternal::t_pCurrentMovie) {
    pMovie->noteLogged(pComponent, szText);
    return;
  }
  const std::string line = DShowInternal::withoutLineEnd(szText);
  if (!line.empty()) std::fprintf(stderr, "DirectShow stand-in: FFmpeg (%s): %s\n", pComponent, line.c_str());
}
