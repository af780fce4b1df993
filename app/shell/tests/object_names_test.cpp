// Names given to the desktop's object methods: the Application object's
// file ids, the user toolbar's pictures and the two editors, driven by a
// script typed in UTF-8 with names holding "ä" (a character a script holds),
// "Ω" and "中" (characters lost on the way into the script). A name that
// can be held acts on exactly the file it names; a name that lost a
// character is refused once, naming the function, and no file is read or
// written in its place (files named with a real "?" lie ready to be hit).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "desktop_fixture.h"
#include "editors/sci_doc.h"
#include "fc/fc_codepage.h"
#include "shell/user_commands.h"
#include "xlib/x_msgbox.h"

namespace {

namespace fs = std::filesystem;

std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

std::string ReadAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the event log was told, passed on to the program's own handler.
std::vector<std::string> g_said;
x_log_handler g_programLog = nullptr;
void Record(int kind, const char* source, const char* text) {
  g_said.push_back(text ? text : "");
  if (g_programLog) g_programLog(kind, source, text);
}

std::vector<std::string> Refusals() {
  std::vector<std::string> r;
  for (const std::string& l : g_said)
    if (l.find("the name holds a character a script cannot hold") != std::string::npos) r.push_back(l);
  return r;
}

class ObjectNames : public DesktopCase {
 protected:
  void SetUp() override { StartCase("kvnames"); }
  void TearDown() override {
    x_log_set_handler(g_programLog);
    g_programLog = nullptr;
    CloseAllScriptDocuments();
    EndCase();
  }

  // The files of the case's folder `w`, by name, with their bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(w_)) m[e.path().filename().string()] = ReadAll(e.path().string());
    return m;
  }

  // Runs the script (UTF-8; "W/" stands for the folder) typed at the prompt
  // of the started program; its printed lines, one a line.
  std::string RunScript(const std::string& body) {
    std::string text = "def say(label, v) { if (v) { print label + \"=1\" } else { print label + \"=0\" } }\n" + body;
    for (size_t at = 0; (at = text.find("W/", at)) != std::string::npos; at += w_.size() + 1) text.replace(at, 2, w_ + "/");
    const std::string file = Write("names.vn", text);
    app_ = std::make_unique<CZdxApp>();
    app_->m_programFolder = bin_dir();
    app_->m_userLanguageIsGerman = [] { return false; };
    if (!app_->InitInstance({})) return "did not start";
    g_said.clear();
    g_programLog = x_log_set_handler(Record);
    const std::string line = "eval_file(\"" + file + "\");";
    std::string console;
    Drive({
        [&] { return Type(line.c_str()); },
        [&] {
          if (!AtPrompt()) return false;
          console = Console();
          if (step_) step_();
          g_mainFrame->close();
          return true;
        },
    });
    app_->Run();
    return console;
  }

  void SetUpFolder() {
    w_ = dir_ + "/w";
    fs::create_directory(w_);
  }
  std::string W(const std::string& name) const { return w_ + "/" + name; }

  std::string w_;
  std::function<void()> step_;
};

