// CSV tables of any bytes through the import reader and the column
// headers: errors come back as PDSI_Exception, never as a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdsi/testbed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    pdsi_db::CsvTable t = pdsi_db::parse_csv(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& h : t.header) {
      try {
        pdsi_db::parse_column(h);
      } catch (const PDSI_Exception&) {
      }
    }
  } catch (const PDSI_Exception&) {
  }
  return 0;
}
