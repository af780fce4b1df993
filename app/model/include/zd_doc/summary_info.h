// The summary information of a document: the standard property set
// (title, author, revision, times, page count, application name) that other
// programs show for the file, kept in memory and written into the stream
// "\005SummaryInformation" at every save.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "model/model_export.h"

// Property ids of the summary section.
enum : uint32_t {
  PID_CODEPAGE = 1, PID_TITLE = 2, PID_SUBJECT = 3, PID_AUTHOR = 4, PID_KEYWORDS = 5,
  PID_COMMENTS = 6, PID_TEMPLATE = 7, PID_LASTAUTHOR = 8, PID_REVNUMBER = 9, PID_EDITTIME = 10,
  PID_LASTPRINTED = 11, PID_CREATE_DTM = 12, PID_LASTSAVE_DTM = 13, PID_PAGECOUNT = 14,
  PID_APPNAME = 18
};

MODEL_API extern const char* const kSummaryStreamName;  // "\005SummaryInformation"

class MODEL_API CSummaryInfo {
 public:
  // The default set: code page 1252, empty strings, revision "0", times 0.
  CSummaryInfo();

  // Strings (ids 2 to 8 and 18) in UTF-8. Read from any code page the set
  // names (UTF-16 strings too); written as Windows-1252 under code page 1252.
  void SetString(uint32_t id, const std::string& value);
  std::string GetString(uint32_t id) const;

  void StartEditTimeCount();                // editing starts now
  void RecordCreateDate();                  // created now
  void RecordSaveDate();                    // last saved now
  uint64_t RecordPrintDate();               // last printed now; the previous value
  void SetLastPrinted(uint64_t filetime) { m_times[1] = filetime; }
  void IncrRevNum();                        // revision read as a number, plus one
  void AddCountToEditTime();                // editing time plus the time since the start
  void SetNumPages(int32_t n) { m_pageCount = n; }
  // Revision "0", editing, print, save and creation times 0.
  void ResetStatistics();

  // Text forms: the revision as stored; "%lu min"; a date in the user's
  // locale (empty for 0); "%lu".
  std::string GetRevNum() const { return GetString(PID_REVNUMBER); }
  std::string GetEditTimeText() const;
  static std::string DateText(uint64_t filetime);
  std::string GetNumPagesText() const;

  uint64_t EditTime() const { return m_editTime; }
  uint64_t LastPrinted() const { return m_times[1]; }
  uint64_t Created() const { return m_times[2]; }
  uint64_t LastSaved() const { return m_times[3]; }
  int32_t PageCount() const { return m_pageCount; }
  uint64_t EditStart() const { return m_editStart; }
  // Test seams: the clock and the editing start.
  void SetEditStart(uint64_t filetime) { m_editStart = filetime; }
  void SetEditTime(uint64_t duration) { m_editTime = duration; }

  // The property-set stream: header (byte order FFFE, format 0, system
  // 0x0002000A, null class id, one section) and the summary section.
  std::vector<uint8_t> Write() const;
  // Reads a property-set stream. False for bytes that are no property set;
  // a set without a summary section gives the default set (true). Values of
  // unknown ids or types are skipped; nothing is read beyond the bytes.
  bool Read(const uint8_t* data, size_t size);

 private:
  std::string m_strings[8];   // ids 2..8 at 0..6, 18 at 7
  std::string m_revision;
  uint64_t m_editTime = 0;
  uint64_t m_times[4] = {0, 0, 0, 0};  // unused, printed, created, saved
  int32_t m_pageCount = 0;
  uint64_t m_editStart = 0;
};