bool Has(const std::string& console, const std::string& line) {
  std::istringstream in(console);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

// Application: get 27, set 16 and 17, get 31, 32, 51, 52 and 67.
TEST_F(ObjectNames, ApplicationFileIds) {
  SetUpFolder();
  // What a lost character would reach as "?".
  std::ofstream(W("opts_?.ini")) << "keep";
  std::ofstream(W("u_\xC3\xA4.txt")) << "erste \xC3\xA4\nzweite\n";
  std::ofstream(W("u_?.txt")) << "falsch\n";
  std::ofstream(W("w_\xC3\xA4.txt")) << "x";
  const std::string console = RunScript(
      "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
      "say(\"17a\", ObjSet(app, 17, \"W/opts_ä.ini\"));\n"
      "say(\"17b\", ObjSet(app, 17, \"W/opts_Ω.ini\"));\n"
      "say(\"16a\", ObjSet(app, 16, \"W/opts_ä.ini\"));\n"
      "say(\"16b\", ObjSet(app, 16, \"W/opts_中.ini\"));\n"
      "d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);\n"
      "ObjSet(d, 18, \"W/v_ä.zdx\"); ObjSet(d, 18, \"W/v_?.zdx\");\n"
      "say(\"27a\", ObjGet(app, 27, \"W/v_ä.zdx\") > 0);\n"
      "say(\"27b\", ObjGet(app, 27, \"W/v_Ω.zdx\"));\n"
      "say(\"51a\", ObjGet(app, 51, \"W/u_ä.txt\") > 0);\n"
      "print \"52a=\" + ObjGet(app, 52);\n"
      "say(\"51b\", ObjGet(app, 51, \"W/u_Ω.txt\"));\n"
      "print \"52b=[\" + ObjGet(app, 52) + \"]\";\n"
      "say(\"31\", ObjGet(app, 31, \"W/x_Ω\", \"W/x_中\"));\n"
      "print \"32=[\" + ObjGet(app, 32, \"W/x_Ω\") + \"]\";\n"
      "say(\"67a\", ObjGet(app, 67, \"W/w_ä.txt\", \"f\", 0) > 0);\n"
      "say(\"67b\", ObjGet(app, 67, \"W/w_Ω.txt\", \"f\", 0));\n");
  for (const char* want : {"17a=1", "17b=0", "16a=1", "16b=0", "27a=1", "27b=0", "51a=1", "52a=erste \xE4", "51b=0",
                           "52b=[]", "31=0", "32=[]", "67a=1", "67b=0"})
    EXPECT_TRUE(Has(console, fc::Cp1252ToUtf8(want))) << want << "\n" << console;
  const auto files = Files();
  EXPECT_EQ(files.at("opts_?.ini"), "keep");
  EXPECT_TRUE(files.count("opts_\xC3\xA4.ini"));
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::string>{"opts_?.ini", "opts_\xC3\xA4.ini", "u_?.txt", "u_\xC3\xA4.txt", "v_?.zdx",
                                             "v_\xC3\xA4.zdx", "w_\xC3\xA4.txt"}));
  auto refused = [&](const char* function, const char* name) {
    return std::string(function) + ": " + W(name) + ": the name holds a character a script cannot hold";
  };
  EXPECT_EQ(Refusals(), (std::vector<std::string>{refused("ObjSet", "opts_?.ini"), refused("ObjSet", "opts_?.ini"),
                                                  refused("ObjGet", "v_?.zdx"), refused("ObjGet", "u_?.txt"),
                                                  refused("ObjGet", "x_?"), refused("ObjGet", "x_?"),
                                                  refused("ObjGet", "w_?.txt")}));
}

// The user toolbar: set 30 (the image strip) and set 31 (a button with its
// picture).
TEST_F(ObjectNames, UserToolbarPictures) {
  SetUpFolder();
  QImage strip(32, 15, QImage::Format_RGB32);
  strip.fill(Qt::red);
  ASSERT_TRUE(strip.save(QString::fromStdString(W("strip_\xC3\xA4.bmp")), "BMP"));
  ASSERT_TRUE(strip.save(QString::fromStdString(W("strip_?.bmp")), "BMP"));
  ASSERT_TRUE(strip.copy(0, 0, 16, 15).save(QString::fromStdString(W("btn_?.bmp")), "BMP"));
  const std::string console = RunScript(
      "app = ObjGetFirst(0, \"OBJ_APPLICATION\");\n"
      "def F() { return 0 }\n"
      "say(\"30a\", ObjSet(app, 30, \"W/strip_ä.bmp\"));\n"
      "say(\"30b\", ObjSet(app, 30, \"W/strip_Ω.bmp\"));\n"
      "n = ObjGet(app, 29);\n"
      "say(\"31\", ObjSet(app, 31, \"F\", \"b\", \"tip\", \"status\", \"W/btn_中.bmp\"));\n"
      "say(\"29\", ObjGet(app, 29) - n);\n");
  for (const char* want : {"30a=1", "30b=0", "31=0", "29=0"}) EXPECT_TRUE(Has(console, want)) << want << "\n" << console;
  EXPECT_EQ(Refusals(), (std::vector<std::string>{
                            "ObjSet: " + W("strip_?.bmp") + ": the name holds a character a script cannot hold",
                            "ObjSet: " + W("btn_?.bmp") + ": the name holds a character a script cannot hold"}));
}

