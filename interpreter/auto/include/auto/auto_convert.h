// Automation value conversion over D-Bus: the arguments of a call (the
// elements of its "av") become script values, and a script function's
// result becomes the variant the caller receives. The desktop program's
// Application object and the script server use the same rules.
//
// Arguments: b gives 1 or 0; other numbers a 1 x 1 real matrix; s a 1 x 1
// string matrix; arrays of numbers or texts 1 x n; arrays of arrays rows x
// columns with element (i, j) of row i at M(i, j); av and aav give doubles
// element by element (texts read as numbers, 0 where none). More than 16
// arguments, ragged rows, deeper nesting, object paths, signatures, file
// descriptors, structs and dictionaries are refused: nothing is called.
//
// Results: a real matrix with one element or a real scalar gives d, a
// string matrix with one element s, other real and string matrices aad and
// aas; with the Call2 rule a matrix of one row or one column (more than one
// element) gives ad or as. Other types give no value.
#pragma once
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>

#include "lm_sl/ql_value.h"

namespace kvauto {

inline constexpr int kMaxArguments = 16;

enum class VectorRule { Call, Call2 };

// Makes the result types (aad, aas) known to the D-Bus marshaller; once.
void RegisterAutomationTypes();

// The elements of a call's "av" (as the bus delivered them, or a
// QVariantList) as a new 1-based array of script values, freed with
// ql_FreeArgs; *count receives their number. Null with *why set when an
// argument cannot be converted; for no arguments, null with *why empty.
Datum* ArgumentsToValues(const QVariant& av, int* count, std::string* why);

// The result value as the variant for the caller; an invalid QVariant when
// the value's type has no conversion.
QVariant ValueToVariant(const Datum* value, VectorRule rule);

// "Quillet Exception Number %0X\n\n%s" with the code's message.
std::string ScriptErrorText(uint32_t code);

struct CallOutcome {
  bool ok = false;      // the function ran; result holds its value (or none)
  int32_t error = 0;    // the script error code when it did not
  QVariant result;
};

// Calls the script function (name in UTF-8) in ctx with the arguments,
// converts its result by the rule and frees the arguments and the result.
CallOutcome CallScriptForAutomation(ScriptContext* ctx, const QString& name, Datum* args, int count,
                                    VectorRule rule);

}  // namespace kvauto
