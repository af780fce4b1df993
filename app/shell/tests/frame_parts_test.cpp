// The frame's smaller parts without a frame: the format bar and its
// exchange with the owner, the colour menu, the level list, bitmaps from
// files, file kinds and the user toolbar's images.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QMenuBar>
#include <QPointer>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "fc/fc_resource.h"
#include "shell/format_bar.h"
#include "lm_data/isoconfig.h"
#include "dialogs/owner_drawn.h"
#include "shell/toolbar_classes.h"
#include "shell/url_reader.h"
#include "shell/script_menus.h"
#include "shell/user_commands.h"
#include "shell/zdx_app.h"

namespace {

class Parts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char arg0[] = "shell_tests";
      static char* argv[] = {arg0, nullptr};
      new QApplication(argc, argv);
    }
  }
  void SetUp() override {
    char tmpl[] = "/tmp/kvpartsXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    // A URL file left open would be read by the next desktop's scripts.
    CloseUrlFile();
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// Records what the bar sends; answers get-format with `current`.
struct Owner : CFormatBarOwner {
  void OnFormatBarNotify(int, int code, CharFormat* record) override {
    codes.push_back(code);
    if (code == FN_GETFORMAT && record) *record = current;
    if (code == FN_SETFORMAT && record) sent.push_back(*record);
  }
  std::vector<int> codes;
  std::vector<CharFormat> sent;
  CharFormat current;
};

TEST(FormatBarText, SizesInTwipsAndPoints) {
  struct Case {
    const char* text;
    int twips;
  } reads[] = {{"11.5", 230}, {"11.4", 228}, {"", -1}, {" \t", -1}, {" 12 ", 240}, {"12pt", -2},
               {"abc", -2},   {"-3", 0},     {"0.5", 10}, {"1700", 34000}};
  for (const Case& c : reads) EXPECT_EQ(ParseSizeTwips(c.text), c.twips) << c.text;
  struct Show {
    int twips;
    const char* text;
  } shows[] = {{228, "11.5"}, {230, "11.5"}, {240, "12"}, {-1, ""}, {0, "0"}, {14, "0.5"}, {1440, "72"}};
  for (const Show& s : shows) EXPECT_EQ(TwipsToText(s.twips), s.text) << s.twips;
}

TEST(FormatBarText, CharacterFormatRecordIsSixtyLittleEndianBytes) {
  CharFormat cf;
  cf.mask = CFM_FACE | CFM_SIZE;
  cf.height = 240;
  cf.color = 0x00112233;
  cf.charset = 1;
  cf.pitchFamily = 2;
  std::snprintf(cf.face, sizeof cf.face, "Courier New");
  uint8_t b[60];
  cf.Pack(b);
  EXPECT_EQ(b[0], 60);
  EXPECT_EQ(b[7], 0xA0);  // face and size bits in the top byte
  EXPECT_EQ(b[12], 240);
  EXPECT_EQ(b[20], 0x33);
  EXPECT_EQ(b[24], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 26)), "Courier New");
  CharFormat back;
  back.Unpack(b);
  uint8_t again[60];
  back.Pack(again);
  EXPECT_EQ(std::memcmp(b, again, 60), 0);
}

