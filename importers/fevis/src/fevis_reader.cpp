// The FEVIS reader: file header (current and older layout), channel
// headers, cycle start tables and samples, plain or delta-compressed. All
// numbers in the file are big-endian.
#include <algorithm>
#include <cstring>

#include "fevis/fevis.h"
#include "xlib/x_file.h"

namespace fevis {
namespace {

constexpr uint8_t kMagic[4] = {0x87, 0x77, 0x67, 0x57};
constexpr uint64_t kHeaderEnd = 4 + 344;  // first channel header of the current layout

int16_t be16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }
int32_t be32(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift, because a top byte of 0x80 or more shifted
  // by 24 as int would overflow.
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
float bef(const uint8_t* p) {
  uint32_t u = uint32_t(be32(p));
  float f;
  // The bits are copied rather than the pointer cast, which keeps clear of the aliasing rules.
  std::memcpy(&f, &u, 4);
  return f;
}
std::string field_text(const uint8_t* p, size_t width) {
  const char* s = reinterpret_cast<const char*>(p);
  // A text that fills its whole field has no terminating zero, so the width bounds the search.
  return std::string(s, strnlen(s, width));
}

}  // namespace

Reader::Reader() = default;
Reader::~Reader() {
  if (file_) std::fclose(file_);
}

bool Reader::open(const std::string& native_path) {
  // A folder, FIFO or device is refused before it is opened: nothing waits
  // for a writer, and a folder's size is no file's.
  const char* why = nullptr;
  file_ = x_file_fopen_regular(native_path.c_str(), &why);
  if (!file_) return fail(native_path + (why ? std::string(": ") + why : std::string(": cannot be opened")));
  if (std::fseek(file_, 0, SEEK_END) != 0) return fail(native_path + ": cannot be read");
  long n = std::ftell(file_);
  if (n < 0 || std::fseek(file_, 0, SEEK_SET) != 0) return fail(native_path + ": cannot be read");
  size_ = uint64_t(n);
  return true;
}

void Reader::open_memory(const uint8_t* data, size_t size) {
  // The bytes are borrowed, not copied: they must outlive every read through this Reader.
  mem_ = data;
  size_ = data ? size : 0;
}

bool Reader::fail(const std::string& why) {
  // The first reason is kept, so a caller that fails in turn can't cover up the cause.
  if (error_.empty()) error_ = why;
  return false;
}

// Keeps pos_ <= size_, on which the subtractions size_ - pos_ in read() and skip() rely to not
// wrap. The end itself is a valid position.
bool Reader::seek(uint64_t pos) {
  if (pos > size_) return fail("offset " + std::to_string(pos) + " past the end of the file");
  pos_ = pos;
  if (file_ && std::fseek(file_, long(pos), SEEK_SET) != 0) return fail("cannot seek");
  return true;
}

bool Reader::read(void* p, size_t n) {
  if (n > size_ - pos_) return fail("file ends early");
  if (mem_) std::memcpy(p, mem_ + pos_, n);
  else if (std::fread(p, 1, n, file_) != n) return fail("file ends early");
  pos_ += n;
  return true;
}

// Compares with the bytes left instead of adding first, so a huge n can't wrap around pos_ + n.
bool Reader::skip(uint64_t n) { return n <= size_ - pos_ ? seek(pos_ + n) : fail("file ends early"); }

bool Reader::i16(int16_t* v) {
  uint8_t b[2];
  if (!read(b, 2)) return false;
  *v = be16(b);
  return true;
}
bool Reader::i32(int32_t* v) {
  uint8_t b[4];
  if (!read(b, 4)) return false;
  *v = be32(b);
  return true;
}
bool Reader::f32(float* v) {
  uint8_t b[4];
  if (!read(b, 4)) return false;
  *v = bef(b);
  return true;
}

// Tells the layouts apart by the magic at offset 0, and leaves after_header_ at the first byte
// behind the header. Must succeed before channel(), which depends on the version, the channel
// count and the offsets.
bool Reader::read_header() {
  h_ = Header{};
  channels_.clear();
  ends_.clear();
  if (!seek(0)) return false;
  uint8_t magic[4];
  // A file under 4 bytes falls through to the older layout, where the first skip fails.
  if (size_ >= 4 && !read(magic, 4)) return false;
  if (size_ >= 4 && std::memcmp(magic, kMagic, 4) == 0) {
    // The buffer starts behind the magic, so b + n is file offset n + 4. The numbers in cycles_160
    // and cycles_164 are indexes into b.
    uint8_t b[344];
    if (!read(b, sizeof b)) return false;
    h_.current_layout = true;
    h_.version = be16(b);
    if (h_.version < 0 || h_.version > 14) return fail("FEVIS version " + std::to_string(h_.version));
    h_.user = field_text(b + 4, 16);
    for (int k = 0; k < 8; ++k) h_.date[k] = be16(b + 20 + 2 * k);
    h_.comment = field_text(b + 36, 80);
    h_.bit_mask1 = h_.version <= 12 ? 0 : b[116];
    h_.bit_mask = b[117];
    h_.test_no = be16(b + 148);
    h_.measure_no = be16(b + 150);
    h_.cycles_160 = be16(b + 160);
    h_.crank_angle = be16(b + 162);
    h_.cycles_164 = be16(b + 164);
    // Up to version 9 the 16-bit number at b + 164 is the samples per cycle; later versions have a
    // 32-bit field of their own.
    h_.samples_per_cycle = h_.version <= 9 ? h_.cycles_164 : be32(b + 156);
    h_.rpm = bef(b + 180);
    h_.trigger_offset = bef(b + 184);
    h_.channels = be16(b + 196);
    h_.recorder_mode = be16(b + 198);
    h_.data_format = be32(b + 200);
    h_.compressed = be32(b + 204);
    for (int k = 0; k < 32; ++k) h_.offsets[k] = be32(b + 216 + 4 * k);
    // The offset table has room for 32 channels.
    if (h_.channels < 0 || h_.channels > 32) return fail("number of channels " + std::to_string(h_.channels));
    after_header_ = pos_;
    return true;
  }
  // The older layout, read field by field.
  if (!seek(0) || !skip(10)) return false;
  uint8_t user[16], date[16];
  if (!read(user, 16) || !read(date, 16) || !skip(16)) return false;
  h_.user = field_text(user, 16);
  for (int k = 0; k < 8; ++k) h_.date[k] = be16(date + 2 * k);
  if (!i16(&h_.test_no) || !i16(&h_.measure_no) || !i16(&h_.version)) return false;
  if (h_.version < 0 || h_.version > 14) return fail("FEVIS version " + std::to_string(h_.version));
  // Here the magic comes after the version, and only from version 5 on. Earlier versions have 8
  // other bytes in place of the magic and the compression flag.
  if (h_.version >= 5) {
    if (!read(magic, 4)) return false;
    if (std::memcmp(magic, kMagic, 4) != 0) return fail("no FEVIS file");
    if (!i32(&h_.compressed)) return false;
  } else if (!skip(8)) {
    return false;
  }
  if (h_.version >= 6 && !i32(&h_.data_format)) return false;
  int16_t cycles = 0, crank = 0, spc = 0;
  if (!i16(&h_.channels) || !skip(2) || !i16(&cycles) || !i16(&crank) || !i16(&spc) || !f32(&h_.rpm)) return false;
  // This layout stores one cycle count, which fills both fields of the current one.
  h_.cycles_160 = h_.cycles_164 = cycles;
  h_.crank_angle = h_.version <= 2 ? 720 : crank;
  h_.samples_per_cycle = spc;
  // This byte must be zero. Below version 5, where there is no magic, it helps to turn away
  // foreign files.
  uint8_t zero;
  if (!read(&zero, 1)) return false;
  if (zero != 0) return fail("no FEVIS file");
  if (!skip(h_.version == 0 ? 12 : 4)) return false;
  float offset = 0;
  if (!f32(&offset) || !skip(24)) return false;
  // The value is read in every version to keep the position right, but up to version 1 it is not
  // used.
  h_.trigger_offset = h_.version <= 1 ? 0.0f : offset;
  if (h_.channels < 1 || h_.channels > 32) return fail("number of channels " + std::to_string(h_.channels));
  after_header_ = pos_;
  return true;
}

// Reads from the current position, which channel() has set, and ends at the first sample. Fields a
// version lacks get a default, such as a reference length of 8 before version 14.
bool Reader::read_channel_header(int i, Channel* c) {
  *c = Channel{};
  if (h_.version >= 8) {
    uint8_t b[132];
    if (!read(b, sizeof b)) return false;
    c->phys = be16(b);
    c->comment = field_text(b + 4, 40);
    c->unit = field_text(b + 44, 8);
    // Copied without swapping: the identifier keeps its stored byte order, unlike the numbers
    // around it.
    std::memcpy(&c->identifier, b + 52, 4);
    c->samples = be32(b + 68);
    c->signal_mode = be16(b + 80);
    c->cyl_press_mode = h_.version >= 14 ? be16(b + 86) : 0;
    c->osc_rate = be32(b + 88);
    c->ref = bef(b + 92);
    c->gain = bef(b + 96);
    c->whole_degrees = be16(b + 100);
    c->frac_degrees = bef(b + 104);
    c->rod_ratio = bef(b + 108);
    c->crank_offset = bef(b + 112);
    c->ref_start = h_.version >= 14 ? be16(b + 116) : 0;
    c->ref_len = h_.version >= 14 ? be16(b + 118) : 8;
    c->osc_trigger = be32(b + 120);
    c->poly_expo = bef(b + 124);
    c->cycles = h_.version >= 12 ? be32(b + 128) : h_.number_of_cycles() - 1;
  } else {
    // Older channels carry neither number nor comment: the number is the
    // channel's position.
    c->phys = int16_t(i);
    c->cycles = h_.number_of_cycles() - 1;
    // Before version 7 the sample count is computed, not read; versions 5 and 6 still have 4 bytes
    // in its place, which are passed over.
    if (h_.version < 7) {
      c->samples = int32_t(int64_t(h_.number_of_cycles()) * h_.samples_per_cycle);
      if (h_.version >= 5 && !skip(4)) return false;
    } else if (!i32(&c->samples)) {
      return false;
    }
    if (!f32(&c->ref) || !f32(&c->gain) || !skip(2) || !i16(&c->whole_degrees) || !skip(2) ||
        !f32(&c->frac_degrees))
      return false;
    if (h_.version >= 1 && (!f32(&c->rod_ratio) || !f32(&c->crank_offset))) return false;
    uint8_t len;
    if (!i16(&c->signal_mode) || !skip(2) || !read(&len, 1)) return false;
    // The length byte comes from the file and must fit the 8-byte buffer below.
    if (len > 8) return fail("unit length " + std::to_string(len));
    char unit[8];
    if (!read(unit, len)) return false;
    c->unit.assign(unit, len);
    c->unit.resize(strnlen(c->unit.c_str(), len));
    if (h_.data_format == 2 && !skip(4)) return false;
  }
  if (c->samples < 0) return fail("number of samples " + std::to_string(c->samples));
  if (c->cycles < 0) c->cycles = 0;
  if (h_.version >= 7) {
    // Checked before the resize, so a damaged count can't ask for more memory than the file could
    // fill.
    if (uint64_t(c->cycles) + 1 > (size_ - pos_) / 4) return fail("cycle table past the end of the file");
    c->cycle_start.resize(size_t(c->cycles) + 1);
    for (auto& v : c->cycle_start)
      if (!i32(&v)) return false;
  } else {
    // No table is stored before version 7, so the file size merely serves as a ceiling for the
    // allocation.
    if (uint64_t(c->cycles) + 1 > size_ + 1) return fail("number of cycles " + std::to_string(c->cycles));
    c->cycle_start.resize(size_t(c->cycles) + 1);
    // Entry k is the first sample of cycle k, and the last entry is the end: 2 cycles of 8 samples
    // give 0, 8, 16.
    for (size_t k = 0; k < c->cycle_start.size(); ++k)
      c->cycle_start[k] = int32_t(int64_t(k) * h_.samples_per_cycle);
  }
  c->data_pos = pos_;
  return true;
}

// Moves to the end of the channel's samples. Plain samples take 2 bytes each; the length of
// compressed ones is known only by decoding them all, here without an output buffer.
bool Reader::skip_samples(const Channel& c) {
  if (!h_.compressed) {
    if (!seek(c.data_pos)) return false;
    return skip(uint64_t(c.samples) * 2);
  }
  int64_t got = 0;
  if (c.samples == 0) return seek(c.data_pos);
  return samples(c, 0, c.samples, nullptr, &got);
}

// Channels are read in order and kept, since one without an offset starts where the one before it
// ended. Asking for channel 5 first therefore reads 0 to 4 as well.
bool Reader::channel(int i, Channel* out) {
  if (i < 0 || i >= h_.channels) return fail("no channel " + std::to_string(i));
  while (int(channels_.size()) <= i) {
    int k = int(channels_.size());
    uint64_t pos;
    // The cast to unsigned keeps offsets from 2 GiB up from turning negative.
    if (h_.current_layout && h_.version >= 8 && h_.offsets[k] != 0) pos = uint32_t(h_.offsets[k]);
    else if (k == 0) pos = h_.current_layout ? kHeaderEnd : after_header_;
    else pos = ends_.back();
    if (!seek(pos)) return false;
    Channel c;
    if (!read_channel_header(k, &c)) return false;
    if (!skip_samples(c)) return false;
    channels_.push_back(c);
    // Right only because skip_samples() has just left pos_ at the channel's end.
    ends_.push_back(pos_);
  }
  *out = channels_[size_t(i)];
  return true;
}

// Stores up to count samples from start on in out, which may be null, and their number in got;
// fewer come back when the channel ends first. A compressed channel is decoded from its first word
// on every call, because each delta builds on the value before it.
bool Reader::samples(const Channel& c, int64_t start, int64_t count, int16_t* out, int64_t* got) {
  *got = 0;
  if (start < 0 || start >= c.samples) {
    if (c.samples == 0 && start == 0 && count == 0) return true;
    return fail("start sample " + std::to_string(start) + " past the channel's " + std::to_string(c.samples));
  }
  if (!seek(c.data_pos)) return false;
  if (!h_.compressed) {
    int64_t n = std::min<int64_t>(count, c.samples - start);
    if (!skip(uint64_t(start) * 2)) return false;
    // The count comes from the file: the bytes must be there before the
    // buffer for them is made.
    if (n < 0 || uint64_t(n) * 2 > size_ - pos_) return fail("file ends early");
    // One buffer for every channel: fresh memory costs a page fault per page.
    scratch_.resize(size_t(n) * 2);
    if (!read(scratch_.data(), size_t(n) * 2)) return false;
    if (out)
      for (int64_t k = 0; k < n; ++k) out[k] = be16(&scratch_[size_t(2 * k)]);
    *got = n;
    // The rest of the channel's samples are passed over.
    return skip(uint64_t(c.samples - start - n) * 2);
  }
  const int64_t end = std::min<int64_t>(c.samples, start + count);
  int64_t index = 0;
  int v = 0, mode = 0;
  bool first = true;
  auto emit = [&]() {
    // Samples before start are decoded but not stored: start 3 and count 2 decode five and store
    // the last two.
    if (index >= start && out) out[index - start] = int16_t(v);
    ++index;
  };
  // Words come in chunks; the position ends right after the last word used.
  uint64_t word_pos = pos_;
  size_t chunk_at = 0, chunk_len = 0;
  while (index < end) {
    if (chunk_at + 2 > chunk_len) {
      if (word_pos + 2 > size_) {
        if (index == c.samples) break;
        return fail("compressed channel ends after " + std::to_string(index) + " of " + std::to_string(c.samples) +
                    " samples");
      }
      // Rounded down to an even length, so that no word is split between two chunks.
      chunk_len = size_t(std::min<uint64_t>(size_ - word_pos, 1 << 16)) & ~size_t(1);
      scratch_.resize(chunk_len);
      if (!seek(word_pos) || !read(scratch_.data(), chunk_len)) return false;
      chunk_at = 0;
    }
    const uint8_t* b = &scratch_[chunk_at];
    chunk_at += 2;
    word_pos += 2;
    unsigned w = unsigned(b[0]) << 8 | b[1];
    // The top four bits of the first word are dropped, which makes it a literal and gives the
    // deltas a starting value: 0x2345 becomes 0x345.
    if (first) w &= 0x0FFF, first = false;
    unsigned top = w >> 12;
    if (w < 0x1000) {
      v = int(w);
      mode = 0;
      emit();
      continue;
    }
    // A top digit of 2, 3, 4 or 6 sets the delta width. Any other keeps the current one, or is
    // ignored right after a literal, as 0x1FFF is.
    if (top == 2 || top == 3 || top == 4 || top == 6) mode = int(top);
    else if (mode == 0) continue;
    int width = mode == 2 ? 6 : mode == 3 ? 4 : mode == 4 ? 3 : 2;
    int n = 12 / width;
    // Deltas lie lowest bits first, as sign and magnitude. 0x2841 has two of 6 bits: 0x01 is +1,
    // then 0x21 is -1. Those left over after the last sample wanted are dropped.
    for (int k = 0; k < n && index < end; ++k) {
      unsigned d = (w >> (k * width)) & ((1u << width) - 1);
      unsigned sign = 1u << (width - 1);
      int mag = int(d & (sign - 1));
      v = (d & sign) ? v - mag : v + mag;
      emit();
    }
  }
  *got = std::max<int64_t>(0, index - start);
  // The chunk read ahead, so the position goes back to just behind the last word used; the next
  // channel may start there.
  return seek(word_pos);
}

// Only the header is judged: a file with damaged channels still counts as FEVIS. The file is
// closed when r goes out of scope.
bool is_fevis_file(const std::string& native_path) {
  Reader r;
  return r.open(native_path) && r.read_header();
}

}  // namespace fevis
