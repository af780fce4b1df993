// The argument rules and result builders shared by the Application
// object's ids (its dispatcher and the menu, toolbar and dialog ids).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "obj/objreg.h"

namespace appobj {

// Argument letters: n number, N number of any size (first element read),
// t text, T text of any size (first element), L text list (any shape),
// V vector (real matrix of any shape), f function reference. A letter string "*"
// takes any arguments unread. False with the error code set.
bool check_args(const char* letters, Datum* a, ObjStatus* st);
// Checks the arguments present against the first of the letters.
bool check_some(const char* letters, Datum* a, ObjStatus* st);
// Numbers become integers by truncation toward zero.
int int_of(const Datum& d);
double num_of(const Datum& d);
// The element of a text, or null for a null element.
const char* text_of(const Datum& d);
// A text list's elements in storage order (null elements stay null).
std::vector<const char*> list_of(const Datum& d);
// A text that names a file or folder, as the system names it: none for a null
// text, and none (said once on the event log, naming `function`) for a name
// that lost a character on the way into the script, which must reach no file.
std::optional<std::string> file_name_of(const char* function, const char* text);
int count_of(const Datum& d);
double elem_of(const Datum& d, int k);  // 1-based element of a vector

Datum* number(double x, ObjStatus* st);
Datum* text(const std::string& s, ObjStatus* st);
// A rows x cols text list from the texts in storage order (missing: null).
Datum* text_list(int rows, int cols, const std::vector<std::string>& texts, ObjStatus* st);
Datum* real_matrix(int rows, int cols, const std::vector<double>& values, ObjStatus* st);

}  // namespace appobj
