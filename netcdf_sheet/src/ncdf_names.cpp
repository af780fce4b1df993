// The valid-name rule for variables and attributes.
#include "ncdf/ncdf_names.h"

#include <string>

#include "nc/lm_nc.h"

namespace ncdf {
namespace {

constexpr size_t kMaxBase = 125;
constexpr size_t kMaxName = lm_nc::kNameSize - 1;

// Steps 1 to 4 of the rule: the base name from the text.
std::string base_name(const char* text, const char* fallback) {
  std::string s = text && *text ? text : fallback;
  if (s.size() > kMaxBase) s.resize(kMaxBase);
  if (s[0] >= '0' && s[0] <= '9') s.insert(s.begin(), '_');
  for (char& c : s) c = ValidNameChar(c);
  return s;
}

// The library's error options silenced for the life of the object.
class QuietErrors {
 public:
  QuietErrors() : saved_(lm_nc::ncseterroptions(-1)) { lm_nc::ncseterroptions(0); }
  ~QuietErrors() { lm_nc::ncseterroptions(saved_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  int saved_;
};

}  // namespace

char ValidNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return c;
  switch (u) {
    case 0xC4: return 'A';  // Ä
    case 0xD6: return 'O';  // Ö
    case 0xDC: return 'U';  // Ü
    case 0xE4: return 'a';  // ä
    case 0xF6: return 'o';  // ö
    case 0xFC: return 'u';  // ü
    case 0xDF: return 's';  // ß
    default: return '_';
  }
}

std::string MakeValidVarName(int id, const char* text) {
  std::string base = base_name(text, "Chan1");
  if (id == -1) return base;
  // Cut so that base + "998" still fits a name buffer.
  if (base.size() > kMaxName - 3) base.resize(kMaxName - 3);
  QuietErrors quiet;
  if (lm_nc::ncvarid(id, base.c_str()) == -1) return base;
  for (int n = 0; n <= 998; ++n) {
    std::string candidate = base + std::to_string(n);
    if (lm_nc::ncvarid(id, candidate.c_str()) == -1) return candidate;
  }
  return std::string();
}

std::string MakeValidAttName(int id, int var, const char* text, bool overwrite) {
  std::string base = base_name(text, "Attrib1");
  if (overwrite) return base;
  QuietErrors quiet;
  int natts = 0;
  int ok = var == lm_nc::kGlobal ? lm_nc::ncinquire(id, nullptr, nullptr, &natts, nullptr)
                                 : lm_nc::ncvarinq(id, var, nullptr, nullptr, nullptr, nullptr, &natts);
  if (ok == -1) return base;
  // Cut so that base + "_998" still fits a name buffer.
  if (base.size() > kMaxName - 4) base.resize(kMaxName - 4);
  if (lm_nc::ncattinq(id, var, base.c_str(), nullptr, nullptr) == -1) return base;
  for (int n = 2; n <= 998; ++n) {
    std::string candidate = base + "_" + std::to_string(n);
    if (lm_nc::ncattinq(id, var, candidate.c_str(), nullptr, nullptr) == -1) return candidate;
  }
  return std::string();
}

}  // namespace ncdf
