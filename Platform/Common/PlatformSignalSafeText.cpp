/*
 * Builds text in caller-owned fixed buffers without allocating, then writes it to a descriptor in
 * as many write calls as it takes; numbers become digits in a stack array before going through
 * add, so every append is cut the same way.
 */
#include "Platform/Common/PlatformSignalSafeText.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

// The buffer must hold at least one byte; terminating at once makes text() valid before any add.
PlatformFixedText::PlatformFixedText(char* pBuffer, std::size_t uiSize) : mp_buffer(pBuffer), m_uiSize(uiSize) {
  mp_buffer[0] = '\0';
}

PlatformFixedText& PlatformFixedText::add(const char* pText) {
  // Stopping one short of m_uiSize keeps room for the terminator: a 10-byte buffer holds at most 9
  // characters.
  while (*pText != '\0' && m_uiLength + 1 < m_uiSize) {
    mp_buffer[m_uiLength++] = *pText++;
  }
  mp_buffer[m_uiLength] = '\0';
  return *this;
}

PlatformFixedText& PlatformFixedText::addDecimal(std::uint64_t ulValue) {
  char digits[24];
  int iCount = 0;
  // A do-while, so a value of 0 still gives "0".
  do {
    digits[iCount++] = char('0' + ulValue % 10);
    ulValue /= 10;
  } while (ulValue != 0);
  char text[24];
  for (int i = 0; i < iCount; ++i) {
    text[i] = digits[iCount - 1 - i];
  }
  text[iCount] = '\0';
  return add(text);
}

PlatformFixedText& PlatformFixedText::addHex(std::uint64_t ulValue, int iDigits) {
  if (iDigits <= 0) {
    iDigits = 1;
    // For 0x1A3: shifts by 4 and 8 leave non-zero bits, by 12 none, so three digits, "0x1A3".
    while (iDigits < 16 && (ulValue >> (4 * iDigits)) != 0) {
      ++iDigits;
    }
  }
  char text[20] = "0x";
  for (int i = 0; i < iDigits; ++i) {
    text[2 + i] = "0123456789ABCDEF"[(ulValue >> (4 * (iDigits - 1 - i))) & 0xF];
  }
  text[2 + iDigits] = '\0';
  return add(text);
}

bool PlatformWriteText(int iFd, const char* pText, std::size_t uiLength) {
  while (uiLength > 0) {
    const ssize_t iResult = ::write(iFd, pText, uiLength);
    if (iResult < 0 && errno == EINTR) {
      continue;
    }
    if (iResult <= 0) {
      // A write of zero bytes sets no errno, so EIO stands in as the reason the caller reads.
      if (iResult == 0) {
        errno = EIO;
      }
      return false;
    }
    pText += iResult;
    uiLength -= std::size_t(iResult);
  }
  return true;
}

bool PlatformWriteText(int iFd, const char* pText) { return PlatformWriteText(iFd, pText, std::strlen(pText)); }

bool PlatformWriteText(int iFd, const PlatformFixedText& text) {
  return PlatformWriteText(iFd, text.text(), text.length());
}
