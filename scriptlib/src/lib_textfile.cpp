// Text files of unknown code page read as Windows-1252: the choice between
// UTF-8 and Windows-1252 made once for the whole text, then the conversion
// chunk by chunk.
#include "lib_textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "xlib/x_interrupt.h"
#include "xlib/x_regular.h"
#include "xlib/x_utf8.h"

namespace lmlib {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

bool has_zero_byte(uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; }

bool ends_text(unsigned char c, bool eof_mark) { return c == 0 || (eof_mark && c == 26); }

// The index of the first byte at p that is not ASCII or ends the text (n
// when there is none); eight bytes at a time where it can.
size_t ascii_run(const char* p, size_t n, bool eof_mark) {
  size_t i = 0;
  while (n - i >= 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    if ((v & kHighs) || has_zero_byte(v) || (eof_mark && has_zero_byte(v ^ (kOnes * 26)))) break;
    i += 8;
  }
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80 || ends_text(c, eof_mark)) break;
  }
  return i;
}

// The length of the UTF-8 sequence a byte starts, 0 when none can start
// with it.
size_t sequence_length(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// Checks a text that comes in pieces for well-formed UTF-8; a sequence may
// be cut between two pieces.
class Utf8Check {
 public:
  explicit Utf8Check(bool eof_mark) : eof_mark_(eof_mark) {}
  // False as soon as the text is known not to be UTF-8.
  bool Feed(const char* p, size_t n) {
    size_t i = 0;
    if (cut_) {
      size_t want = sequence_length(static_cast<unsigned char>(seq_[0]));
      while (cut_ < want && i < n) seq_[cut_++] = p[i++];
      if (cut_ < want) return true;
      uint32_t cp;
      if (x_utf8_decode(seq_, want, &cp) != want) return false;
      cut_ = 0;
    }
    while (i < n) {
      i += ascii_run(p + i, n - i, eof_mark_);
      if (i == n) break;
      auto c = static_cast<unsigned char>(p[i]);
      if (c < 0x80) {
        ended_ = true;  // the end of the text: what follows is not looked at
        return true;
      }
      size_t want = sequence_length(c);
      if (!want) return false;
      if (n - i < want) {
        std::memcpy(seq_, p + i, n - i);
        cut_ = n - i;
        return true;
      }
      uint32_t cp;
      if (x_utf8_decode(p + i, want, &cp) != want) return false;
      i += want;
    }
    return true;
  }
  bool ended() const { return ended_; }
  // At the end of the text: false when a sequence is left cut short.
  bool Finish() const { return cut_ == 0; }

 private:
  bool eof_mark_;
  bool ended_ = false;
  char seq_[4] = {};
  size_t cut_ = 0;
};

}  // namespace

FILE* open_text_file(const std::string& path, const char** why) {
  *why = nullptr;
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && x_interrupt_retry(errno));
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int code = errno;
    close(fd);
    errno = code;
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    *why = "it is a folder, not a file";
    errno = EISDIR;
    return nullptr;
  }
  // A FIFO read without waiting tells its writer: the end at once when
  // there is none, "try again" when one is there with nothing to say yet.
  // A byte read so to find out goes back into the stream.
  int probe = EOF;
  if (S_ISFIFO(st.st_mode)) {
    unsigned char byte;
    ssize_t r;
    do {
      r = read(fd, &byte, 1);
    } while (r < 0 && x_interrupt_retry(errno));
    if (r == 0) {
      close(fd);
      *why = "it is a FIFO no program writes to";
      errno = EPIPE;
      return nullptr;
    }
    if (r < 0 && errno != EAGAIN) {
      const int code = errno;
      close(fd);
      errno = code;
      return nullptr;
    }
    if (r == 1) probe = byte;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // A FIFO's stream reads through x_read_or_stop, so that a request to
  // stop ends its read whatever the writer does (a burst and then a pause).
  FILE* f = x_fdopen_input(fd);
  if (!f) {
    const int code = errno;
    close(fd);
    errno = code;
    return nullptr;
  }
  if (probe != EOF) std::ungetc(probe, f);
  return f;
}

TextFile::TextFile(FILE* f, bool eof_mark_ends) : f_(f), eof_mark_(eof_mark_ends) {}

TextFile::~TextFile() {
  if (f_) std::fclose(f_);
}

// The file's next bytes: first those read ahead while deciding.
size_t TextFile::Raw(char* buf, size_t n) {
  if (held_at_ < held_.size()) {
    size_t k = std::min(n, held_.size() - held_at_);
    std::memcpy(buf, held_.data() + held_at_, k);
    held_at_ += k;
    if (held_at_ == held_.size()) held_.clear(), held_at_ = 0;
    return k;
  }
  // A failed read ends the text: the stream would try again, and a FIFO's
  // read would wait for its writer once more after the signal that asked
  // to stop had cut it short.
  if (failed_) return 0;
  for (;;) {
    errno = 0;
    const size_t got = std::fread(buf, 1, n, f_);
    if (!std::ferror(f_)) return got;
    if (!x_interrupt_retry(errno)) {
      failed_ = true;
      return got;
    }
    std::clearerr(f_);  // a signal that asks nothing: read on
    if (got > 0) return got;
  }
}

