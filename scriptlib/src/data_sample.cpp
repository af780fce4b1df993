// The first step of reading a data file: the text decoded as it streams,
// cut into records, and the sample of its first lines that the reading is
// decided on.
#include <algorithm>

#include "data_reader_steps.h"

namespace lmlib::datafile {

namespace {

constexpr size_t kChunk = size_t(1) << 20;
// The sample: from the first line that looks like numbers, this many
// records or bytes at most; before it, at most kPreambleBytes of preamble.
constexpr size_t kSampleRecords = 4000;
constexpr size_t kSampleBytes = size_t(8) << 20;
constexpr size_t kPreambleBytes = size_t(64) << 20;
// A quoted cell may hold line ends: a record spans at most this many lines.
constexpr int kMaxRecordLines = 8;
// Past a byte that ends the text, this much of a file is looked at for
// text that follows; zeros as far (a sparse or preallocated file) end it
// quietly.
constexpr size_t kPadLook = size_t(1) << 20;
// The first bytes that tell UTF-16 without a byte-order mark.
constexpr size_t kFirstBytes = 64;

inline bool digit(char c) { return c >= '0' && c <= '9'; }
inline bool padding(char c) { return c == 0 || c == 26 || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void put_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// A line that looks like numbers: two tokens or more that start as numbers.
bool looks_numeric(const char* p, const char* e) {
  int n = 0;
  auto sep = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '|' || c == '"'; };
  while (p < e) {
    while (p < e && sep(*p)) ++p;
    if (p == e) break;
    const char* q = p;
    if (*q == '-' || *q == '+') ++q;
    if (q < e && *q == '.') ++q;
    if (q < e && digit(*q) && ++n >= 2) return true;
    while (p < e && !sep(*p)) ++p;
  }
  return false;
}

}  // namespace

bool well_formed_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t n = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (n == 0) return false;
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return true;
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}


// ---------------------------------------------------------------------------
// The text.

bool Decoder::Append(std::string& out, size_t n) {
  if (ended_) return false;
  if (!started_) Start();
  const size_t before = out.size();
  if (utf16_ == 0) {
    if (!pending_.empty()) {
      out += pending_;
      pending_.clear();
    } else {
      out.resize(before + n);
      size_t k = src_.Read(out.data() + before, n);
      out.resize(before + k);
      if (k == 0) {
        ended_ = true;
        return false;
      }
    }
  } else {
    raw_.resize(carry_.size() + n);
    std::memcpy(raw_.data(), carry_.data(), carry_.size());
    size_t k = src_.Read(raw_.data() + carry_.size(), n);
    size_t have = carry_.size() + k;
    carry_.clear();
    if (k == 0) {
      ended_ = true;
      if (have == 0) return false;
    }
    Utf16(raw_.data(), have, out);
    if (out.size() == before && !ended_) return true;
  }
  // The text ends at a zero byte or the end-of-file mark.
  const void* z = std::memchr(out.data() + before, 0, out.size() - before);
  const void* m = std::memchr(out.data() + before, 26, out.size() - before);
  if (z || m) {
    const size_t i = size_t(static_cast<const char*>(z && (!m || z < m) ? z : m) - out.data());
    stop_ = out[i];
    Padding(out, i + 1);
    size_t end = i;
    if (stopped_ && stop_ == 0) {
      // Text follows a zero byte: the line that holds it is broken and is
      // not read at all (its first half would read as a row of its own);
      // the text ends with the line before. The end-of-file mark ends the
      // text where it stands: what comes before it on its line is whole.
      // The records taken so far end at a line end, so none is cut.
      while (end > 0 && out[end - 1] != '\n' && out[end - 1] != '\r') --end;
    }
    out.resize(end);
    ended_ = true;
  }
  return out.size() > before || !ended_;
}

