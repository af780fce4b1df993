// A file that reports reading progress in percent and the fact of writing
// in a frame's status bar: the rich-text document opens its files through
// it, so a long text shows how far loading is and saving shows a wait text.
#pragma once
#include <string>

#include "fc/fc_file.h"
#include "model/model_export.h"

// The frame whose status bar shows the texts.
class CTrackFrame {
 public:
  virtual ~CTrackFrame() = default;
  // Shows the text in the status bar and repaints it at once.
  virtual void SetMessageText(const std::string& text) = 0;
  // The status bar's idle message.
  virtual std::string IdleMessage() const { return "Ready"; }
};

class MODEL_API CTrackFile : public fc::CFile {
 public:
  // Loads the texts 7857 ("%d%% complete"), 7858 (the completion text) and
  // 7859 ("Saving File.  Please Wait."); the frame may be null.
  explicit CTrackFile(CTrackFrame* frame);
  // Reports 100 percent, puts the idle message back and closes the file
  // (a written file is committed; a failure leaves the old file).
  ~CTrackFile() override;
  // Opens through the framework; reading alone sets the total length to
  // the file's length, writing sets it to 0. Null on failure, as the
  // opener deletes the object then: use the result.
  static CTrackFile* OpenTracked(const std::string& path, unsigned flags, CTrackFrame* frame,
                                 fc::CFileException* error = nullptr);
  // Names the file without opening anything.
  void SetFilePath(const std::string& path) { m_path = path; }
  size_t Read(void* buf, size_t n) override;
  void Write(const void* buf, size_t n) override;

 private:
  void Report(int percent);
  void Show(const std::string& text);

  int m_lastPercent = -1;
  long long m_total = 0;
  CTrackFrame* m_frame;
  std::string m_progress, m_complete, m_saving;
};
