// Path texts of lm_lib (private, widget-free): splitting, joining and
// abbreviating as the path functions and file dialogs do it.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include "lm_lib/lmlib_export.h"

namespace lmlib {

// Drive ("C:" when the second character is a colon), directory (through the
// last "/" or "\"), name (up to the last dot behind the directory) and
// extension (from that dot).
std::array<std::string, 4> split_path(std::string_view path);
// Joins drive, directory, name and extension: the drive's first character
// and a colon, the directory with "/" unless it ends in "/" or "\", the
// name, the extension with a dot before it unless it has one. The drive is
// cut to 3 characters, the rest to 255.
std::string make_path(std::string_view drive, std::string_view dir, std::string_view name,
                      std::string_view ext);
// Shortens a path for display to at most max_len characters by replacing
// directories with "..." (the name part is kept whole, or alone).
LMLIB_API std::string abbreviate_path(std::string_view path, int max_len, bool keep_name);
// Days since 30 December 1899 with the time of day as the fraction (before
// that day the fraction is subtracted); 0 for invalid fields. Years below
// 100 have 1900 added.
LMLIB_API double ole_date(int year, int month, int day, int hour, int minute, int second);

}  // namespace lmlib