// Whether the text from p on (the n bytes read, then the rest of the file)
// is well-formed UTF-8. The file is read on to the end of the text and then
// set back; a file that cannot seek keeps what was read for Raw.
bool TextFile::RestIsUtf8(const char* p, size_t n) {
  Utf8Check check(eof_mark_);
  if (!check.Feed(p, n)) return false;
  const off_t at = held_.empty() ? ftello(f_) : -1;
  std::vector<char> chunk(size_t(1) << 16);
  bool ok = true;
  while (!check.ended()) {
    errno = 0;
    size_t got = std::fread(chunk.data(), 1, chunk.size(), f_);
    if (at < 0) held_.append(chunk.data(), got);
    if (std::ferror(f_)) {
      // As in Raw: the text ends where a read failed.
      if (!x_interrupt_retry(errno)) {
        failed_ = true;
        if (!check.Feed(chunk.data(), got)) ok = false;
        break;
      }
      std::clearerr(f_);
    } else if (got == 0) {
      break;
    }
    if (!check.Feed(chunk.data(), got)) {
      ok = false;
      break;
    }
  }
  ok = ok && check.Finish();
  if (at >= 0) {
    std::clearerr(f_);
    if (fseeko(f_, at, SEEK_SET) != 0) return false;  // cannot happen where ftello worked
  }
  return ok;
}

// Decodes the n raw bytes at buf in place (a character never takes more
// bytes in Windows-1252 than in UTF-8); a sequence cut at the end waits in
// carry_ for the next chunk unless `last`. The count of bytes put out.
size_t TextFile::Convert(char* buf, size_t n, bool last) {
  size_t o = 0, i = 0;
  while (i < n) {
    auto c = static_cast<unsigned char>(buf[i]);
    if (c < 0x80) {
      if (ends_text(c, eof_mark_)) {
        // The text ends here; the bytes behind it go on as they are.
        kind_ = Kind::bytes;
        std::memmove(buf + o, buf + i, n - i);
        at_start_ = false;
        return o + (n - i);
      }
      if (c == '\n') ++line_;
      buf[o++] = char(c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t len = x_utf8_decode(buf + i, n - i, &cp);
    if (len == 0) {
      if (!last && n - i < sequence_length(c)) {
        carry_.assign(buf + i, n - i);
        break;
      }
      buf[o++] = char(c);  // not UTF-8 after all (the file changed): the byte
      ++i;
      continue;
    }
    if (!(cp == 0xFEFF && at_start_ && i == 0)) {  // a byte-order mark is no text
      int b = x_unicode_to_cp1252(cp);
      if (b < 0 && !lost_) lost_ = xtext::Lost{std::string(buf + i, len), line_};
      // Where byte 26 ends the text, the marker for a lost character would
      // end it too, so such a reader gets a plain '?' (still said once).
      buf[o++] = b >= 0 ? char(b) : eof_mark_ ? '?' : xtext::kLacking;
    }
    i += len;
  }
  if (n) at_start_ = false;
  return o;
}

size_t TextFile::Read(char* buf, size_t n) {
  if (kind_ == Kind::utf8) {
    for (;;) {
      size_t k = carry_.size();
      std::memcpy(buf, carry_.data(), k);
      carry_.clear();
      size_t got = Raw(buf + k, n - k);
      if (got == 0 && k == 0) return 0;
      size_t out = Convert(buf, k + got, got == 0);
      if (out > 0) return out;
    }
  }
  size_t got = Raw(buf, n);
  if (kind_ == Kind::bytes || got == 0) return got;
  // Undecided: the text so far is ASCII, the same in both code pages.
  size_t i = ascii_run(buf, got, eof_mark_);
  line_ += int(std::count(buf, buf + i, '\n'));  // the lines before a character that may be lost
  if (i < got && static_cast<unsigned char>(buf[i]) < 0x80) kind_ = Kind::bytes;  // ended, ASCII all through
  if (i == got || kind_ == Kind::bytes) {
    if (got) at_start_ = false;
    return got;
  }
  if (i > 0) at_start_ = false;
  kind_ = RestIsUtf8(buf + i, got - i) ? Kind::utf8 : Kind::bytes;
  if (kind_ == Kind::bytes) return got;
  size_t out = i + Convert(buf + i, got - i, false);
  return out > 0 ? out : Read(buf, n);
}

}  // namespace lmlib
