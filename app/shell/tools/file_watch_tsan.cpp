// The file-watch service under ThreadSanitizer, outside the sanitizer build
// of the tests (which uses AddressSanitizer): three rename-on-saves, a
// removal while a notice may be queued, and a stop while the thread waits.
// From the repository root, after a test build (for the generated headers):
//   g++ -g -O1 -std=c++20 -fPIC -fsanitize=thread app/shell/tools/file_watch_tsan.cpp \
//     app/editors/file_watch.cpp -Ibuild-test/app-include/editors -Ibuild-test/app-include/shell \
//     -Iapp/editors -Iapp/model/include -Iplatform/xlib/include -Ibuild-test/generated \
//     -isystem /usr/include/x86_64-linux-gnu/qt6 -isystem /usr/include/x86_64-linux-gnu/qt6/QtCore \
//     -isystem /usr/include/x86_64-linux-gnu/qt6/QtWidgets -isystem /usr/include/x86_64-linux-gnu/qt6/QtGui \
//     -o /tmp/file_watch_tsan -lQt6Core -lpthread && /tmp/file_watch_tsan
// It prints "notices 3", "after removal 3" and the stop time, and no
// ThreadSanitizer warning.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include "editors/file_watch.h"
#include "dialogs/shell_base.h"
int AppMessageBox(QWidget*, const std::string&, unsigned, const std::string&) { return IDYES; }
std::string ResString(unsigned) { return "q"; }
struct Rec : CMessageTarget {
  int n = 0;
  intptr_t SendMessage(unsigned, uintptr_t, intptr_t) override { ++n; return 1; }
};
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  char tmpl[] = "/tmp/kvtsanXXXXXX";
  std::string dir = mkdtemp(tmpl);
  Rec r;
  std::string f = dir + "/a.vn";
  std::ofstream(f) << "1";
  int id = AddFileWatch(f.c_str(), "", &r, 0);
  std::string g = dir + "/b.vn";
  std::ofstream(g) << "1";
  int id2 = AddFileWatch(g.c_str(), "", &r, 0);
  for (int k = 0; k < 3; ++k) {
    std::ofstream(dir + "/t") << k;
    std::rename((dir + "/t").c_str(), f.c_str());
    QElapsedTimer t; t.start();
    while (r.n < k + 1 && t.elapsed() < 5000) { app.processEvents(); usleep(5000); }
  }
  std::printf("notices %d\n", r.n);
  std::ofstream(g, std::ios::app) << "x";
  usleep(1200000);
  RemoveFileWatch(id2);  // a notice may be queued
  for (int i = 0; i < 50; ++i) { app.processEvents(); usleep(10000); }
  std::printf("after removal %d\n", r.n);
  std::ofstream(f, std::ios::app) << "x";
  usleep(200000);
  QElapsedTimer t; t.start();
  StopFileWatchThread();
  std::printf("stop %lld ms, watches %d\n", (long long)t.elapsed(), FileWatchCount());
  (void)id;
  return 0;
}
// The event log is not part of what is checked here.
extern "C" void x_log_entry(int, const char*, const char*, ...) {}
extern "C" const char* x_said(const char* english) { return english; }
