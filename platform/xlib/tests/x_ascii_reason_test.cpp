// Case folding and classes of words in every locale, numbers in messages,
// and the system's reasons and the runtime's sentences about files in the
// interface's language.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <clocale>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "xlib/x_ascii.h"
#include "xlib/x_atomic.h"
#include "xlib/x_crossing.h"
#include "xlib/x_error.h"
#include "xlib/x_file.h"
#include "xlib/x_mem.h"
#include "xlib/x_numbers.h"
#include "xlib/x_reason.h"
#include "xlib/x_regular.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

#include "test_locales.h"

namespace {

// The C locale and those that fold letters their own way (made where the
// system lacks them; one that cannot be made is left out).
std::vector<const char*> Locales() {
  std::vector<const char*> out{"C"};
  for (const char* name : {"tr_TR.UTF-8", "de_DE.UTF-8"})
    if (test_locales::UseLocale(name)) out.push_back(name);
  std::setlocale(LC_ALL, "C");
  return out;
}

// Words the language and the formats take in any case, with an i or an I
// among them, as the Turkish folding treats those two apart.
const char* const kWords[] = {"inf", "fill", "title", "international", "ini", "i", "nofill", "OBJ_LINE",
                              "@hide", "@checked", "uint", "Language", "ErrorOutput", "single"};

TEST(XAscii, FoldsAsciiLettersOnlyInEveryLocale) {
  for (const char* locale : Locales()) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
    for (int c = 0; c < 256; ++c) {
      const bool capital = c >= 'A' && c <= 'Z', small = c >= 'a' && c <= 'z';
      EXPECT_EQ(x_ascii_lower(c), capital ? c + 32 : c) << c;
      EXPECT_EQ(x_ascii_upper(c), small ? c - 32 : c) << c;
    }
    for (const char* word : kWords) {
      const std::string lower = x_ascii_lowered(word), upper = x_ascii_uppered(word);
      SCOPED_TRACE(word);
      EXPECT_EQ(x_ascii_casecmp(lower.c_str(), upper.c_str()), 0);
      EXPECT_EQ(x_str_cmp_nocase(upper.c_str(), word), 0);
      EXPECT_EQ(x_ascii_ncasecmp(upper.c_str(), lower.c_str(), lower.size()), 0);
      EXPECT_TRUE(x_ascii_iequal(upper, lower));
      EXPECT_TRUE(x_ascii_istarts_with(upper + "x", lower));
      EXPECT_TRUE(x_ascii_iends_with("x" + lower, upper));
    }
    // The dotted and dotless letters of Turkish are other letters, not 'i'.
    EXPECT_FALSE(x_ascii_iequal("\xC4\xB1nf", "INF"));     // ınf
    EXPECT_FALSE(x_ascii_iequal("\xC4\xB0NF", "inf"));     // İNF
    EXPECT_FALSE(x_ascii_iequal("\xE4", "\xC4"));          // ä, Ä in Windows-1252
    EXPECT_EQ(x_ascii_casecmp("abc", "ABD"), -1);
    EXPECT_EQ(x_ascii_casecmp("b", "A"), 1);
    EXPECT_EQ(x_ascii_casecmp(nullptr, "a"), -1);
    EXPECT_EQ(x_ascii_ncasecmp("INFx", "infy", 3), 0);
  }
  std::setlocale(LC_ALL, "C");
}

// The classes are the "C" locale's in every locale, those whose character
// set calls 0xE4 or 0xFD a letter among them.
TEST(XAscii, ClassesAreTheCLocalesInEveryLocale) {
  const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  ASSERT_NE(c_locale, locale_t(0));
  std::vector<const char*> locales = Locales();
  for (const char* name : {"de_DE.ISO-8859-1", "tr_TR.ISO-8859-9"})
    if (test_locales::UseLocale(name)) locales.push_back(name);
  for (const char* locale : locales) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
    for (int c = 0; c < 256; ++c) {
      EXPECT_EQ(x_ascii_isalpha(c) != 0, isalpha_l(c, c_locale) != 0) << c;
      EXPECT_EQ(x_ascii_isdigit(c) != 0, isdigit_l(c, c_locale) != 0) << c;
      EXPECT_EQ(x_ascii_isalnum(c) != 0, isalnum_l(c, c_locale) != 0) << c;
      EXPECT_EQ(x_ascii_isspace(c) != 0, isspace_l(c, c_locale) != 0) << c;
    }
  }
  std::setlocale(LC_ALL, "C");
  freelocale(c_locale);
}

