// The value-list parser over arbitrary text: the first byte chooses the
// separator, decimal and record-end characters; every list is freed and
// its counts agree with its tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ncdf/ncdf_value_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int kSeps[] = {',', ';', ncdf::kSepBlanks, ncdf::kSepBlank};
  int sep = kSeps[data[0] & 3];
  char decimal = (data[0] & 4) ? ',' : '.';
  char record_end = (data[0] & 8) ? '\n' : 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  int records = -1, most = -1;
  ncdf::ValueToken* head = ncdf::ParseValueList(text.c_str(), sep, decimal, record_end, &records, &most);
  int ends = 0;
  for (ncdf::ValueToken* t = head; t; t = t->next) {
    if (t->type < 1 || t->type > 6) std::abort();
    if (t->type == ncdf::kValueRecordEnd) ++ends;
  }
  if (ends != records || most < 0) std::abort();
  ncdf::FreeValueList(head);
  return 0;
}