// Whether text follows the byte that ended the text (out[from] on, what
// is carried, then up to kPadLook bytes more of the source).
void Decoder::Padding(const std::string& out, size_t from) {
  // The zero bytes are counted while nothing else follows them (a file of
  // zero bytes is told as such, not as empty).
  bool zeros = stop_ == 0;
  uint64_t count = 1;
  auto text = [&](const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (!padding(p[i])) return true;
      zeros = zeros && p[i] == 0;
    }
    count += n;
    return false;
  };
  auto done = [&](bool to_end) {
    zeros_ = zeros ? count : 0;
    zeros_to_end_ = zeros && to_end;
  };
  if (text(out.data() + from, out.size() - from) || text(carry_.data(), carry_.size()) ||
      text(pending_.data(), pending_.size())) {
    stopped_ = true;
    return;
  }
  // A stream (a pipe, a FIFO) is not waited on for more: what it has given
  // is all that is looked at.
  if (src_.Size() == 0) return done(false);
  char buf[4096];
  for (size_t looked = 0; looked < kPadLook;) {
    const size_t k = src_.Read(buf, sizeof buf);
    if (k == 0) return done(true);
    if (text(buf, k)) {
      stopped_ = true;
      return;
    }
    looked += k;
  }
  done(false);
}

void Decoder::Start() {
  started_ = true;
  char b[kFirstBytes];
  size_t n = 0;
  while (n < kFirstBytes) {
    size_t k = src_.Read(b + n, kFirstBytes - n);
    if (k == 0) break;
    n += k;
  }
  auto u = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  size_t skip = 0;
  if (n >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
    skip = 3;
    bom_ = true;
  } else if (n >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
    utf16_ = 1;
    skip = 2;
  } else if (n >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
    utf16_ = 2;
    skip = 2;
  } else if (n >= 4) {
    // Without a byte-order mark: the first characters ASCII (or Latin-1)
    // in UTF-16, a zero byte beside each, on the same side in every pair.
    size_t le = 0, be = 0;
    for (size_t i = 0; i + 1 < n; i += 2) {
      le += u(i) != 0 && u(i + 1) == 0;
      be += u(i) == 0 && u(i + 1) != 0;
    }
    const size_t pairs = n / 2;
    if (be == 0 && le * 4 >= pairs * 3) utf16_ = 1;
    else if (le == 0 && be * 4 >= pairs * 3) utf16_ = 2;
  }
  if (utf16_) carry_.assign(b + skip, n - skip);
  else pending_.assign(b + skip, n - skip);
  if (n == 0) ended_ = true;
}

void Decoder::Utf16(const char* p, size_t n, std::string& out) {
  size_t i = 0;
  auto unit = [&](size_t at) {
    unsigned a = static_cast<unsigned char>(p[at]), b = static_cast<unsigned char>(p[at + 1]);
    return utf16_ == 1 ? (b << 8 | a) : (a << 8 | b);
  };
  while (i + 2 <= n) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 4 > n) {
        if (!ended_) break;  // the pair's second half comes with the next chunk
        put_utf8(out, 0xFFFD);
        i += 2;
        continue;
      }
      uint32_t d = unit(i + 2);
      if (d >= 0xDC00 && d < 0xE000) {
        put_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
        i += 4;
        continue;
      }
      put_utf8(out, 0xFFFD);
      i += 2;
      continue;
    }
    put_utf8(out, c >= 0xDC00 && c < 0xE000 ? 0xFFFD : c);
    i += 2;
  }
  if (i < n && !ended_) carry_.assign(p + i, n - i);
}

// ---------------------------------------------------------------------------
// Records.

Records::Records(Decoder& d) : dec_(d) {
  special_[unsigned('\n')] = special_[unsigned('\r')] = special_[unsigned('"')] = true;
}

bool Records::Next(Rec* r, bool keep) {
  for (;;) {
    int got = Split(r);
    if (got > 0) return true;
    if (got == 0) return false;
    if (!keep && scan_ > 0) {
      buf.erase(0, scan_);
      scan_ = 0;
    }
    stop_now();  // a chunk is a megabyte: a line of many is heard at each
    if (!dec_.Append(buf, kChunk)) eof_ = true;
  }
}