// A number a message names: "%g" in every locale, any NaN "NaN".
TEST(XNumbers, NumberSaidNamesEveryNanAlike) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{std::nan(""), "NaN"}, {-std::nan(""), "NaN"}, {HUGE_VAL, "inf"},   {-HUGE_VAL, "-inf"},
                        {2.5, "2.5"},          {-3, "-3"},             {65536, "65536"},   {1e300, "1e+300"},
                        {-0.0, "-0"}};
  std::vector<const char*> locales = Locales();
  if (test_locales::UseLocale("de_DE.ISO-8859-1")) locales.push_back("de_DE.ISO-8859-1");
  for (const char* locale : locales) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
    for (const Case& c : cases) {
      char out[32];
      EXPECT_STREQ(x_number_said(c.value, out, sizeof out), c.text) << c.value;
    }
    char small[4];
    EXPECT_STREQ(x_number_said(12345, small, sizeof small), "123");
  }
  std::setlocale(LC_ALL, "C");
}

struct Language {
  explicit Language(const char* lang) { x_get_text_set_lang(lang); }
  ~Language() { x_get_text_set_lang(nullptr); }
};

TEST(XReason, EnglishWhateverTheLocaleGermanWhenTheInterfaceIs) {
  for (const char* locale : Locales()) {
    SCOPED_TRACE(locale);
    std::setlocale(LC_ALL, locale);
    EXPECT_STREQ(x_reason(ENOENT), "No such file or directory");
    EXPECT_STREQ(x_reason_in(EROFS, "en"), "Read-only file system");
    EXPECT_STREQ(x_reason_in(ENOENT, "de"), "Datei oder Verzeichnis nicht gefunden");
    Language german("de");
    EXPECT_STREQ(x_reason(EROFS), "Das Dateisystem ist nur lesbar");
    EXPECT_STREQ(x_reason(EISDIR), "Ist ein Verzeichnis");
  }
  std::setlocale(LC_ALL, "C");
  // Every value has a German text that is not the English one.
  for (int err = 1; err < 134; ++err) {
    const std::string english = x_reason_in(err, "en"), german = x_reason_in(err, "de");
    EXPECT_FALSE(german.empty()) << err;
    EXPECT_NE(german, english) << err;
  }
  EXPECT_STREQ(x_reason_in(9999, "de"), "Unbekannter Fehler 9999");
}

TEST(XReason, SaidPiecesTurnEitherWay) {
  EXPECT_STREQ(x_said_in("it is a FIFO no program writes to", "de"), "es ist ein FIFO, in das kein Programm schreibt");
  EXPECT_STREQ(x_said_in("es ist ein Ordner, keine Datei", "en"), "it is a folder, not a file");
  EXPECT_STREQ(x_said_in("it is a folder, not a file", "en"), "it is a folder, not a file");
  EXPECT_STREQ(x_said_in("something else", "de"), "something else");
  EXPECT_STREQ(x_said("it is a FIFO"), "it is a FIFO");
  Language german("de");
  EXPECT_STREQ(x_said("it is a FIFO"), "es ist ein FIFO");
}

// A program without a language setting of its own takes the environment's
// by the page model's rule: the first of LC_ALL, LC_MESSAGES, LANG that is
// set and not empty decides.
TEST(XReason, LanguageOfTheEnvironment) {
  const char* const vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(vars[i]);
    had[i] = v != nullptr;
    saved[i] = v ? v : "";
  }
  struct Case {
    const char* lc_all;  // null: unset
    const char* lc_messages;
    const char* lang;
    const char* want;  // null: English
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "de"},
      {nullptr, nullptr, "de_AT", "de"},
      {nullptr, nullptr, "C", nullptr},
      {nullptr, nullptr, nullptr, nullptr},
      {nullptr, "de_CH.UTF-8", "C", "de"},
      {nullptr, "C", "de_DE.UTF-8", nullptr},
      {"C", nullptr, "de_DE.UTF-8", nullptr},
      {"de_DE.UTF-8", "en_US.UTF-8", "C", "de"},
      {"", "", "de_DE.UTF-8", "de"},  // empty is unset
      {nullptr, nullptr, "dk_DK", nullptr},
  };
  for (const Case& c : cases) {
    const char* values[] = {c.lc_all, c.lc_messages, c.lang};
    for (int i = 0; i < 3; ++i) values[i] ? setenv(vars[i], values[i], 1) : unsetenv(vars[i]);
    const char* got = x_get_text_lang_of_environment();
    EXPECT_STREQ(got, c.want) << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
                              << (c.lang ? c.lang : "-");
    // Chosen as the interface's language, it is the reasons' language.
    Language chosen(got);
    EXPECT_STREQ(x_reason(EISDIR), got ? "Ist ein Verzeichnis" : "Is a directory");
  }
  for (int i = 0; i < 3; ++i) had[i] ? setenv(vars[i], saved[i].c_str(), 1) : unsetenv(vars[i]);
}

std::string take_error(x_error* e) {
  std::string s = e && x_error_get_message(e) ? x_error_get_message(e) : "<none>";
  if (e) x_error_free(e);
  return s;
}

// The message sites of the runtime that tell a person why a file is
// refused, each as the interface says it in English and in German.
struct Site {
  const char* name;
  std::function<std::string(const std::string& dir)> said;
};

