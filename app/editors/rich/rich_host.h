// What the text editor asks of the program around it: the host (the desktop
// shell) installs these at start-up; without them (tests, no desktop) each
// has a quiet default.
#pragma once
#include <QPoint>

#include <ctime>
#include <functional>
#include <string>

class CRichView;
class CTrackFrame;
class QMdiArea;
class QPrinter;
class QWidget;

struct RichHost {
  // The main frame's status panes 0 and 1.
  std::function<void(const std::string& pane0, const std::string& pane1)> setStatusTexts;
  // The format bar's owner and mode.
  std::function<void(CRichView* owner, int mode)> setFormatBar;
  // The view lets the format bar go: when it still owns it, the bar goes
  // back to the main frame with mode 0.
  std::function<void(CRichView* owner)> releaseFormatBar;
  // Empties the main frame's diagram box (no page is active).
  std::function<void()> emptyDiagramBox;
  // The status window of file reads (progress in percent), or null.
  std::function<CTrackFrame*()> trackFrame;
  // Help for a keyword; the empty keyword opens the contents.
  std::function<void(const std::string& keyword)> showKeywordHelp;
  // The script context menu "EdOnShowMenu" at a screen position.
  std::function<void(int handle, QPoint screen)> showScriptMenu;
  // Calls a script function with (handle, text); false when there is none.
  std::function<bool(const char* function, int handle, const std::string& text)> callScript;
  // Classifies a file as the shell does: -1 unreadable (*error errno),
  // 4 rich text, 5 plain text, 8 a program file, other values other kinds.
  std::function<int(const std::string& path, int* error)> detectFormat;
  // A message box with the exclamation icon.
  std::function<void(const std::string& text)> messageBox;
  // The recent-file list gains a path.
  std::function<void(const std::string& path)> addRecentFile;
  // The application's printer (null: print to nothing).
  std::function<QPrinter*()> printer;
  // Full-screen toggle of the main frame; whether it is on.
  std::function<void()> toggleFullScreen;
  std::function<bool()> fullScreen;
  // Asks a running script to stop.
  std::function<void()> requestScriptAbort;
  // The "Set Tab Stops" and "Page Setup" (header and footer) dialogs: true on OK.
  std::function<bool(QWidget* parent, int* width)> runTabStopsDialog;
  // The colour menu under the format bar: the chosen colour (0xBBGGRR), or
  // false when nothing was chosen.
  std::function<bool(QWidget* parent, unsigned* color)> runColorMenu;
  // The colour of a colour command (33782 to 33798).
  std::function<unsigned(int id)> colorOfCommand;
  // Marks the frame window with the editor's menu.
  std::function<void(QWidget* frame)> markFrame;
  // A path open as a page or script document: activates it and gives true.
  std::function<bool(const std::string& path)> activateOtherDocument;
  // The time now (tests fix it).
  std::function<std::time_t()> now;
};

void SetRichHost(const RichHost& host);
const RichHost& GetRichHost();