TEST_F(Parts, FormatBarSendsWhatTheUserPicksAndNothingInModeZero) {
  // The last record is the process's, not the bar's: a desktop started
  // earlier in the process may have left the one this case refreshes from.
  std::memset(g_lastCharFormat, 0, sizeof g_lastCharFormat);
  CFormatBar bar(nullptr);
  Owner owner;
  bar.SetOwner(&owner);
  CFontComboBox* face = bar.FaceBox();
  // A known list of faces: the filter keeps ANSI outline faces only.
  EXPECT_TRUE(face->AddFace({"Courier New", "", 0, FIXED_PITCH, FACE_TRUETYPE}));
  EXPECT_TRUE(face->AddFace({"Arial", "", 0, VARIABLE_PITCH, FACE_TRUETYPE}));
  EXPECT_FALSE(face->AddFace({"Fixedsys", "", 0, FIXED_PITCH, 0}));                // raster
  EXPECT_FALSE(face->AddFace({"Symbolic", "", 2, VARIABLE_PITCH, FACE_TRUETYPE}));  // not ANSI
  EXPECT_FALSE(face->AddFace({"Chicago", "", 77, VARIABLE_PITCH, FACE_TRUETYPE}));  // Macintosh
  face->CommitFaces();
  ASSERT_EQ(face->count(), 2);
  EXPECT_EQ(face->itemText(0), "Arial");

  // Mode 0: nothing reaches the owner.
  face->SetBoxText("couri", false);
  bar.OnFaceKillFocus();
  bar.SizeBox()->setEditText("12");
  bar.OnSizeKillFocus();
  EXPECT_TRUE(owner.codes.empty());

  // Mode 2 (keeping the face list built above).
  face->SetFixedPitchOnly(false);
  bar.SetFormatBarMode(2);
  face->ClearFaceList();
  face->AddFace({"Courier New", "", 0, FIXED_PITCH, FACE_TRUETYPE});
  face->AddFace({"Arial", "", 0, VARIABLE_PITCH, FACE_TRUETYPE});
  face->CommitFaces();
  owner.codes.clear();
  face->setCurrentIndex(-1);
  face->setEditText("couri");
  bar.OnFaceKillFocus();
  ASSERT_EQ(owner.sent.size(), 1u);
  EXPECT_STREQ(owner.sent[0].face, "Courier New");  // completed by prefix
  EXPECT_EQ(owner.sent[0].charset, 0);
  EXPECT_EQ(owner.sent[0].mask, CFM_FACE | CFM_CHARSET);
  EXPECT_EQ(owner.codes.front(), FN_KILLFOCUS);
  face->setCurrentIndex(-1);
  face->setEditText("Nosuchface");
  bar.OnFaceKillFocus();
  ASSERT_EQ(owner.sent.size(), 2u);
  EXPECT_STREQ(owner.sent[1].face, "Nosuchface");
  EXPECT_EQ(owner.sent[1].charset, DEFAULT_CHARSET);

  struct Size {
    const char* text;
    int sent;  // 0: nothing sent
  } sizes[] = {{"11.5", 230}, {"11.4", 228}, {"0.5", 0}, {"1700", 0}, {"", 0}, {"x", 0}};
  for (const Size& s : sizes) {
    owner.sent.clear();
    bar.SizeBox()->setCurrentIndex(-1);
    bar.SizeBox()->setEditText(s.text);
    bar.OnSizeKillFocus();
    if (!s.sent) {
      EXPECT_TRUE(owner.sent.empty()) << s.text;
      continue;
    }
    ASSERT_EQ(owner.sent.size(), 1u) << s.text;
    EXPECT_EQ(owner.sent[0].height, s.sent);
    EXPECT_EQ(owner.sent[0].mask, CFM_SIZE);
  }
  // A box reading as the same twips is left alone.
  bar.SizeBox()->setEditText("11.4");
  bar.SizeBox()->ShowSizeTwips(228);
  EXPECT_EQ(bar.SizeBox()->currentText(), "11.4");
  bar.SizeBox()->setEditText("");
  bar.SizeBox()->ShowSizeTwips(228);
  EXPECT_EQ(bar.SizeBox()->currentText(), "11.5");

  // The owner's format fills the boxes once; the same record again changes
  // nothing, so Escape after typing keeps the typed text.
  owner.current.mask = CFM_FACE | CFM_CHARSET | CFM_SIZE;
  std::snprintf(owner.current.face, sizeof owner.current.face, "Arial");
  owner.current.charset = 0;
  owner.current.height = 200;
  bar.RefreshFromOwner();
  EXPECT_EQ(face->currentText(), "Arial");
  EXPECT_EQ(bar.SizeBox()->currentText(), "10");
  face->setEditText("Cou");
  owner.codes.clear();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(face->lineEdit(), &esc);
  EXPECT_EQ(face->currentText(), "Cou");
  EXPECT_EQ(owner.codes, (std::vector<int>{FN_GETFORMAT, FN_RETURN}));
}

