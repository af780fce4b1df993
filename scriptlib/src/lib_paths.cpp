// Path texts: split, join, abbreviate; OLE date numbers of file times.
#include "lib_paths.h"

namespace lmlib {

namespace {
bool is_sep(char c) { return c == '/' || c == '\\'; }
}  // namespace

// The parts are cut from the front in turn and nothing is dropped, so joining the four gives the
// input back.
std::array<std::string, 4> split_path(std::string_view p) {
  std::array<std::string, 4> out;
  if (p.size() >= 2 && p[1] == ':') {
    out[0] = std::string(p.substr(0, 2));
    p.remove_prefix(2);
  }
  size_t slash = p.find_last_of("/\\");
  if (slash != std::string_view::npos) {
    out[1] = std::string(p.substr(0, slash + 1));
    p.remove_prefix(slash + 1);
  }
  // Searched only after the directory is gone, so "a.b/c" has no extension; ".profile" becomes an
  // empty name with extension ".profile".
  size_t dot = p.rfind('.');
  if (dot != std::string_view::npos) {
    out[3] = std::string(p.substr(dot));
    p = p.substr(0, dot);
  }
  out[2] = std::string(p);
  return out;
}

std::string make_path(std::string_view drive, std::string_view dir, std::string_view name,
                      std::string_view ext) {
  drive = drive.substr(0, 3);
  dir = dir.substr(0, 255);
  name = name.substr(0, 255);
  ext = ext.substr(0, 255);
  std::string out;
  if (!drive.empty()) {
    out += drive[0];
    out += ':';
  }
  if (!dir.empty()) {
    out += dir;
    if (!is_sep(dir.back())) out += '/';
  }
  out += name;
  if (!ext.empty()) {
    if (ext[0] != '.') out += '.';
    out += ext;
  }
  return out;
}

std::string abbreviate_path(std::string_view path, int max_len, bool keep_name) {
  const size_t L = path.size();
  size_t name_at = path.find_last_of("/\\:");
  name_at = name_at == std::string_view::npos ? 0 : name_at + 1;
  std::string_view name = path.substr(name_at);
  const size_t F = name.size();
  if (max_len < 0) max_len = 0;
  const size_t M = size_t(max_len);
  if (L <= M) return std::string(path);
  // With keep_name the result may be longer than max_len.
  if (M < F) return keep_name ? std::string(name) : std::string();
  // The volume part: two characters, or the server of a UNC path, then
  // past the first directory when there is room for one.
  size_t V = std::min<size_t>(2, L);
  if (L >= 2 && path[0] == '\\' && path[1] == '\\') {
    size_t next = path.find('\\', 2);
    V = next == std::string_view::npos ? L : next;
  } else if (L >= 1 && path[0] == '/') {
    V = 0;  // a Linux path has no volume: its first folder follows the root "/", and "/..." joins
  }
  bool slash_style = false;
  // Extends V over the first directory: for "C:\one\two\three\file.txt" it goes from 2 to 6, the
  // length of "C:\one".
  if (L - F > 3) {
    slash_style = V < L && path[V] == '/';
    size_t next = V + 1;
    while (next < L && !is_sep(path[next])) ++next;
    V = std::min(next, L);
  }
  // The 5 is four characters of "\..." plus the separator before the name. Passing this test
  // guarantees that the loop below stops at that separator at the latest.
  if (M < V + F + 5) return std::string(name);
  size_t tail = V;
  // Drops whole directories from the left until the rest fits. In the example with max_len 20,
  // tail goes 6, 10, 16 and the result is "C:\one\...\file.txt", 19 characters.
  while (V + 4 + (L - tail) > M) {
    ++tail;
    while (tail < L && !is_sep(path[tail])) ++tail;
  }
  return std::string(path.substr(0, V)) + (slash_style ? "/..." : "\\...") + std::string(path.substr(tail));
}

double ole_date(int year, int month, int day, int hour, int minute, int second) {
  if (year < 100) year += 1900;
  if (year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return 0;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int len = kDays[month - 1] + (leap && month == 2 ? 1 : 0);
  if (day > len) return 0;
  long days = long(year) * 365 + year / 4 - year / 100 + year / 400 + kBefore[month - 1] + day;
  // The year / 4 terms already count this year's leap day, which January and February have not
  // reached.
  if (leap && month <= 2) days -= 1;
  // The day count of 30 December 1899, which thus becomes day 0; 1 January 1900 becomes 2.
  days -= 693959;
  double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // The fraction grows away from zero: 29 December 1899 at 06:00 is -1.25.
  return days >= 0 ? double(days) + frac : double(days) - frac;
}

}  // namespace lmlib
