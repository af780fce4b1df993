// Where each variable's data ends in a classic netCDF file (nc_extent.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "nc/nc_export.h"

namespace lm_nc {

// From the first `size` bytes of a classic file (CDF-1, CDF-2 or CDF-5):
// for each variable in order, the file offset just past its last stored
// byte (0 when it stores nothing, or while the file is being streamed).
// False when the bytes do not hold a whole classic header, or one of its
// names is longer than libnetcdf's names may be; never reads outside them.
NC_API bool ClassicDataEnds(const uint8_t* data, size_t size, std::vector<uint64_t>* ends);

}  // namespace lm_nc