TEST_F(Parts, FaceAndSizeListsFollowTheMode) {
  CFormatBar bar(nullptr);
  bar.SetFormatBarMode(1);
  for (int i = 0; i < bar.FaceBox()->count(); ++i) {
    const FaceEntry* e = bar.FaceBox()->Entry(i);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->pitchFamily, FIXED_PITCH) << e->face;
    EXPECT_TRUE(QFontDatabase::isFixedPitch(QString::fromStdString(e->face))) << e->face;
  }
  bar.SetFormatBarMode(2);
  int all = bar.FaceBox()->count();
  EXPECT_GT(all, 0);
  // Scalable faces take the 16 standard sizes; an unknown face none.
  std::string scalable = bar.FaceBox()->Entry(0)->face;
  bar.SizeBox()->FillSizeList(scalable);
  ASSERT_EQ(bar.SizeBox()->count(), 16);
  EXPECT_EQ(bar.SizeBox()->itemText(0), "8");
  EXPECT_EQ(bar.SizeBox()->itemText(15), "72");
  bar.SizeBox()->FillSizeList("No Such Face At All");
  EXPECT_EQ(bar.SizeBox()->count(), 0);
  // Sizes inserted one by one stay in order and once.
  bar.SizeBox()->InsertSizeTwips(240);
  bar.SizeBox()->InsertSizeTwips(160);
  bar.SizeBox()->InsertSizeTwips(240);
  bar.SizeBox()->InsertSizeTwips(230);
  ASSERT_EQ(bar.SizeBox()->count(), 3);
  EXPECT_EQ(bar.SizeBox()->itemText(0), "8");
  EXPECT_EQ(bar.SizeBox()->itemText(1), "11.5");
  EXPECT_EQ(bar.SizeBox()->itemText(2), "12");
}

TEST_F(Parts, ColourMenuItemsAndColours) {
  for (int i = 0; i < 16; ++i) g_customColors[i] = uint32_t(i * 0x010101);
  EXPECT_EQ(GetColorMenuColor(33815), 0xFF000000u);
  EXPECT_EQ(GetColorMenuColor(33782), 0x000000u);
  EXPECT_EQ(GetColorMenuColor(33783), 0x000080u);  // maroon: 128, 0, 0
  EXPECT_EQ(GetColorMenuColor(33791), 0x0000FFu);  // red
  EXPECT_EQ(GetColorMenuColor(33797), 0xFFFFFFu);
  EXPECT_EQ(GetColorMenuColor(33801), 0x020202u);  // "User 3"
  for (int target : {1, 2, 3}) {
    g_colorMenuTarget = target;
    CColorMenu menu;
    EXPECT_EQ(menu.ItemIds().size(), target == 3 ? 34u : 33u) << target;
    EXPECT_EQ(menu.MeasureItem(33782).width() >= 50, true);
  }
  // The swatch of "Transparent" is white; a colour's swatch its colour.
  g_colorMenuTarget = 3;
  CColorMenu menu;
  QImage img(200, 20, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  menu.DrawItem(&p, QRect(0, 0, 200, 20), 33815, false, false);
  menu.DrawItem(&p, QRect(100, 0, 100, 20), 33791, false, false);
  p.end();
  EXPECT_EQ(img.pixelColor(25, 10), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(125, 10), QColor(255, 0, 0));
  g_colorMenuTarget = 0;
}

TEST_F(Parts, LevelListTextsAndOrder) {
  ISOLEVEL low{}, a{}, b{};
  low.value = -1e99;
  a.value = 2.5;
  b.value = 1e-3;
  EXPECT_EQ(CIsoListBox::LevelText(low), " min ");
  EXPECT_EQ(CIsoListBox::LevelText(a), "2.5");
  EXPECT_EQ(CIsoListBox::LevelText(b), "0.001");
  CIsoListBox list;
  list.AddLevel(&a);
  list.AddLevel(&low);
  list.AddLevel(&b);
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.Level(0), &low);
  EXPECT_EQ(list.Level(1), &b);
  EXPECT_EQ(list.Level(2), &a);
  EXPECT_EQ(CIsoListBox::CompareItem(a, b), 1);
  EXPECT_EQ(CIsoListBox::CompareItem(b, a), -1);
  EXPECT_EQ(CIsoListBox::CompareItem(a, a), 0);
}

