// Loop flags, message boxes and texts shared by the shell.
#include "shell_base.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <cstdio>
#include <cstring>

#include "fc/fc_resource.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"

int g_exitRequest = 0;
int g_leaveLoop = 0;
int g_loopDone = 0;
int g_atPrompt = 0;
int g_logCommands = 0;
int g_quitPosted = 0;
int g_boxDepth = 0;
int g_quitBySignal = 0;
void* g_debuggerContext = nullptr;
std::string g_timerFunction;

namespace {

MessageBoxScript g_script;
std::string g_lastCaption;

// The answer of a box closed by Escape or its close box.
int EscapeAnswer(unsigned style) {
  switch (style & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

}  // namespace

void PostQuitMessage() {
  g_quitPosted = 1;
  // Wake a loop that waits for events.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

void SetMessageBoxScript(MessageBoxScript script) { g_script = std::move(script); }

const std::string& LastMessageBoxCaption() { return g_lastCaption; }

int AppMessageBox(QWidget* owner, const std::string& text, unsigned style, const std::string& caption) {
  g_lastCaption = caption.empty() ? std::string("Korvane") : caption;
  // While a box is up its own loop runs the program's events; what must not
  // start inside it (the interactive run) looks here.
  struct Up {
    Up() { ++g_boxDepth; }
    ~Up() { --g_boxDepth; }
  } up;
  if (g_script) return g_script(text, style);
  // Ending by a signal, also before the event loop has taken it: no box
  // waits on a user.
  if (g_quitBySignal || x_interrupt_ending()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return EscapeAnswer(style);
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return (style & 0xF) == MB_YESNO || (style & 0xF) == MB_YESNOCANCEL ? IDYES : IDOK;
  }
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromStdString(g_lastCaption));
  box.setText(QString::fromStdString(text));
  switch (style & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct B {
    QMessageBox::StandardButton b;
    int answer;
  };
  std::vector<B> buttons;
  switch (style & 0xF) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons all;
  for (const B& b : buttons) all |= b.b;
  box.setStandardButtons(all);
  size_t def = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
  if (def < buttons.size()) box.setDefaultButton(buttons[def].b);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const B& b : buttons)
    if (clicked == box.button(b.b)) return b.answer;
  // Closed by Escape, the window's close box or a quit signal.
  return EscapeAnswer(style);
}

std::string Tr(const char* english) { return x_get_text("korvane", english); }

namespace {

// Qt's own texts in the interface language: the standard buttons of every
// dialog and message box, and the key names of the shortcuts that menus
// show beside their items. They come from the same "korvane" text domain as
// the program's texts, so the language library alone decides them.
class InterfaceTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (!context || !source || !*source) return {};
    if (std::strcmp(context, "QPlatformTheme") != 0 && std::strcmp(context, "QShortcut") != 0) return {};
    const std::string text = x_get_text("korvane", source);
    if (text == source) return {};
    return QString::fromUtf8(text.c_str());
  }
};

}  // namespace

void InstallInterfaceTranslator() {
  if (!qApp) return;
  static QCoreApplication* owner = nullptr;
  static InterfaceTranslator* own = nullptr;
  static QTranslator* qt = nullptr;
  if (owner != qApp) {  // the translators went with the application before
    owner = qApp;
    own = nullptr;
    qt = nullptr;
  }
  // Qt asks the translator installed last first: the program's own words
  // for the standard buttons come before Qt's.
  if (own) QCoreApplication::removeTranslator(own);
  if (qt) {
    QCoreApplication::removeTranslator(qt);
    delete qt;
    qt = nullptr;
  }
  // Qt's own texts in the interface's language (File > Open's labels and
  // columns, the print and colour dialogs) from Qt's translations.
  const char* lang = x_get_text_get_lang();
  if (lang && *lang && std::strcmp(lang, "en") != 0) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString file = QStringLiteral("qtbase_") + QString::fromUtf8(lang);
    auto* t = new QTranslator(qApp);
    if (t->load(file, folder)) {
      QCoreApplication::installTranslator(t);
      qt = t;
    } else {
      delete t;
      x_log_entry(X_REPORT_WARNING, "Korvane", x_said("%s.qm is not in %s: Qt's standard dialogs stay English"),
                  file.toUtf8().constData(), folder.toUtf8().constData());
    }
  }
  if (!own) own = new InterfaceTranslator(qApp);
  QCoreApplication::installTranslator(own);
}

std::string ResString(unsigned id) {
  std::string t;
  fc::LoadResText(id, &t);
  return t;
}
