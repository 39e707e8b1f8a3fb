// Text written from inside a signal handler (the crash reports): fixed buffers filled without allocation, and
// writes straight to a descriptor. Everything here is async-signal-safe; any thread may use it.
#pragma once

#include <cstddef>
#include <cstdint>

// Appends text to a caller's fixed buffer, always terminated; what does not fit is cut.
class PlatformFixedText {
 public:
  PlatformFixedText(char* pBuffer, std::size_t uiSize);
  PlatformFixedText& add(const char* pText);
  PlatformFixedText& addDecimal(std::uint64_t ulValue);
  // "0x" and exactly iDigits upper-case digits (at most 16); with iDigits 0, as many as the value needs.
  PlatformFixedText& addHex(std::uint64_t ulValue, int iDigits);
  const char* text() const { return mp_buffer; }
  std::size_t length() const { return m_uiLength; }

 private:
  char* mp_buffer;
  std::size_t m_uiSize;
  std::size_t m_uiLength = 0;
};

// Writes all of the text to the descriptor, going on after an interrupted write; a failing write ends it. Whether
// all of it was written (errno says why not).
bool PlatformWriteText(int iFd, const char* pText, std::size_t uiLength);
bool PlatformWriteText(int iFd, const char* pText);
bool PlatformWriteText(int iFd, const PlatformFixedText& text);