TEST_F(Parts, BitmapsFromFilesWithTheirPalettes) {
  QImage eight(20, 15, QImage::Format_Indexed8);
  eight.setColorTable({qRgb(255, 0, 255), qRgb(128, 128, 128), qRgb(10, 20, 30)});
  eight.fill(1);
  ASSERT_TRUE(eight.save(QString::fromStdString(Path("eight.bmp")), "BMP"));
  QImage rgb(20, 15, QImage::Format_RGB32);
  rgb.fill(qRgb(1, 2, 3));
  ASSERT_TRUE(rgb.save(QString::fromStdString(Path("rgb.bmp")), "BMP"));
  std::ofstream(Path("not.bmp")) << "no bitmap";

  CDib dib;
  ASSERT_TRUE(dib.LoadFromFile(Path("eight.bmp")));
  EXPECT_FALSE(dib.HalftonePalette());
  EXPECT_EQ(dib.Width(), 20);
  EXPECT_EQ(dib.BitsPerPixel(), 8);
  ASSERT_GE(dib.Palette().size(), 3u);
  EXPECT_EQ(dib.Palette()[2] & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
  // Grey 128 shows as the palette's shadow colour.
  EXPECT_EQ(dib.Palette()[1], QApplication::palette().color(QPalette::Dark).rgb());
  ASSERT_TRUE(dib.LoadFromFile(Path("rgb.bmp")));
  EXPECT_TRUE(dib.HalftonePalette());
  EXPECT_EQ(dib.Palette().size(), 216u);
  EXPECT_FALSE(dib.LoadFromFile(Path("not.bmp")));
  EXPECT_FALSE(dib.LoadFromFile(Path("missing.bmp")));
  // What is no regular file is refused at once, never waited on: a FIFO
  // no program writes to (the image reader's own open would wait for a
  // writer for ever), a folder, a device.
  ASSERT_EQ(mkfifo(Path("fifo.bmp").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Path("folder.bmp").c_str(), 0700), 0);
  for (const std::string& special : {Path("fifo.bmp"), Path("folder.bmp"), std::string("/dev/null")})
    EXPECT_FALSE(dib.LoadFromFile(special)) << special;

  // The user toolbar: a strip of 16 x 15 cells; one more image; files that
  // are no bitmap change nothing.
  QImage strip(48, 15, QImage::Format_RGB32);
  strip.fill(qRgb(255, 0, 255));
  ASSERT_TRUE(strip.save(QString::fromStdString(Path("strip.bmp")), "BMP"));
  CUserBar3 bar(nullptr);
  EXPECT_EQ(bar.LoadImageStrip(Path("not.bmp")), 0);
  EXPECT_EQ(bar.ImageCount(), 0);
  EXPECT_EQ(bar.LoadImageStrip(Path("strip.bmp")), 1);
  EXPECT_EQ(bar.ImageCount(), 3);
  EXPECT_EQ(bar.AddButtonBitmap(Path("eight.bmp")), 4);
  EXPECT_EQ(bar.KeptBitmaps(), 1);
  EXPECT_EQ(bar.AddButtonBitmap(Path("not.bmp")), 0);
  EXPECT_EQ(bar.KeptBitmaps(), 1);
  bar.AddButton(40001, 0);
  // Magenta is transparent in the normal image.
  QImage shown = bar.Button(0)->icon().pixmap(16, 15).toImage();
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  EXPECT_EQ(bar.SetButtonImage(0, 3), 1);
  shown = bar.Button(0)->icon().pixmap(16, 15).toImage();
  EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, QApplication::palette().color(QPalette::Dark).rgb() & 0xFFFFFF);
  EXPECT_EQ(bar.LoadImageStrip(Path("strip.bmp")), 1);
  EXPECT_EQ(bar.KeptBitmaps(), 0);
}

