// The summary information property set of a document and its stream form.
#include "zd_doc/summary_info.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <iconv.h>
#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fc/fc_codepage.h"
#include "storage/cfb.h"
#include "xlib/x_crossing.h"
#include "xlib/x_le.h"

const char* const kSummaryStreamName = "\005SummaryInformation";

namespace {

// FMTID_SummaryInformation {F29F85E0-4FF9-1068-AB91-08002B27B3D9} in its
// stored byte order.
const uint8_t kFmtidSummary[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                   0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
enum : uint32_t { VT_I2 = 2, VT_I4 = 3, VT_LPSTR = 30, VT_LPWSTR = 31, VT_FILETIME = 64 };
constexpr uint64_t kUnitsPerMinute = 600000000ull;

int StringSlot(uint32_t id) {
  if (id >= PID_TITLE && id <= PID_LASTAUTHOR) return int(id - PID_TITLE);
  if (id == PID_REVNUMBER) return -2;
  if (id == PID_APPNAME) return 7;
  return -1;
}

void PutUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// The system's one Windows-1252 table (every byte has a character).
std::string FromCp1252(const std::string& bytes) { return fc::Cp1252ToUtf8(bytes); }

// UTF-16 code units (little- or big-endian) to UTF-8; unpaired surrogates
// become U+FFFD.
std::string FromUtf16(const uint8_t* p, size_t units, bool bigEndian) {
  std::string out;
  auto unit = [&](size_t i) -> uint32_t {
    return bigEndian ? uint32_t(p[2 * i] << 8 | p[2 * i + 1]) : uint32_t(p[2 * i] | p[2 * i + 1] << 8);
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    PutUtf8(out, c);
  }
  return out;
}

// Windows code pages, as the code page property of a summary stream gives
// them.
enum CodePage : uint16_t {
  kCpWindows1252 = 1252,
  kCpUtf8 = 65001,
  kCpUtf16Le = 1200,
  kCpUtf16Be = 1201,
  kCpUtf7 = 65000,
  kCpUsAscii = 20127,
  kCpMacRoman = 10000,
  kCpKoi8R = 20866,
  kCpKoi8U = 21866,
  kCpEucJp = 20932,
  kCpEucKr = 51949,
  kCpGb18030 = 54936,
  kCpGbk = 936,
  kCpBig5 = 950,
  kCpIso2022Jp = 50220,
  kCpIso8859First = 28591,  // ISO-8859-1; ISO-8859-n is kCpIso8859First + n - 1
  kCpIso8859Last = 28606,   // ISO-8859-16
};

// The iconv name of a Windows code page ("" when there is none to try).
std::string IconvName(uint16_t codePage) {
  switch (codePage) {
    case kCpUsAscii: return "ASCII";
    case kCpMacRoman: return "MACINTOSH";
    case kCpKoi8R: return "KOI8-R";
    case kCpKoi8U: return "KOI8-U";
    case kCpEucJp: return "EUC-JP";
    case kCpEucKr: return "EUC-KR";
    case kCpGb18030: return "GB18030";
    case kCpGbk: return "GBK";
    case kCpBig5: return "BIG5";
    case kCpIso2022Jp: return "ISO-2022-JP";
    case kCpUtf7: return "UTF-7";
    default: break;
  }
  if (codePage >= kCpIso8859First && codePage <= kCpIso8859Last)
    return "ISO-8859-" + std::to_string(codePage - kCpIso8859First + 1);
  return "CP" + std::to_string(codePage);
}

// Single-byte or multi-byte text of a code page as UTF-8: 1252 (and an
// unknown code page) by its table, 65001 as it is (invalid sequences made
// U+FFFD), others through iconv.
std::string DecodeText(const std::string& bytes, uint16_t codePage) {
  if (codePage == kCpWindows1252 || bytes.empty()) return FromCp1252(bytes);
  if (codePage == kCpUtf8) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdString();
  iconv_t cd = iconv_open("UTF-8", IconvName(codePage).c_str());
  if (cd == iconv_t(-1)) return FromCp1252(bytes);
  std::string out(bytes.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t toLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &to, &toLeft) != size_t(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // A byte the code page does not know: U+FFFD, and on.
    if (toLeft < 3) break;
    std::memcpy(to, "\xEF\xBF\xBD", 3);
    to += 3;
    toLeft -= 3;
    ++in;
    --inLeft;
  }
  iconv_close(cd);
  out.resize(out.size() - toLeft);
  return out;
}

// UTF-8 text as Windows-1252 bytes; a character the code page has not
// becomes "?". Other programs read these properties, so the script's marker
// for a lost character (0x1A) does not go into the file.
std::string ToCp1252(const std::string& text) {
  return xtext::leaving_script(fc::Utf8ToCp1252(text));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  x_put_le32(b, v);
  out.insert(out.end(), b, b + 4);
}

}  // namespace

CSummaryInfo::CSummaryInfo() { m_revision = "0"; }

void CSummaryInfo::SetString(uint32_t id, const std::string& value) {
  int slot = StringSlot(id);
  if (slot == -2) m_revision = value;
  else if (slot >= 0) m_strings[slot] = value;
}

std::string CSummaryInfo::GetString(uint32_t id) const {
  int slot = StringSlot(id);
  if (slot == -2) return m_revision;
  return slot >= 0 ? m_strings[slot] : std::string();
}

void CSummaryInfo::StartEditTimeCount() { m_editStart = stg::filetime_now(); }
void CSummaryInfo::RecordCreateDate() { m_times[2] = stg::filetime_now(); }
void CSummaryInfo::RecordSaveDate() { m_times[3] = stg::filetime_now(); }

uint64_t CSummaryInfo::RecordPrintDate() {
  uint64_t previous = m_times[1];
  m_times[1] = stg::filetime_now();
  return previous;
}

void CSummaryInfo::IncrRevNum() {
  // A revision that does not start with a number counts as 0.
  unsigned long n = std::strtoul(m_revision.c_str(), nullptr, 10);
  if (m_revision.empty() || m_revision[0] < '0' || m_revision[0] > '9') n = 0;
  m_revision = std::to_string(n + 1);
}

void CSummaryInfo::AddCountToEditTime() {
  uint64_t now = stg::filetime_now();
  if (m_editStart && now > m_editStart) m_editTime += now - m_editStart;
  m_editStart = now;
}

void CSummaryInfo::ResetStatistics() {
  m_revision = "0";
  m_editTime = 0;
  m_times[1] = m_times[2] = m_times[3] = 0;
}

std::string CSummaryInfo::GetEditTimeText() const {
  uint64_t total = m_editTime;
  uint64_t now = stg::filetime_now();
  if (m_editStart && now > m_editStart) total += now - m_editStart;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu min", static_cast<unsigned long long>(total / kUnitsPerMinute));
  return buf;
}

std::string CSummaryInfo::DateText(uint64_t filetime) {
  if (!filetime) return {};
  const int64_t ms = int64_t((filetime - 116444736000000000ull) / 10000);
  QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
  return QLocale::system().toString(t, QLocale::ShortFormat).toStdString();
}

std::string CSummaryInfo::GetNumPagesText() const { return std::to_string(uint32_t(m_pageCount)); }

std::vector<uint8_t> CSummaryInfo::Write() const {
  // The properties in id order, each as (id, type, value bytes).
  struct Prop {
    uint32_t id;
    std::vector<uint8_t> bytes;  // type and value, padded to 4
  };
  std::vector<Prop> props;
  auto i2 = [&](uint32_t id, int16_t v) {
    std::vector<uint8_t> b;
    Put32(b, VT_I2);
    Put32(b, uint16_t(v));  // two bytes of value, two of padding
    props.push_back({id, b});
  };
  auto i4 = [&](uint32_t id, int32_t v) {
    std::vector<uint8_t> b;
    Put32(b, VT_I4);
    Put32(b, uint32_t(v));
    props.push_back({id, b});
  };
  // Strings are written as Windows-1252 under code page 1252, whatever the
  // file that was read had.
  auto str = [&](uint32_t id, const std::string& text) {
    const std::string s = ToCp1252(text);
    std::vector<uint8_t> b;
    Put32(b, VT_LPSTR);
    Put32(b, uint32_t(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    while (b.size() % 4) b.push_back(0);
    props.push_back({id, b});
  };
  auto ft = [&](uint32_t id, uint64_t v) {
    std::vector<uint8_t> b;
    Put32(b, VT_FILETIME);
    Put32(b, uint32_t(v));
    Put32(b, uint32_t(v >> 32));
    props.push_back({id, b});
  };
  i2(PID_CODEPAGE, kCpWindows1252);
  for (uint32_t id = PID_TITLE; id <= PID_LASTAUTHOR; ++id) str(id, GetString(id));
  str(PID_REVNUMBER, m_revision);
  ft(PID_EDITTIME, m_editTime);
  ft(PID_LASTPRINTED, m_times[1]);
  ft(PID_CREATE_DTM, m_times[2]);
  ft(PID_LASTSAVE_DTM, m_times[3]);
  i4(PID_PAGECOUNT, m_pageCount);
  str(PID_APPNAME, m_strings[7]);

  std::vector<uint8_t> section;
  uint32_t offset = 8 + 8 * uint32_t(props.size());
  Put32(section, 0);  // size, filled in below
  Put32(section, uint32_t(props.size()));
  for (const Prop& p : props) {
    Put32(section, p.id);
    Put32(section, offset);
    offset += uint32_t(p.bytes.size());
  }
  for (const Prop& p : props) section.insert(section.end(), p.bytes.begin(), p.bytes.end());
  x_put_le32(section.data(), uint32_t(section.size()));

  // Header: byte order, format 0, originating system (32-bit Windows 10.0),
  // null class id, one section (format id and offset 48).
  std::vector<uint8_t> out;
  out.push_back(0xFE);
  out.push_back(0xFF);
  out.push_back(0);
  out.push_back(0);
  Put32(out, 0x0002000Au);
  out.insert(out.end(), 16, 0);
  Put32(out, 1);
  out.insert(out.end(), kFmtidSummary, kFmtidSummary + 16);
  Put32(out, 48);
  out.insert(out.end(), section.begin(), section.end());
  return out;
}

bool CSummaryInfo::Read(const uint8_t* data, size_t size) {
  if (size < 28 || x_le16(data) != 0xFFFE) return false;
  uint32_t sections = x_le32(data + 24);
  if (sections > (size - 28) / 20) return false;
  const uint8_t* sec = nullptr;
  size_t secSize = 0;
  for (uint32_t i = 0; i < sections; ++i) {
    const uint8_t* entry = data + 28 + 20 * size_t(i);
    uint32_t off = x_le32(entry + 16);
    if (std::memcmp(entry, kFmtidSummary, 16) != 0) continue;
    if (off > size || size - off < 8) return false;
    uint32_t len = x_le32(data + off);
    if (len < 8 || len > size - off) return false;
    sec = data + off;
    secSize = len;
    break;
  }
  CSummaryInfo fresh;
  fresh.m_editStart = m_editStart;
  if (!sec) {  // no summary section: the default set
    *this = fresh;
    return true;
  }
  uint32_t count = x_le32(sec + 4);
  if (count > (secSize - 8) / 8) return false;
  // The code page first: it tells how the strings below are encoded,
  // wherever it stands in the section.
  uint16_t codePage = kCpWindows1252;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = x_le32(sec + 12 + 8 * size_t(i));
    if (x_le32(sec + 8 + 8 * size_t(i)) != PID_CODEPAGE || off > secSize || secSize - off < 8) continue;
    if ((x_le32(sec + off) & 0xFFFF) == VT_I2) codePage = x_le16(sec + off + 4);
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = x_le32(sec + 8 + 8 * size_t(i));
    uint32_t off = x_le32(sec + 12 + 8 * size_t(i));
    if (off > secSize || secSize - off < 8) continue;
    const uint8_t* v = sec + off;
    const size_t room = secSize - off - 4;  // bytes after the type
    uint32_t type = x_le32(v) & 0xFFFF;
    if (type == VT_I2 && id == PID_CODEPAGE) {
      continue;
    } else if (type == VT_I4 && id == PID_PAGECOUNT) {
      fresh.m_pageCount = int32_t(x_le32(v + 4));
    } else if (type == VT_FILETIME && room >= 8) {
      uint64_t t = x_le64(v + 4);
      if (id == PID_EDITTIME) fresh.m_editTime = t;
      else if (id >= PID_LASTPRINTED && id <= PID_LASTSAVE_DTM) fresh.m_times[id - PID_LASTPRINTED + 1] = t;
    } else if ((type == VT_LPSTR || type == VT_LPWSTR) && StringSlot(id) != -1) {
      if (room < 4) continue;
      // VT_LPWSTR counts UTF-16 characters; VT_LPSTR counts bytes, which are
      // UTF-16 code units under the UTF-16 code pages.
      const uint32_t n = x_le32(v + 4);
      const bool wide = type == VT_LPWSTR || codePage == kCpUtf16Le || codePage == kCpUtf16Be;
      const size_t bytes = type == VT_LPWSTR ? size_t(n) * 2 : n;
      if (bytes > room - 4 || (type == VT_LPWSTR && n > (room - 4) / 2)) continue;
      const uint8_t* text = v + 8;
      std::string s;
      if (wide) {
        size_t units = bytes / 2;
        const bool be = type == VT_LPSTR && codePage == kCpUtf16Be;
        for (size_t k = 0; k < units; ++k)
          if (!text[2 * k] && !text[2 * k + 1]) {
            units = k;
            break;
          }
        s = FromUtf16(text, units, be);
      } else {
        size_t len = 0;
        while (len < bytes && text[len]) ++len;
        s = DecodeText(std::string(reinterpret_cast<const char*>(text), len), codePage);
      }
      fresh.SetString(id, s);
    }
  }
  *this = fresh;
  return true;
}
