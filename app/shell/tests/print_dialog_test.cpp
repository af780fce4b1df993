// Every print dialog of the program with print to file: a name the job
// could never write (a FIFO) is refused when Print is pressed, before
// anything opens it, and the dialog stays; a name it can write goes on to
// the dialog's own check and is taken. The dialogs are the ones the
// program's sources make, found by reading them, so that a new print
// dialog without a route here fails the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "dialog_driver.h"
#include "dialogs/frame_host.h"
#include "editors/sci_view.h"
#include "gui_test_app.h"
#include "rich/rich_view.h"
#include "shell/page_dialogs.h"
#include "shell/printers.h"
#include "shell/shell_frame_host.h"
#include "xlib/x_ascii.h"

namespace {

namespace fs = std::filesystem;

// One way the program opens a print dialog: the source file that makes
// it, whether the dialog offers print to file, and the user's command that
// opens it (returning once the dialog is closed and what followed is done),
// and whether that command prints as soon as the dialog is accepted.
struct Route {
  const char* file;
  bool offersFile;
  bool printsOnOk;
  std::function<void()> open;
};
void PrintTo(const Route& route, std::ostream* os) { *os << route.file; }

const std::vector<Route>& Routes() {
  static const std::vector<Route> routes = {
      {"app/shell/page_dialogs.cpp", true, false,
       [] {
         CPageCommandDialogs ui(nullptr);
         PrintChoice choice;
         choice.maxPage = 1;
         choice.title = "t";
         ui.Print(&choice);
       }},
      {"app/shell/printers.cpp", false, false,
       [] {
         SetPrintSetupRunner(nullptr);
         OnFilePrintSetup();
       }},
      {"app/editors/sci_view.cpp", true, true,
       [] {
         CSciView view(nullptr);
         view.OnPrint(true, false);
       }},
      {"app/editors/rich/rich_view.cpp", true, true,
       [] {
         CRichView view(nullptr);
         view.setPlainText("x");
         view.OnFilePrint(false, true);
       }},
  };
  return routes;
}

// The program's print dialogs as its sources make them: file (relative to
// the source folder) -> how many. Tests and builds are not the program.
std::map<std::string, int> PrintDialogsInSources() {
  const char* data = std::getenv("KV_TEST_DATA");
  if (!data) return {};
  const fs::path root = fs::path(data).parent_path().parent_path();
  const std::regex made(R"(\bQPrintDialog\s*(\w+\s*[({]|>\s*\(|\()|new\s+QPrintDialog\b)");
  std::map<std::string, int> found;
  for (const char* top : {"app", "platform", "tools", "extensions", "importers", "datasets"}) {
    if (!fs::is_directory(root / top)) continue;
    for (auto it = fs::recursive_directory_iterator(root / top); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() && (name == "tests" || name.rfind("build", 0) == 0)) {
        it.disable_recursion_pending();
        continue;
      }
      const std::string ext = it->path().extension().string();
      if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(it->path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      if (s.find("QPrintDialog") == std::string::npos) continue;
      const auto n = std::distance(std::sregex_iterator(s.begin(), s.end(), made), std::sregex_iterator());
      if (n > 0) found[fs::relative(it->path(), root).string()] = int(n);
    }
  }
  return found;
}

class PrintDialog : public ::testing::TestWithParam<Route> {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
  void SetUp() override {
    char tmpl[] = "/tmp/kvprintdlgXXXXXX";
    dir_ = mkdtemp(tmpl);
    // The desktop's own host: its printer and boxes.
    host_ = &GetFrameHost();
    InstallShellFrameHost();
  }
  void TearDown() override {
    SetFrameHost(host_);
    AppPrinter()->setOutputFileName(QString());
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // The route's dialog with `file` as the file to print to (print to file
  // chosen where it is offered), Print pressed once; whether the dialog
  // was still open after it and whether it was accepted.
  struct Outcome {
    bool fileField = false;
    bool stayed = false;
    bool accepted = false;
  };
  Outcome PressPrint(const Route& route, const std::string& file, std::atomic<bool>* pressing = nullptr) {
    Outcome out;
    driver_.Then([&out, file, pressing](QDialog& d) {
      // Print to file is the last printer of the list.
      if (auto* printers = d.findChild<QComboBox*>("printers")) printers->setCurrentIndex(printers->count() - 1);
      auto* name = d.findChild<QLineEdit*>("filename");
      auto* buttons = d.findChild<QDialogButtonBox*>();
      ASSERT_NE(name, nullptr);
      ASSERT_NE(buttons, nullptr);
      out.fileField = name->isEnabled();
      name->setText(QString::fromStdString(file));
      if (pressing) *pressing = true;
      buttons->button(QDialogButtonBox::Ok)->click();
      out.stayed = d.isVisible() && d.result() != QDialog::Accepted;
      out.accepted = !d.isVisible() && d.result() == QDialog::Accepted;
      if (d.isVisible()) d.reject();
    });
    route.open();
    EXPECT_EQ(driver_.Pending(), 0) << "no dialog opened";
    return out;
  }

  std::string dir_;
  FrameHost* host_ = nullptr;
  DialogDriver driver_;
};

// Every print dialog the sources make has its route here, and no route
// names a dialog that is gone.
TEST(PrintDialogs, EveryOneTheSourcesMakeHasARoute) {
  std::map<std::string, int> routed;
  for (const Route& r : Routes()) ++routed[r.file];
  const std::map<std::string, int> made = PrintDialogsInSources();
  ASSERT_FALSE(made.empty()) << "the sources were not found (KV_TEST_DATA)";
  EXPECT_EQ(made, routed);
}

// Opening the FIFO to try it would wait until a program reads it: a reader
// that comes after a while (the test's own, so that a fault fails instead
// of hanging) must not have been needed, and a box the dialog's own check
// shows then is closed. A dialog without print to file does not take the
// name at all.
TEST_P(PrintDialog, FifoRefusedBeforeAnythingOpensIt) {
  const Route& route = GetParam();
  const std::string fifo = dir_ + "/out.pdf";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  std::atomic<bool> pressing{false}, done{false}, rescued{false};
  std::thread rescuer([&] {
    while (!pressing && !done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    rescued = true;
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (fd >= 0) close(fd);
  });
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
  });
  closer.start(50);
  const Outcome out = PressPrint(route, fifo, &pressing);
  done = true;
  rescuer.join();
  EXPECT_FALSE(rescued) << "the dialog opened the FIFO";
  EXPECT_EQ(out.fileField, route.offersFile);
  if (route.offersFile) {
    EXPECT_TRUE(out.stayed);
    ASSERT_EQ(driver_.boxes.size(), 1u);
    EXPECT_EQ(driver_.boxes[0], fifo + " cannot be written: it is a FIFO, not a regular file, and is left as it is");
  } else {
    EXPECT_TRUE(driver_.boxes.empty());
    EXPECT_NE(AppPrinter()->outputFileName().toStdString(), fifo);
  }
  struct stat st {};
  ASSERT_EQ(0, stat(fifo.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A new file passes to the dialog's own check, which takes it: the dialog
// closes with the printer set to that file; a command that prints then
// writes it, and one that only asks leaves nothing of the dialog's try.
TEST_P(PrintDialog, NewFileTaken) {
  const Route& route = GetParam();
  if (!route.offersFile) GTEST_SKIP() << "no print to file";
  const std::string file = dir_ + "/new.pdf";
  const Outcome out = PressPrint(route, file);
  EXPECT_FALSE(out.stayed);
  EXPECT_TRUE(out.accepted);
  EXPECT_TRUE(driver_.boxes.empty());
  EXPECT_EQ(AppPrinter()->outputFileName().toStdString(), file);
  std::ifstream written(file, std::ios::binary);
  if (!route.printsOnOk) {
    EXPECT_FALSE(written.is_open());
    return;
  }
  char head[5] = {};
  written.read(head, 4);
  EXPECT_STREQ(head, "%PDF");
}

// A name without a folder means one file for the guard, the dialog's own
// check and the printing: the one in the home folder. A FIFO of that name
// in the working folder is never opened.
TEST_P(PrintDialog, RelativeNameIsTheOneInTheHomeFolder) {
  const Route& route = GetParam();
  if (!route.offersFile) GTEST_SKIP() << "no print to file";
  const std::string home = dir_ + "/home", work = dir_ + "/work";
  ASSERT_EQ(0, mkdir(home.c_str(), 0755));
  ASSERT_EQ(0, mkdir(work.c_str(), 0755));
  ASSERT_EQ(0, mkfifo((work + "/rel.pdf").c_str(), 0644));
  const char* oldHome = std::getenv("HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  const fs::path keptWork = fs::current_path();
  setenv("HOME", home.c_str(), 1);
  fs::current_path(work);
  std::atomic<bool> done{false}, rescued{false};
  std::thread rescuer([&] {
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    rescued = true;
    const int fd = open((work + "/rel.pdf").c_str(), O_RDONLY | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (fd >= 0) close(fd);
  });
  const Outcome out = PressPrint(route, "rel.pdf");
  done = true;
  rescuer.join();
  fs::current_path(keptWork);
  if (oldHome) setenv("HOME", keptHome.c_str(), 1); else unsetenv("HOME");
  EXPECT_FALSE(rescued) << "the FIFO in the working folder was opened";
  EXPECT_TRUE(out.accepted);
  EXPECT_EQ(AppPrinter()->outputFileName().toStdString(), home + "/rel.pdf");
}

std::string RouteName(const ::testing::TestParamInfo<Route>& info) {
  std::string name = fs::path(info.param.file).stem().string();
  for (char& c : name)
    if (!x_ascii_isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, PrintDialog, ::testing::ValuesIn(Routes()), RouteName);

}  // namespace