TEST_F(Parts, FileKindsForTheTextEditor) {
  struct Case {
    const char* name;
    std::string bytes;
    int kind;
  } cases[] = {
      {"REPORT.RTF", "", 4},
      {"notes.txt", "", 5},
      {"letter.DOC", "", 2},
      {"x.txt", "{\\rtf1 hello}", 4},
      {"old.wri", std::string("\xDB\xA5\x2D\x00more", 8), 0},
      {"prog.exe", "MZ\x90", 8},
      {"compound.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), 5},
      {"short", "M", 5},
  };
  for (const Case& c : cases) {
    std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
    int error = -1;
    EXPECT_EQ(DetectRichTextFormat(Path(c.name), &error), c.kind) << c.name;
    EXPECT_EQ(error, 0);
  }
  int error = 0;
  EXPECT_EQ(DetectRichTextFormat(Path("missing.rtf"), &error), -1);
  EXPECT_EQ(error, ENOENT);
}

TEST(RecentFiles, NewestFirstAndNamesCutInTheMiddle) {
  LoadRecentFileList(3);
  for (const char* p : {"/a", "/b", "/c", "/a", "/d"}) AddToRecentFileList(p);
  EXPECT_EQ(RecentFileList(), (std::vector<std::string>{"/d", "/a", "/c"}));
  std::string longPath = "/" + std::string(100, 'x') + "/file.kvd";
  std::string shown = RecentFileMenuName(longPath);
  EXPECT_EQ(shown.size(), 80u);
  EXPECT_EQ(shown.substr(shown.size() - 9), "/file.kvd");
  EXPECT_EQ(RecentFileMenuName("/short"), "/short");
}

}  // namespace

namespace {

// A local web server on a free port serving the folder; stopped at the end.
struct HttpServer {
  explicit HttpServer(const std::string& dir) {
    port = 18000 + int(getpid() % 2000);
    std::string cmd = "cd '" + dir + "' && exec python3 -m http.server " + std::to_string(port) +
                      " --bind 127.0.0.1 >/dev/null 2>&1 & echo $!";
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
      if (std::fscanf(p, "%d", &pid) != 1) pid = 0;
      pclose(p);
    }
    // Wait until it answers.
    for (int i = 0; i < 100 && pid; ++i) {
      std::string probe = "python3 -c \"import socket; socket.create_connection(('127.0.0.1'," + std::to_string(port) +
                          "), 1)\" 2>/dev/null";
      if (std::system(probe.c_str()) == 0) break;
      usleep(100000);
    }
  }
  ~HttpServer() {
    if (pid > 0) kill(pid, SIGTERM);
  }
  std::string Url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + name; }
  int port = 0;
  int pid = 0;
};

}  // namespace

TEST_F(Parts, UrlReadingLineByLineWithItsLimits) {
  std::ofstream(Path("page.txt")) << "first line\r\nsecond\n\nlast";
  std::ofstream(Path("big.txt")) << std::string(5000, 'x');
  HttpServer server(dir_);
  ASSERT_GT(server.pid, 0);
  struct Case {
    std::string address;
    long length;
  } cases[] = {
      {server.Url("page.txt"), 24},
      {"file://" + Path("page.txt"), 24},
      {Path("page.txt"), 24},
      {server.Url("missing.txt"), 0},
      {"ftp://127.0.0.1/page.txt", 0},
      {"gopher://example.invalid/", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenUrlFile(c.address), c.length) << c.address;
    if (!c.length) {
      EXPECT_EQ(ReadUrlLine(), "");
      continue;
    }
    EXPECT_EQ(ReadUrlLine(), "first line");
    EXPECT_EQ(ReadUrlLine(), "second");
    EXPECT_EQ(ReadUrlLine(), "");
    EXPECT_EQ(ReadUrlLine(), "last");
    EXPECT_EQ(ReadUrlLine(), "");  // the end reads as an empty line
  }
  // A body above the cap is refused, over the network and from a file.
  SetUrlLimitsForTesting(4096, 0);
  EXPECT_EQ(OpenUrlFile(server.Url("big.txt")), 0);
  EXPECT_EQ(OpenUrlFile(Path("big.txt")), 0);
  EXPECT_EQ(OpenUrlFile(server.Url("page.txt")), 24);
  SetUrlLimitsForTesting(0, 0);
}

