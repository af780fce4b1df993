// The program's help over local HTML folders and the desktop's browser.
#include "app_help.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <cstdio>
#include <string>

#include "frame_host.h"
#include "model/app_services.h"
#include "shell_base.h"
#include "util/util_profile.h"

unsigned long g_plainDialogHelpContext = 0;

namespace {

std::string g_helpRoot;

// Without a viewer the help would show nothing at all, its opener's
// complaint going to standard error only: the user is told, with the file
// to open by other means.
void TellNoViewer(const std::string& path) {
  std::string text = ResString(61736);
  // The sentence ends in a colon: the path on the next line is what it names.
  if (text.empty()) text = "No viewer could be started for the help file:\n%1";
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, path);
  AppMessageBox(QApplication::activeWindow(), text, MB_OK | MB_ICONWARNING);
}

}  // namespace

// xdg-open fails only after it started, when it finds no viewer; the
// search of the window system's services fails at once.
bool OpenInDesktopViewer(const QUrl& url) {
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (xdgOpen.isEmpty()) return QDesktopServices::openUrl(url);
  const std::string path = url.toLocalFile().toStdString();
  // Never deleted while it runs: a process object that goes kills its
  // process, and the viewer started may outlive the program.
  auto* opener = new QProcess;
  opener->setProcessChannelMode(QProcess::ForwardedChannels);
  QObject::connect(opener, &QProcess::finished, [opener, path](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) TellNoViewer(path);
    opener->deleteLater();
  });
  QObject::connect(opener, &QProcess::errorOccurred, [opener, path](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    TellNoViewer(path);
    opener->deleteLater();
  });
  opener->start(xdgOpen, {url.toString()});
  return true;
}

namespace {

std::function<bool(const QUrl&)>& Opener() {
  static std::function<bool(const QUrl&)> open = OpenInDesktopViewer;
  return open;
}

// The folder of a help location: itself when it is a folder, else the
// folder of the file; with a trailing "/".
std::string FolderOf(const std::string& where) {
  const QFileInfo fi(QString::fromStdString(where));
  std::string f = (fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath()).toStdString();
  if (f.empty() || f.back() != '/') f += '/';
  return f;
}

bool HasHelp(const std::string& folder) {
  return QFileInfo::exists(QString::fromStdString(folder + "index.html")) ||
         QFileInfo::exists(QString::fromStdString(folder + "keywords.txt"));
}

// Shows a page of the folder, the index when the page is empty.
void ShowPage(const std::string& folder, const std::string& page) {
  const std::string path = folder + (page.empty() ? "index.html" : page);
  HelpCallLog().lastPage = path;
  if (Opener() && !Opener()(QUrl::fromLocalFile(QString::fromStdString(path)))) TellNoViewer(path);
}

}  // namespace

HelpCalls& HelpCallLog() {
  static HelpCalls calls;
  return calls;
}

void SetHelpOpener(std::function<bool(const QUrl&)> opener) { Opener() = std::move(opener); }

bool UseHtmlHelp() {
  static const bool html = util_get_profile_int("Settings", "HtmlHelp", 1) == 1;
  return html;
}

void SetHelpRoot(const std::string& folder) { g_helpRoot = folder; }

std::string GetHelpFilePath() {
  std::string root = g_helpRoot.empty() ? zdxapp::GetProgramDirectory() + "help/" : g_helpRoot;
  if (root.back() != '/') root += '/';
  return root + (GetFrameHost().English() ? "en/" : "de/");
}

std::string HelpPageFor(const std::string& folder, const std::string& key) {
  QFile f(QString::fromStdString(folder + "keywords.txt"));
  if (key.empty() || !f.open(QIODevice::ReadOnly)) return {};
  const QString want = QString::fromStdString(key);
  // One entry a line: the keyword, a tab, the page's file name.
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const qsizetype tab = line.indexOf('\t');
    if (tab <= 0) continue;
    if (line.left(tab).trimmed().compare(want, Qt::CaseInsensitive) == 0) {
      const QString page = line.mid(tab + 1).trimmed();
      // Pages lie in the help folder itself.
      if (page.contains('/') || page.startsWith('.')) return {};
      return page.toStdString();
    }
  }
  return {};
}

bool ShowHelpKeyword(const char* keyword, const std::string& helpFile) {
  static std::string last;
  last = keyword ? keyword : "";
  ++HelpCallLog().keywords;
  HelpCallLog().lastKeyword = last.c_str();
  const std::string folder = helpFile.empty() ? GetHelpFilePath() : FolderOf(helpFile);
  if (!HasHelp(folder)) return false;
  ShowPage(folder, HelpPageFor(folder, last));
  return true;
}

void AppHelpContents() {
  ++HelpCallLog().contents;
  const std::string folder = GetHelpFilePath();
  if (HasHelp(folder)) ShowPage(folder, "");
}

void AppWinHelp(unsigned long data, unsigned command) {
  HelpCalls& c = HelpCallLog();
  ++c.winHelp;
  c.lastData = data;
  c.lastCommand = command;
  const std::string folder = GetHelpFilePath();
  if (!HasHelp(folder)) return;
  // Help on a command comes as 0x10000 + its id; a user command is looked
  // up by its script function.
  const int32_t n = int32_t(uint32_t(data) - 0x10000u);
  char function[80] = "";
  if (n <= 0 || GetFrameHost().UserCommandFunction(n, function)) {
    ShowPage(folder, n <= 0 ? std::string() : HelpPageFor(folder, function));
    return;
  }
  char key[24];
  std::snprintf(key, sizeof key, "0x%lX", data);
  ShowPage(folder, HelpPageFor(folder, key));
}