// The script editor and the text editor: made with a file's name, saved
// under a name (set 18), shown with "ä"; a text holding a lost character is
// saved with "?" by both editors and by the RTF writer.
TEST_F(ObjectNames, EditorsOpenSaveAndShowTheNameGiven) {
  SetUpFolder();
  std::ofstream(W("S_\xC3\xA4.vn")) << "x = 1\n";
  std::ofstream(W("S_?.vn")) << "falsch\n";
  std::ofstream(W("R_\xC3\xA4.txt")) << "Text\n";
  std::string title;
  step_ = [&] {
    // Saved under set 18's name, the editor is that file's now.
    if (CSciDoc* d = FindOpenScriptDocument(W("S2_\xC3\xA4.vn"), false)) title = d->Frame()->windowTitle().toStdString();
  };
  const std::string console = RunScript(
      "e = ObjCreate(\"OBJ_SYNEDITOR\", \"W/S_ä.vn\");\n"
      "say(\"sa\", e > 0);\n"
      "print \"s1=\" + ObjGet(e, 1, 1);\n"
      "say(\"sb\", ObjCreate(\"OBJ_SYNEDITOR\", \"W/S_中.vn\"));\n"
      "ObjSet(e, 1, \"s = \\\"Ω m\\\"\");\n"
      "say(\"s18a\", ObjSet(e, 18, \"W/S2_ä.vn\"));\n"
      "say(\"s18b\", ObjSet(e, 18, \"W/S_Ω.vn\"));\n"
      "r = ObjCreate(\"OBJ_EDITOR\", \"W/R_ä.txt\");\n"
      "say(\"ra\", r > 0);\n"
      "say(\"rb\", ObjCreate(\"OBJ_EDITOR\", \"W/R_Ω.txt\"));\n"
      "ObjSet(r, 1, \"Ω m\");\n"
      "say(\"r18a\", ObjSet(r, 18, \"W/R2_ä.txt\"));\n"
      "say(\"r18b\", ObjSet(r, 18, \"W/R_中.txt\"));\n"
      "t = ObjCreate(\"OBJ_EDITOR\", 1);\n"
      "ObjSet(t, 1, \"Ω m\");\n"
      "say(\"t18\", ObjSet(t, 18, \"W/T_ä.rtf\"));\n");
  for (const char* want : {"sa=1", "s1=x = 1", "sb=0", "s18a=1", "s18b=0", "ra=1", "rb=0", "r18a=1", "r18b=0", "t18=1"})
    EXPECT_TRUE(Has(console, want)) << want << "\n" << console;
  // The editor's window shows the name with "ä", not a replacement mark.
  EXPECT_NE(title.find("/S2_\xC3\xA4.vn"), std::string::npos) << title;
  EXPECT_EQ(title.find("\xEF\xBF\xBD"), std::string::npos) << title;
  const auto files = Files();
  EXPECT_EQ(files.at("S2_\xC3\xA4.vn"), "s = \"? m\"");
  EXPECT_EQ(files.at("R2_\xC3\xA4.txt"), "? m");
  EXPECT_EQ(files.at("S_?.vn"), "falsch\n");
  const std::string rtf = files.at("T_\xC3\xA4.rtf");
  EXPECT_NE(rtf.find("? m"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find('\x1A'), std::string::npos);
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::string>{"R2_\xC3\xA4.txt", "R_\xC3\xA4.txt", "S2_\xC3\xA4.vn", "S_?.vn",
                                             "S_\xC3\xA4.vn", "T_\xC3\xA4.rtf"}));
  auto refused = [&](const char* function, const char* name) {
    return std::string(function) + ": " + W(name) + ": the name holds a character a script cannot hold";
  };
  EXPECT_EQ(Refusals(), (std::vector<std::string>{refused("ObjCreate", "S_?.vn"), refused("ObjSet", "S_?.vn"),
                                                  refused("ObjCreate", "R_?.txt"), refused("ObjSet", "R_?.txt")}));
}

}  // namespace