TEST_F(Parts, ScriptPopupsAndNamedMenus) {
  ResetUserCommands();
  auto texts = [](QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions()) out << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (grayed)"));
    return out;
  };
  // A single empty element leaves a popup absent (or empty).
  EXPECT_EQ(DefineScriptPopup(3, {""}), 1);
  EXPECT_EQ(ScriptPopupHandle(3), 0);
  EXPECT_EQ(DefineScriptPopup(10, {"x"}), 0);
  // A missing popup and an unknown flag give grayed error items with the
  // whole text; a function that is no user command is grayed and registered.
  EXPECT_EQ(DefineScriptPopup(4, {"", "3@Sub", "", "", "q@Fn", "ZFn", ""}), 1);
  QMenu* four = MenuOfHandle(ScriptPopupHandle(4));
  ASSERT_TRUE(four);
  EXPECT_EQ(texts(four), (QStringList{"3@Sub (grayed)", "-", "q@Fn (grayed)", "ZFn (grayed)"}));
  int id = 0;
  EXPECT_TRUE(FindUserCommand("ZFn", &id));
  EXPECT_EQ(DefineScriptPopup(4, {"c@ZFn", "tOther@ZFn"}), 1);
  EXPECT_EQ(MenuOfHandle(ScriptPopupHandle(4)), four);  // the same menu, refilled
  EXPECT_EQ(texts(four), (QStringList{"ZFn", "Other"}));
  EXPECT_TRUE(four->actions()[0]->isChecked());
  EXPECT_EQ(four->actions()[0]->data().toInt(), id);
  // Built popups keep every separator.
  QMenu* built = MenuOfHandle(BuildScriptPopup({"ZFn", "", "", "ZFn"}));
  ASSERT_TRUE(built);
  EXPECT_EQ(texts(built), (QStringList{"ZFn", "-", "-", "ZFn"}));

  // Named menus: any case; unknown names address nothing.
  QMenuBar bar;
  QMenu* file = bar.addMenu("&File");
  file->addAction("&Open");
  file->addAction("E&xit");
  SetNamedMenu("Main", &bar);
  EXPECT_EQ(GetNamedMenu("MAIN"), &bar);
  EXPECT_EQ(GetNamedMenu(""), nullptr);
  EXPECT_EQ(MenuInsert("", -1, -1, 1, "x", 0), 0);
  EXPECT_EQ(MenuInsert("main", 1, 2, 7, "&Print", 0), 1);
  EXPECT_EQ(texts(file), (QStringList{"&Open", "&Print", "E&xit"}));
  EXPECT_EQ(file->actions()[1]->data().toInt(), 40007);
  EXPECT_EQ(MenuInsert("Main", 1, 9, 7, "x", 0), 0);
  // A script's text is Windows-1252: shown as its characters, read back
  // as the script gave it.
  EXPECT_EQ(MenuInsert("Main", 1, 3, 8, "\xC4nderung \x80 \xB7", 0), 1);
  EXPECT_EQ(file->actions()[2]->text(), QString::fromUtf8("\u00C4nderung \u20AC \u00B7"));
  std::vector<std::string> shown;
  int rows = 0;
  ASSERT_TRUE(GetMenuTexts("Main", 1, &shown, &rows));
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[2], "\xC4nderung \x80 \xB7");
  EXPECT_EQ(MenuDelete("Main", 1, 3), 1);
  EXPECT_EQ(MenuCheck("Main", 1, 2, true), 1);
  EXPECT_TRUE(file->actions()[1]->isChecked());
  EXPECT_EQ(MenuDelete("Main", 1, 2), 1);  // an item of a submenu
  EXPECT_EQ(texts(file), (QStringList{"&Open", "E&xit"}));
  // A popup inserted with kind 4, then the top-level item deleted: the
  // submenu goes, the script popup stays.
  EXPECT_EQ(MenuInsert("Main", -1, -1, ScriptPopupHandle(4), "&Script", 4), 1);
  QPointer<QMenu> gone = file;
  EXPECT_EQ(MenuDelete("Main", 1, -1), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(MenuDelete("Main", 1, -1), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(MenuOfHandle(ScriptPopupHandle(4)));
  EXPECT_EQ(MenuDelete("Main", 1, -1), 0);
  SetNamedMenu("Main", nullptr);
  ResetUserCommands();
}
