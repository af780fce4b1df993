// SetClipboardText and GetClipboardText: the plain text of the desktop's
// clipboard (none without a QApplication); _control87 and _fpreset: the
// floating-point control word.
#include <cfenv>

#include <QApplication>
#include <QClipboard>

#include "lib_args.h"
#include "lib_functions.h"
#include "lm_lib/lm_windows.h"

using namespace lmlib;

Datum* SetClipboardText_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_text(a[1])) return fail(ci, e);
  const char* text = text_of(a[1]);
  if (!text || !ensure_gui()) return or_no_memory(new_number(0), ci);
  QApplication::clipboard()->setText(text_to_screen(text));
  return or_no_memory(new_number(1), ci);
}

Datum* GetClipboardText_(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return or_no_memory(new_text(""), ci);
  return or_no_memory(new_text(text_from_screen(QApplication::clipboard()->text()).c_str()), ci);
}

namespace {

// The control word of the original runtime, emulated: only the rounding
// bits (0x300) act, through fesetround; the exception masks and precision
// bits are kept and reported but never applied, since an unmasked exception
// would end the program with SIGFPE.
constexpr uint32_t kDefaultWord = 0x9001F;
constexpr uint32_t kRoundingBits = 0x300;
uint32_t g_word = kDefaultWord;

uint32_t rounding_bits() {
  switch (fegetround()) {
    case FE_DOWNWARD: return 0x100;
    case FE_UPWARD: return 0x200;
    case FE_TOWARDZERO: return 0x300;
    default: return 0;
  }
}

void apply_rounding(uint32_t bits) {
  static const int kModes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
  fesetround(kModes[(bits & kRoundingBits) >> 8]);
}

uint32_t current_word() { return (g_word & ~kRoundingBits) | rounding_bits(); }

}  // namespace

Datum* _control87_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  for (int k = 1; k <= 2; ++k)
    if (uint32_t e = check_number(a[k])) return fail(ci, e);
  uint32_t bits = low32(number_of(a[1])), mask = low32(number_of(a[2]));
  uint32_t word = (current_word() & ~mask) | (bits & mask);
  g_word = word;
  if (mask & kRoundingBits) apply_rounding(word);
  return or_no_memory(new_number(current_word()), ci);
}

Datum* _fpreset_(Datum*, CallInfo* ci) {
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  g_word = kDefaultWord;
  apply_rounding(kDefaultWord);
  return or_no_memory(new_number(current_word()), ci);
}
