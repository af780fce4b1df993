// Fuzz target of the data-file reader: any bytes are read or refused,
// with every column as long as the others and one name for each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "data_reader.h"

namespace {
class Bytes : public lmlib::datafile::Source {
 public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  size_t Read(char* buf, size_t n) override {
    // Small reads, so that records and UTF-16 pairs cross them.
    size_t k = n_ - pos_ < 7 ? n_ - pos_ : 7;
    if (k > n) k = n;
    std::memcpy(buf, d_ + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  const uint8_t* d_;
  size_t n_, pos_ = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes b(data, size);
  lmlib::datafile::Outcome o = lmlib::datafile::read(b, size % 2 == 1);
  if (o.ok) {
    if (o.columns.size() < 2 || o.names.size() != o.columns.size()) std::abort();
    for (const auto& c : o.columns)
      if (c.size() != o.columns[0].size()) std::abort();
  } else if (o.reason.empty()) {
    std::abort();
  }
  return 0;
}
