// Fuzz target of the text import: the first byte picks the options, the
// rest is the text; every result form is built from the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib_import.h"
#include "xlib/x_mem.h"

namespace {
class Bytes : public lmlib::ImportSource {
 public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  size_t Read(char* buf, size_t n) override {
    // pos_ never passes n_, so the subtraction cannot wrap; once the data is used up k is 0 and
    // Read returns 0.
    size_t k = n < n_ - pos_ ? n : n_ - pos_;
    std::memcpy(buf, d_ + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  const uint8_t* d_;
  size_t n_, pos_ = 0;
};

void free_desc(MatrixDesc* m, bool strings) {
  if (strings) vn_FreeStringMatrix(m);
  else vn_FreeRealMatrix(m);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Bits 0-1 pick the separators, bits 2 to 6 one switch each: 0x46 gives " ,", a decimal comma
  // and a numeric type matrix.
  uint8_t opt = data[0];
  lmlib::ImportOptions o;
  const char* seps[] = {" ", ",", " ,", ";\t"};
  o.separators = seps[opt & 3];
  o.decimal = (opt & 4) ? ',' : '.';
  o.record = (opt & 8) ? ';' : '\n';
  o.quotes = (opt & 16) != 0;
  o.keep_number_text = (opt & 32) != 0;
  lmlib::Import imp(o);
  Bytes src(data + 1, size - 1);
  // Text that the import rejects is a normal outcome, not a finding.
  if (!imp.Run(&src, nullptr, nullptr)) return 0;
  // Bounds the memory of the three R by C matrices below.
  if (imp.rows() * imp.cols() > 1000000) return 0;
  int32_t R = int32_t(imp.rows()), C = int32_t(imp.cols());
  MatrixDesc v{}, t{}, ty{};
  bool numeric = (opt & 64) != 0;
  if (!vn_AllocRealMatrix(&v, R, C) || !vn_AllocStringMatrix(&t, R, C) ||
      !(numeric ? vn_AllocRealMatrix(&ty, R, C) : vn_AllocStringMatrix(&ty, R, C)))
    std::abort();
  // After a successful Run, Build has to succeed under every option; a refusal aborts so that the
  // fuzzer reports the input.
  if (!imp.Build(&v, &t, o.keep_number_text, &ty, numeric)) std::abort();
  free_desc(&v, false);
  free_desc(&t, true);
  // ty holds strings only when numeric is false, so the flag is inverted to match its allocation.
  free_desc(&ty, !numeric);
  return 0;
}
