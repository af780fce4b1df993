// The netCDF valid-name rule of the worksheet library: texts (Windows-1252)
// become names of letters, digits and underscores, made unique in a file.
#pragma once
#include <string>

// The library keeps its symbols hidden; these are its public contract.
#define NCDF_API __attribute__((visibility("default")))

namespace ncdf {

// One character of a name: digits and ASCII letters stay, the German
// umlauts lose their dots (Ä -> A, ß -> s), every other character becomes '_'.
NCDF_API char ValidNameChar(char c);

// A variable name for the text: "Chan1" for a missing or empty text; at
// most 125 characters, "_" in front of a leading digit, every character
// through ValidNameChar. With a file id other than -1 the first of base,
// base + "0" ... base + "998" that names no variable of the file; the base
// is then cut so that the longest candidate fits a name buffer. The empty
// string when all 1000 are taken. The library's error options are quiet
// while probing and restored afterwards.
NCDF_API std::string MakeValidVarName(int id, const char* text);

// An attribute name on variable `var` (-1: the global attributes), built
// as above from "Attrib1" for a missing text. Unless `overwrite` is set,
// the first of base, base + "_2" ... base + "_998" that the variable lacks
// (the empty string when all exist); when the variable's attribute count
// cannot be read the base is taken as it is.
NCDF_API std::string MakeValidAttName(int id, int var, const char* text, bool overwrite);

}  // namespace ncdf
