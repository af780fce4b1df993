// The page document's print dialog with print to file: a name the job could
// never write (a FIFO) is refused when Print is pressed, before anything
// opens it, and the dialog stays; a name it can write goes on to the
// dialog's own check and is taken.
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
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dialog_driver.h"
#include "gui_test_app.h"
#include "shell/page_dialogs.h"
#include "shell/printers.h"

namespace {

class PrintDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
  void SetUp() override {
    char tmpl[] = "/tmp/kvprintdlgXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // The dialog of Print... over the application's printer with `file` as
  // the file to print to, Print pressed once; whether the dialog was still
  // open after it, and what Print answered once it is closed.
  struct Outcome {
    bool stayed = false;
    bool printed = false;
  };
  Outcome PressPrint(const std::string& file, std::atomic<bool>* pressing = nullptr) {
    Outcome out;
    driver_.Then([&out, file, pressing](QDialog& d) {
      // Print to file is the last printer of the list.
      if (auto* printers = d.findChild<QComboBox*>("printers")) printers->setCurrentIndex(printers->count() - 1);
      auto* name = d.findChild<QLineEdit*>("filename");
      auto* buttons = d.findChild<QDialogButtonBox*>();
      ASSERT_NE(name, nullptr);
      ASSERT_NE(buttons, nullptr);
      ASSERT_TRUE(name->isEnabled());
      name->setText(QString::fromStdString(file));
      if (pressing) *pressing = true;
      buttons->button(QDialogButtonBox::Ok)->click();
      out.stayed = d.isVisible() && d.result() != QDialog::Accepted;
      if (d.isVisible()) d.reject();
    });
    CPageCommandDialogs ui(nullptr);
    PrintChoice choice;
    choice.maxPage = 1;
    choice.title = "t";
    out.printed = ui.Print(&choice);
    return out;
  }

  std::string dir_;
  DialogDriver driver_;
};

// Opening the FIFO to try it would wait until a program reads it: a reader
// that comes after a while (the test's own, so that a fault fails instead
// of hanging) must not have been needed, and a box the dialog's own check
// shows then is closed.
TEST_F(PrintDialog, FifoRefusedBeforeAnythingOpensIt) {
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
  const Outcome out = PressPrint(fifo, &pressing);
  done = true;
  rescuer.join();
  EXPECT_FALSE(rescued) << "the dialog opened the FIFO";
  EXPECT_TRUE(out.stayed);
  EXPECT_FALSE(out.printed);
  ASSERT_EQ(driver_.boxes.size(), 1u);
  EXPECT_EQ(driver_.boxes[0], fifo + " cannot be written: it is a FIFO, not a regular file, and is left as it is");
  struct stat st {};
  ASSERT_EQ(0, stat(fifo.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A new file passes to the dialog's own check, which takes it: the dialog
// closes with the printer set to that file, and nothing is left of the try.
TEST_F(PrintDialog, NewFileTaken) {
  const std::string file = dir_ + "/new.pdf";
  const Outcome out = PressPrint(file);
  EXPECT_FALSE(out.stayed);
  EXPECT_TRUE(out.printed);
  EXPECT_TRUE(driver_.boxes.empty());
  EXPECT_EQ(AppPrinter()->outputFileName().toStdString(), file);
  EXPECT_NE(0, access(file.c_str(), F_OK));
  AppPrinter()->setOutputFileName(QString());
}

}  // namespace