// 1: a record; 0: the end; -1: more text is needed.
int Records::Split(Rec* r) {
  const char* b = buf.data();
  const size_t end = buf.size();
  if (scan_ >= end) return eof_ ? 0 : -1;
  // On from where the last scan of this record stopped for more text.
  size_t i = scan_ + held_.at;
  int quotes = held_.quotes, lines = held_.lines;
  size_t first_end = held_.first_end == std::string::npos ? std::string::npos : scan_ + held_.first_end;
  size_t first_next = scan_ + held_.first_next;
  held_ = Held{};
  auto more = [&] {
    held_ = Held{i - scan_, quotes, lines,
                 first_end == std::string::npos ? std::string::npos : first_end - scan_, first_next - scan_};
    return -1;
  };
  for (;;) {
    while (i < end && !special_[static_cast<unsigned char>(b[i])]) ++i;
    if (i >= end) {
      if (!eof_) return more();
      if (quotes % 2 && first_end != std::string::npos) return Emit(r, first_end, first_next, 1);
      const int got = Emit(r, end, end, lines + 1);
      inside_ = true;  // the text ended within this record's last line
      return got;
    }
    if (b[i] == '"') {
      ++quotes;
      ++i;
      continue;
    }
    const size_t line_end = i;
    if (b[i] == '\r') {
      if (i + 1 >= end && !eof_) return more();  // a line feed may follow in the next chunk
      i += (i + 1 < end && b[i + 1] == '\n') ? 2 : 1;
    } else {
      i += 1;
    }
    ++lines;
    if (quotes % 2 == 0) return Emit(r, line_end, i, lines);
    if (first_end == std::string::npos) {
      first_end = line_end;
      first_next = i;
    }
    if (lines >= kMaxRecordLines) return Emit(r, first_end, first_next, 1);
  }
}

int Records::Emit(Rec* r, size_t rec_end, size_t next, int lines) {
  r->off = scan_;
  r->len = rec_end - scan_;
  r->line = line_;
  line_ += lines;
  scan_ = next;
  inside_ = false;
  return 1;
}

// ---------------------------------------------------------------------------
// The sample.

bool take_sample(Records& recs, const Decoder& dec, const Words& w, Sample* s, std::string* reason) {
  std::vector<Rec> sample;
  size_t look = std::string::npos;  // the index of the first line that looks like numbers
  size_t look_at = 0;               // its offset
  Rec rec;
  s->more = true;
  for (;;) {
    if (!recs.Next(&rec, true)) {
      s->more = false;
      break;
    }
    sample.push_back(rec);
    const char* b = recs.buf.data() + rec.off;
    if (look == std::string::npos) {
      if (looks_numeric(b, b + rec.len)) {
        look = sample.size() - 1;
        look_at = rec.off;
      } else if (rec.off > kPreambleBytes) {
        break;
      }
    } else if (sample.size() - look >= kSampleRecords || rec.off - look_at >= kSampleBytes) {
      break;
    }
  }
  if (sample.empty() || (sample.size() == 1 && sample[0].len == 0 && !s->more)) {
    if (sample.empty() && dec.zeros() > 0) {
      // Zero bytes where the text should start (a disk image, a file made
      // to its size and never written): what it holds, as far as looked.
      *reason = dec.zeros_to_end()
                    ? std::string(w("the file holds ", "Die Datei enthält ")) + whole(int64_t(dec.zeros())) +
                          w(" bytes, every one a zero byte: no text.", " Bytes, jedes ein Nullbyte: keinen Text.")
                    : std::string(w("the file holds no text: it starts with ",
                                    "Die Datei enthält keinen Text: sie beginnt mit ")) +
                          whole(int64_t(dec.zeros())) +
                          w(" zero bytes, and what follows them is not read.",
                            " Nullbytes, und was ihnen folgt, wird nicht gelesen.");
      return false;
    }
    *reason = w("the file is empty.", "Die Datei ist leer.");
    return false;
  }
  if (look == std::string::npos) {
    *reason = w("no line holds two numbers, a value of x and one of y.",
                "Keine Zeile enthält zwei Zahlen, einen Wert von x und einen von y.");
    return false;
  }
  s->look = look;
  s->lines.clear();
  s->numbers.clear();
  s->lines.reserve(sample.size());
  s->numbers.reserve(sample.size());
  for (const Rec& r : sample) {
    s->lines.emplace_back(recs.buf.data() + r.off, r.len);
    s->numbers.push_back(r.line);
  }
  s->cut = !s->more && sample.back().len > 0 && sample.back().off + sample.back().len == recs.buf.size();
  // UTF-8 by its marks; else each text by itself (a UTF-8 file with one
  // byte of Windows-1252 on one line keeps its names).
  s->utf8 = dec.utf16() || dec.bom();
  return true;
}

}  // namespace lmlib::datafile
