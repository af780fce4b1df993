// The progress-reporting file.
#include "zd_doc/track_file.h"

#include <cstdio>

#include "model/shell_services.h"

CTrackFile::CTrackFile(CTrackFrame* frame) : m_frame(frame) {
  m_progress = LoadResString(7857);
  m_complete = LoadResString(7858);
  m_saving = LoadResString(7859);
}

CTrackFile::~CTrackFile() {
  Report(100);
  if (m_frame) Show(m_frame->IdleMessage());
  try {
    Close();
  } catch (...) {
    // A destructor may not throw. Writers close the file themselves and report a failure; a file
    // still open here was left by one, and the abort drops its bytes.
    Abort();
  }
}

CTrackFile* CTrackFile::OpenTracked(const std::string& path, unsigned flags, CTrackFrame* frame,
                                    fc::CFileException* error) {
  auto* f = new CTrackFile(frame);
  if (!f->Open(path, flags, error)) {
    f->m_frame = nullptr;  // nothing to report for a file never opened
    delete f;
    return nullptr;
  }
  const bool readOnly = (flags & (modeWrite | modeReadWrite)) == 0;
  f->m_total = readOnly ? static_cast<long long>(f->GetLength()) : 0;
  return f;
}

size_t CTrackFile::Read(void* buf, size_t n) {
  size_t got = CFile::Read(buf, n);
  if (m_total) Report(int(static_cast<long long>(GetPosition()) * 100 / m_total));
  return got;
}

void CTrackFile::Write(const void* buf, size_t n) {
  CFile::Write(buf, n);
  Show(m_saving);
}

void CTrackFile::Report(int percent) {
  if (!m_frame || percent == m_lastPercent) return;
  m_lastPercent = percent;
  const std::string& format = percent == 100 ? m_complete : m_progress;
  char buf[256];
  std::snprintf(buf, sizeof buf, format.c_str(), percent);
  Show(buf);
}

void CTrackFile::Show(const std::string& text) {
  if (m_frame) m_frame->SetMessageText(text);
}