std::vector<Site> Sites() {
  return {
      {"x_open_regular folder",
       [](const std::string& d) {
         x_error* e = nullptr;
         EXPECT_LT(x_open_regular((d + "/ablage").c_str(), &e), 0);
         return take_error(e);
       }},
      {"x_open_regular FIFO",
       [](const std::string& d) {
         x_error* e = nullptr;
         EXPECT_LT(x_open_regular((d + "/fifo").c_str(), &e), 0);
         return take_error(e);
       }},
      {"x_open_regular missing",
       [](const std::string& d) {
         x_error* e = nullptr;
         EXPECT_LT(x_open_regular((d + "/missing").c_str(), &e), 0);
         return take_error(e);
       }},
      {"x_open_input FIFO without a writer",
       [](const std::string& d) {
         x_error* e = nullptr;
         EXPECT_LT(x_open_input((d + "/fifo").c_str(), &e), 0);
         return take_error(e);
       }},
      {"x_read_input missing",
       [](const std::string& d) {
         x_error* e = nullptr;
         size_t n = 0;
         EXPECT_EQ(x_read_input((d + "/missing").c_str(), &n, &e), nullptr);
         return take_error(e);
       }},
      {"x_file_open_regular folder",
       [](const std::string& d) {
         const char* why = nullptr;
         EXPECT_LT(x_file_open_regular((d + "/ablage").c_str(), &why), 0);
         return std::string(why ? why : "<none>");
       }},
      {"x_file_open_input FIFO without a writer",
       [](const std::string& d) {
         const char* why = nullptr;
         EXPECT_LT(x_file_open_input((d + "/fifo").c_str(), &why), 0);
         return std::string(why ? why : "<none>");
       }},
      {"x_atomic_open FIFO",
       [](const std::string& d) {
         x_error* e = nullptr;
         EXPECT_EQ(x_atomic_open((d + "/fifo").c_str(), &e), nullptr);
         return take_error(e);
       }},
      {"x_atomic_open in a missing folder",
       [](const std::string& d) {
         x_error* e = nullptr;
         EXPECT_EQ(x_atomic_open((d + "/missing/new.txt").c_str(), &e), nullptr);
         return take_error(e);
       }},
      {"x_file_read_text missing",
       [](const std::string& d) {
         x_error* e = nullptr;
         size_t n = 0;
         char* text = x_file_read_text((d + "/missing").c_str(), &n, &e);
         EXPECT_EQ(text, nullptr);
         x_free(text);
         return take_error(e);
       }},
      // A text that lost a character on its way into a script, and a name
      // refused for it.
      {"a lost character with its line",
       [](const std::string&) { return xtext::lost_message(xtext::Lost{"\u03A9", 3}); }},
      {"a name holding a lost character",
       [](const std::string&) {
         return xtext::lost_name_message("ObjSet", xtext::ScriptText::of_bytes("\x1A_s.zdx"));
       }},
  };
}

bool holds(const std::string& text, const std::vector<const char*>& words, std::string* which) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return *which = w, true;
  return false;
}

TEST(XReason, MessageSitesSayWholeSentencesInTheInterfaceLanguage) {
  char tmpl[] = "/tmp/xlib-reason-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ASSERT_EQ(mkdir((dir + "/ablage").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  // Words only one of the languages has (the path holds neither).
  const std::vector<const char*> english{"cannot", "it is", "No such", "regular file", "folder", "left as",
                                         "not a", "program"};
  const std::vector<const char*> german{"ist", "kann", "Datei", "nicht", "Ordner", "Verzeichnis", "kein"};
  // Whatever the C library's messages, as a host would have set them.
  std::setlocale(LC_ALL, "");
  for (const Site& site : Sites()) {
    SCOPED_TRACE(site.name);
    std::string word;
    const std::string en = site.said(dir);
    EXPECT_FALSE(holds(en, german, &word)) << en << " holds " << word;
    std::string de;
    {
      Language lang("de");
      de = site.said(dir);
    }
    EXPECT_FALSE(holds(de, english, &word)) << de << " holds " << word;
    EXPECT_NE(de, en);
  }
  std::setlocale(LC_ALL, "C");
  {
    Language lang("de");
    x_error* e = nullptr;
    EXPECT_LT(x_open_input((dir + "/fifo").c_str(), &e), 0);
    EXPECT_EQ(take_error(e), dir + "/fifo ist keine reguläre Datei: es ist ein FIFO, in das kein Programm schreibt");
    EXPECT_EQ(x_atomic_open((dir + "/fifo").c_str(), &e), nullptr);
    EXPECT_EQ(take_error(e),
              dir + "/fifo kann nicht geschrieben werden: es ist ein FIFO, keine reguläre Datei, und bleibt unverändert");
  }
  std::remove((dir + "/fifo").c_str());
  rmdir((dir + "/ablage").c_str());
  rmdir(dir.c_str());
}

}  // namespace
