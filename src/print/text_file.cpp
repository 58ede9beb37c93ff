#include "print/text_file.h"

namespace teskmfd {

CTextFile textFile;

bool CTextFile::Open(const char* name) {
  // Binary mode: the CR LF line end is produced by Dispatch() itself, so the
  // file has the same bytes on every platform.
  if (m_pFile != nullptr) Close();
  m_pFile = std::fopen(name, "wb");
  m_bOpen = m_pFile != nullptr;
  return m_bOpen;
}

void CTextFile::Write(char c) {
  if (!m_bOpen) return;
  if (m_nLength + 1u >= kLineCapacity) return;
  m_szLine[m_nLength++] = c;
  m_szLine[m_nLength] = '\0';
}

void CTextFile::Dispatch() {
  if (m_bOpen) {
    for (const char* p = m_szLine; *p != '\0'; ++p) {
      if (*p == '\n') std::fputc('\r', m_pFile);
      std::fputc(static_cast<unsigned char>(*p), m_pFile);
    }
  }
  Clear();
}

void CTextFile::Clear() {
  m_nLength = 0;
  m_szLine[0] = '\0';
}

void CTextFile::Close() {
  if (m_pFile != nullptr) std::fclose(m_pFile);
  m_pFile = nullptr;
  m_bOpen = false;
  Clear();
}

}  // namespace teskmfd
