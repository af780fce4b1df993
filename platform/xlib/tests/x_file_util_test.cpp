// Files, paths, error records, atoms, exceptions, timer, character classes,
// MD5, range-indexed vectors and the Expat entry points.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "xlib/xlib.h"

namespace {
// Takes over the buffer: copies it and frees it, so callers must not use p again. Null becomes
// "<null>", since building a std::string from a null pointer is undefined.
std::string take(char* p) {
  std::string s = p ? p : "<null>";
  x_free(p);
  return s;
}

// A fresh folder for one test. The destructor removes the whole tree, so paths returned by write
// are good only while the object lives.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp overwrites the six X in place, so the template must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/xlib-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string write(const char* name, const std::string& bytes) const {
    std::string p = path + "/" + name;
    // Binary mode and an explicit size put the bytes on disk unchanged, embedded zero bytes
    // included.
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
};
}  // namespace

TEST(XFile, ReadExactAndReadText) {
  TempDir dir;
  std::string big(100000, 'x');
  big[5] = '\0';  // binary contents keep their length
  std::string p = dir.write("data.bin", big);
  size_t len = 0;
  x_error* err = nullptr;
  char* text = x_file_read_text(p.c_str(), &len, &err);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(len, big.size());
  EXPECT_EQ(std::string(text, len), big);
  // The terminator lies one past the counted length, at text[100000], and is not part of len.
  EXPECT_EQ(text[len], '\0');
  x_free(text);

  x_file* f = x_file_open(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[10];
  EXPECT_TRUE(x_file_read(f, buf, 10));
  // The offset counts from the start of the file, not from the 10 bytes already read: 100000 -
  // 99995 leaves 5.
  EXPECT_TRUE(x_file_seek(f, 99995));
  EXPECT_FALSE(x_file_read(f, buf, 10));  // only 5 bytes left: not all read
  EXPECT_TRUE(x_file_close(f));
  EXPECT_FALSE(x_file_close(nullptr));

  std::string empty = dir.write("empty.txt", "");
  // An empty file still yields a buffer that must be freed; null is kept for failure. The error
  // argument may be null.
  text = x_file_read_text(empty.c_str(), &len, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(len, 0u);
  x_free(text);
}

TEST(XFile, ReadTextFailuresGiveErrorRecord) {
  TempDir dir;
  struct Case {
    std::string path;
    int code;
  } cases[] = {{dir.path + "/missing.txt", ENOENT}, {dir.path, EISDIR}};
  for (const Case& c : cases) {
    x_error* err = nullptr;
    // A nonzero start value shows that a failed read sets the length to 0 instead of leaving it
    // untouched.
    size_t len = 7;
    EXPECT_EQ(x_file_read_text(c.path.c_str(), &len, &err), nullptr);
    EXPECT_EQ(len, 0u);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(x_error_get_code(err), c.code);
    EXPECT_STREQ(x_error_get_domain(err), X_FILE_ERROR_DOMAIN);
    EXPECT_NE(std::string(x_error_get_message(err)).find(c.path), std::string::npos);
    // Clearing takes the address of the pointer, so it can reset it to null and leave no dangling
    // record.
    x_error_clear(&err);
    EXPECT_EQ(err, nullptr);
  }
  EXPECT_EQ(x_file_read_text(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(x_error_get_code(nullptr), 0);
  EXPECT_STREQ(x_error_get_message(nullptr), "");
  EXPECT_EQ(x_file_open((dir.path + "/nope/x").c_str(), "rb"), nullptr);
}

TEST(XFile, DirectoryAndDelete) {
  TempDir dir;
  std::string p = dir.write("a.txt", "a");
  EXPECT_TRUE(x_file_is_dir(dir.path.c_str()));
  EXPECT_FALSE(x_file_is_dir(p.c_str()));
  EXPECT_TRUE(x_file_delete(p.c_str()));
  EXPECT_FALSE(x_file_delete(p.c_str()));
}

TEST(XPath, FilenameWithoutExtension) {
  // Both slash and backslash end a folder. Only the last dot of the last component starts an
  // extension, so "lib.tar.gz" keeps "lib.tar" and the dot in "/a.b/name" is ignored. A leading
  // dot belongs to the name, and a trailing slash leaves an empty name.
  struct Case {
    const char *path, *want;
  } cases[] = {{"/a/b/script.vn", "script"}, {"lib.tar.gz", "lib.tar"}, {"/a.b/name", "name"},
               {"C:\\dir\\file.vn", "file"},  {".profile", ".profile"}, {"dir/", ""},
               {"plain", "plain"}};
  for (const Case& c : cases) EXPECT_EQ(take(x_path_get_filename_without_extension(c.path)), c.want) << c.path;
  EXPECT_EQ(x_path_get_filename_without_extension(nullptr), nullptr);
}

TEST(XAtom, SameTextSameAtom) {
  x_atom a = x_atom_from_string("x-error-quillet");
  // A copy at another address: equal atoms must come from equal characters, not from equal
  // pointers.
  std::string copy = "x-error-quillet";
  EXPECT_NE(a, 0u);
  EXPECT_EQ(x_atom_from_string(copy.c_str()), a);
  EXPECT_NE(x_atom_from_string("other"), a);
  EXPECT_STREQ(x_atom_to_string(a), "x-error-quillet");
  EXPECT_EQ(x_atom_from_string(nullptr), 0u);
  EXPECT_EQ(x_atom_to_string(0), nullptr);
  EXPECT_EQ(x_atom_to_string(999999), nullptr);
}

TEST(XException, CaughtExceptionInfo) {
  x_exception_init();
  x_exception_info info;
  EXPECT_EQ(_x_get_exception_code(&info), 0u);  // nothing caught

  std::string long_text(400, 'm');
  x_atom dom = x_atom_from_string("x-error-quillet");
  try {
    x_raise_domain(0xE0000032u, long_text.c_str(), dom);
  } catch (...) {
    // The code is asked for inside the handler because the function reports the exception being
    // handled; outside one it gives 0, as above.
    EXPECT_EQ(_x_get_exception_code(&info), 0xE0000032u);
    EXPECT_EQ(info.domain, dom);
    // The message is cut to its first 256 characters; the other 144 of the 400 are dropped.
    EXPECT_EQ(std::string(info.message), long_text.substr(0, 256));
  }
  try {
    throw std::bad_alloc();
  } catch (...) {
    EXPECT_EQ(_x_get_exception_code(&info), X_ERR_OUT_OF_MEMORY);
  }
  try {
    throw std::runtime_error("boom");
  } catch (...) {
    EXPECT_EQ(_x_get_exception_code(&info), X_ERR_GENERIC);
    EXPECT_STREQ(info.message, "boom");
  }
  try {
    // An int has no what() to read, so it gets the internal code. A null info is accepted when
    // only the code is wanted.
    throw 42;
  } catch (...) {
    EXPECT_EQ(_x_get_exception_code(nullptr), X_ERR_INTERNAL);
  }
}

TEST(XUtil, TimerNeverGoesBack) {
  double a = x_get_timer(), b = x_get_timer();
  // Equality is allowed, as two calls in a row may read the same clock value.
  EXPECT_GE(b, a);
}

TEST(XUtil, AsciiClasses) {
  EXPECT_EQ(x_ascii_table[(unsigned char)'a'], X_ASCII_ALPHA | X_ASCII_ALNUM);
  EXPECT_EQ(x_ascii_table[(unsigned char)'Z'], X_ASCII_ALPHA | X_ASCII_ALNUM);
  EXPECT_EQ(x_ascii_table[(unsigned char)'7'], X_ASCII_DIGIT | X_ASCII_ALNUM);
  // '@', '[', '`' and '{' sit directly beside the letter ranges in ASCII, so a bound that is off
  // by one shows up here.
  for (int c : {int('_'), int(' '), int('@'), int('['), int('`'), int('{'), 0, 0xE4, 0xFF}) EXPECT_EQ(x_ascii_table[c], 0) << c;
  EXPECT_TRUE(x_ascii_isalpha('q'));
  // Where char is signed this value is negative, so it must not be used as a table index
  // unconverted.
  EXPECT_FALSE(x_ascii_isdigit('\xe4'));
}

TEST(XUtil, Md5MatchesRfc1321) {
  struct Case {
    const char *in, *hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    unsigned char* d = x_bf_md5(c.in, std::strlen(c.in));
    ASSERT_NE(d, nullptr);
    // 16 bytes make 32 hex digits plus the terminator. Each snprintf writes two digits and a zero
    // that the next one overwrites; the last zero lands at index 32.
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    EXPECT_STREQ(hex, c.hex) << '"' << c.in << '"';
    x_free(d);
  }
  // Lengths around the padding boundary (55, 56, 63, 64 bytes) against a second path.
  for (size_t n : {55u, 56u, 63u, 64u, 65u}) {
    // MD5 appends one marker byte and an 8-byte length: 55 + 1 + 8 = 64 just fills a block, while
    // 56 spills into a second one.
    std::string s(n, 'q');
    unsigned char a[16], b[16];
    x_md5_digest(s.data(), n, a);
    unsigned char* p = x_bf_md5(s.data(), n);
    std::memcpy(b, p, 16);
    x_free(p);
    EXPECT_EQ(std::memcmp(a, b, 16), 0);
  }
  // With 0 the very next allocation fails. The setting outlives the call, so -1 must switch it off
  // before later code allocates.
  x_malloc_fail_after(0);
  EXPECT_EQ(x_bf_md5("a", 1), nullptr);
  x_malloc_fail_after(-1);
  EXPECT_EQ(x_bf_md5(nullptr, 3), nullptr);
}

TEST(XVector, RangesAreInsideTheirBlocks) {
  // Every index of the range is written; ASan reports any step outside.
  for (long nl : {0L, 1L}) {
    // Both bounds are inclusive: 0 to 10 is 11 elements, 1 to 10 is 10. The same bounds go back to
    // the matching free function.
    double* v = x_vector(nl, 10);
    ASSERT_NE(v, nullptr);
    for (long i = nl; i <= 10; ++i) v[i] = double(i);
    EXPECT_EQ(v[10], 10.0);
    x_free_vector(v, nl, 10);
    int* iv = ivector(nl, 5);
    ASSERT_NE(iv, nullptr);
    for (long i = nl; i <= 5; ++i) iv[i] = int(i);
    free_ivector(iv, nl, 5);
    float* fv = fvector(nl, 7);
    ASSERT_NE(fv, nullptr);
    for (long i = nl; i <= 7; ++i) fv[i] = float(i);
    free_fvector(fv, nl, 7);
  }
  double** m = matrix(1, 3, 1, 4);
  ASSERT_NE(m, nullptr);
  // Each cell spells its own row and column, so m[2][3] must read 23; overlapping rows or swapped
  // indexes would give another number.
  for (long i = 1; i <= 3; ++i)
    for (long j = 1; j <= 4; ++j) m[i][j] = double(10 * i + j);
  EXPECT_EQ(m[2][3], 23.0);
  EXPECT_EQ(m[3][4], 34.0);
  free_matrix(m, 1, 3, 1, 4);
  int** im = imatrix(0, 2, 0, 2);
  ASSERT_NE(im, nullptr);
  for (long i = 0; i <= 2; ++i)
    for (long j = 0; j <= 2; ++j) im[i][j] = int(i * 3 + j);
  EXPECT_EQ(im[2][2], 8);
  free_imatrix(im, 0, 2, 0, 2);
  // Bad ranges and exhausted memory give null.
  EXPECT_EQ(x_vector(-1, 4), nullptr);
  EXPECT_EQ(x_vector(5, 4), nullptr);
  // The row range is valid here; the column range 2 to 1 is what gets refused.
  EXPECT_EQ(matrix(1, 3, 2, 1), nullptr);
  x_malloc_fail_after(1);  // the row table succeeds, the data block fails
  EXPECT_EQ(matrix(1, 3, 1, 3), nullptr);
  // One setting covers the three calls below: allocations go on failing until -1 is set.
  x_malloc_fail_after(0);
  EXPECT_EQ(x_vector(1, 3), nullptr);
  EXPECT_EQ(fvector(1, 3), nullptr);
  EXPECT_EQ(imatrix(1, 2, 1, 2), nullptr);
  x_malloc_fail_after(-1);
  x_free_vector(nullptr, 1, 3);
  free_matrix(nullptr, 1, 3, 1, 3);
}

TEST(XXml, ExpatIsReachable) {
  struct State {
    int elements = 0;
    std::string text;
  } st;
  XML_Parser p = XML_ParserCreate(nullptr);
  ASSERT_NE(p, nullptr);
  XML_SetUserData(p, &st);
  XML_SetElementHandler(
      p, [](void* u, const XML_Char*, const XML_Char**) { ++static_cast<State*>(u)->elements; },
      [](void*, const XML_Char*) {});
  // Expat may deliver one run of text in several pieces, and s is not zero-terminated, so each
  // piece is appended by its length.
  XML_SetCharacterDataHandler(p, [](void* u, const XML_Char* s, int n) { static_cast<State*>(u)->text.append(s, n); });
  const char doc[] = "<map><e key='a'>1</e><e>2</e></map>";
  // The literal's terminating zero is left out, as it is not valid XML; the final 1 marks this as
  // the last piece of the document.
  EXPECT_EQ(XML_Parse(p, doc, int(sizeof doc - 1), 1), XML_STATUS_OK);
  EXPECT_EQ(st.elements, 3);
  EXPECT_EQ(st.text, "12");
  XML_ParserFree(p);

  p = XML_ParserCreate(nullptr);
  const char bad[] = "<a>\n<b></a>";
  EXPECT_EQ(XML_Parse(p, bad, int(sizeof bad - 1), 1), XML_STATUS_ERROR);
  EXPECT_EQ(XML_GetErrorCode(p), XML_ERROR_TAG_MISMATCH);
  EXPECT_NE(XML_ErrorString(XML_GetErrorCode(p)), nullptr);
  EXPECT_EQ(XML_GetCurrentLineNumber(p), 2u);
  EXPECT_GE(XML_GetCurrentColumnNumber(p), 0u);
  XML_ParserFree(p);
}

TEST(XFile, SearchListsSplitIntoFolders) {
  // "::/a::.:" splits into six pieces, four of them empty; "/a" and "." remain in order.
  struct Case {
    const char* list;
    std::vector<std::string> folders;
  } cases[] = {
      {"", {}},
      {"/a", {"/a"}},
      {"/a:b/c", {"/a", "b/c"}},
      {"::/a::.:", {"/a", "."}},  // empty entries never mean the working folder
  };
  for (const Case& c : cases) {
    char** got = x_path_list_split(c.list);
    ASSERT_NE(got, nullptr) << c.list;
    std::vector<std::string> v;
    // A null pointer ends the array, so the empty list gives an array whose first entry is null,
    // whereas a null list gives no array. The strings are copied because the array is freed before
    // the comparison.
    for (char** p = got; *p; ++p) v.push_back(*p);
    x_path_list_free(got);
    EXPECT_EQ(v, c.folders) << c.list;
  }
  EXPECT_EQ(x_path_list_split(nullptr), nullptr);
  x_path_list_free(nullptr);
}
