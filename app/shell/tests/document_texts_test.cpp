// Every dialog field whose text goes into a document's text, walked from the
// table the dialogs check at OK: a text with a character the document's
// Windows-1252 texts lack ("R in Ω") is refused at OK and said, the dialog
// stays with the field in focus; a text of that code page ("R in °") is
// taken and reaches the model as its bytes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "dialogs/axis_dialogs.h"
#include "dialogs/dataset_dialogs.h"
#include "dialogs/document_texts.h"
#include "dialogs/name_dialogs.h"
#include "dialogs/object_sheet.h"
#include "model/label_dlg.h"
#include "model/text_block.h"
#include "shell/page_dialogs.h"
#include "sheet_fixture.h"

namespace {

// Puts `text` into the field named by `id` inside `w`.
void Fill(QWidget& w, int id, const QString& text) {
  QWidget* field = w.findChild<QWidget*>(QString::number(id));
  ASSERT_NE(field, nullptr) << "field " << id;
  if (auto* line = qobject_cast<QLineEdit*>(field)) line->setText(text);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) plain->setPlainText(text);
  else FAIL() << "field " << id << " takes no text";
}

// A modal dialog's OK pressed: whether it closed accepted.
bool PressOk(QDialog& d) {
  d.setResult(QDialog::Rejected);
  d.accept();
  return d.result() == QDialog::Accepted;
}

class DocumentTexts : public SheetFixture {
 protected:
  struct Outcome {
    bool accepted = false;
    std::string stored;  // the model's text after an accepted OK
  };
  using Opener = std::function<Outcome(int id, const QString& text)>;

  // One opener for each dialog of the table, by its template: it opens the
  // dialog, types the text into the field and presses OK.
  std::map<int, Opener> Openers() {
    std::map<int, Opener> o;
    auto sheet = [this](int id, const QString& text) {
      ObjPropertyPages p;
      p.caption = "Text Object";
      p.hasText = true;
      p.text = "t";
      p.textFormat = DefaultTextFormat();
      p.hasProtection = true;
      p.name = "box";
      const int answer = RunObjPropertySheet(p, nullptr, [&](CPropertySheetDlg& s) {
        // The page that holds the field is shown, as the user's click on its tab does.
        for (int i = 0; i < s.PageCount(); ++i)
          if (s.Page(i)->findChild<QWidget*>(QString::number(id))) s.Tabs()->setCurrentIndex(i);
        Fill(s, id, text);
        return 1;
      });
      return Outcome{answer == 1, id == kTextEdit ? p.text : p.name};
    };
    o[1016] = sheet;
    o[1017] = sheet;
    o[240] = [this](int id, const QString& text) {
      auto* ds = upper->DataSets().Items().front();
      XYCONFIG2 cfg;
      XY_GetConfig(ds->LibraryHandle(), &cfg);
      CXYDataDlg dlg("info", &cfg, 0, nullptr);
      dlg.name = "Data1";
      dlg.legend = "legend";
      CXYDataDlgUi ui(dlg);
      Fill(ui, id, text);
      const bool ok = PressOk(ui);
      return Outcome{ok, id == kDataName ? dlg.name : id == kDataInfo ? dlg.info : dlg.legend};
    };
    o[144] = [](int id, const QString& text) {
      CRenameDlg d("a", nullptr, nullptr);
      Fill(d, id, text);
      const bool ok = PressOk(d);
      return Outcome{ok, d.m_name};
    };
    o[135] = [](int id, const QString& text) {
      CLayerNameDlg d(nullptr, "D", nullptr);
      Fill(d, id, text);
      const bool ok = PressOk(d);
      return Outcome{ok, d.m_name};
    };
    o[109] = [](int id, const QString& text) {
      CLabelDlg dlg;
      dlg.ticks = {{"a", 1.0}, {"b", 2.0}};
      CLabelDlgUi ui(dlg);
      Fill(ui, id, text);
      const bool ok = PressOk(ui);
      return Outcome{ok, ui.m_dlg.ticks.empty() ? std::string() : ui.m_dlg.ticks.front().label};
    };
    o[1020] = [this](int id, const QString& text) {
      CRenamePageDlg d(&doc, "P", nullptr);
      Fill(d, id, text);
      const bool ok = PressOk(d);
      return Outcome{ok, d.m_name};
    };
    return o;
  }
};

TEST_F(DocumentTexts, EveryFieldRefusesACharacterTheDocumentCannotKeep) {
  const std::map<int, Opener> openers = Openers();
  ASSERT_FALSE(DocumentTextFields().empty());
  for (const DocumentTextField& f : DocumentTextFields()) {
    auto o = openers.find(f.templateId);
    ASSERT_NE(o, openers.end()) << f.what << ": a dialog of the table that this test cannot open";
    messages.clear();
    const Outcome refused = o->second(f.controlId, QString::fromUtf8("R in \xCE\xA9"));
    EXPECT_FALSE(refused.accepted) << f.what;
    ASSERT_EQ(messages.size(), 1u) << f.what;
    EXPECT_EQ(messages[0],
              "'\xCE\xA9' cannot be held in a document's text (the characters of Western European languages can be "
              "held).")
        << f.what;
    messages.clear();
    const Outcome taken = o->second(f.controlId, QString::fromUtf8("R in \xC2\xB0"));
    EXPECT_TRUE(taken.accepted) << f.what << (messages.empty() ? "" : ": " + messages[0]);
    EXPECT_EQ(taken.stored, "R in \xB0") << f.what;
  }
}

// The check itself: the first character the code page lacks, in UTF-8.
TEST(DocumentTextCheck, FindsTheFirstCharacterTheCodePageLacks) {
  const struct {
    const char* text;
    const char* lost;
  } cases[] = {{"plain", ""},
               {"Temperatur (\xC2\xB0" "C) \xE2\x82\xAC \xC3\xA4", ""},
               {"R in \xCE\xA9", "\xCE\xA9"},
               {"\xE4\xB8\xAD and \xCE\xA9", "\xE4\xB8\xAD"},
               {"emoji \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}};
  for (const auto& c : cases) EXPECT_EQ(UnheldCharacter(c.text), c.lost) << c.text;
}

}  // namespace
