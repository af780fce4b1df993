// CMainFrame's toolbars: creation from the bar table, the initial and the
// reset layout, docking next to a bar, and the saved bar state "General31".
#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include <QMenu>
#include <QToolButton>

#include "fc/fc_resource.h"
#include "format_bar.h"
#include "main_frame.h"
#include "view_commands.h"
#include "res_menu.h"
#include "toolbar_classes.h"
#include "shell_misc.h"
#include "zdx_app.h"
#include "dialogs/shell_base.h"
#include "kv_command_ids.h"
#include "toolbar_table.h"
#include "rich_editor_host.h"
#include "user_commands.h"
#include "util/util_profile.h"

// Builds the frame's toolbars from the table in toolbars::kBars and keeps their layout and button
// states. CreateBars must run first: it fills m_bars, which Bar searches by the "barId" property,
// and nearly everything else reaches a bar through that lookup. InitialLayout, ResetBarLayout and
// DockBarNextTo then work out rows of bars and hand them to ApplyRows, which docks and shows them.
// SaveBarState and LoadBarState carry the arrangement between runs as one profile string. Button
// clicks, box picks and recent-file entries go out through SendMessage as WM_COMMAND, while
// UpdateBarButtons and UpdateTableBarColours bring the pictures and states up to date.
int CMainFrame::s_layoutScreenWidth = 0;

namespace {

enum { BAR_STANDARD = 0xE800, BAR_EDIT = 0xE801, BAR_DATA = 0xE802, BAR_USER = 0xE803, BAR_USER2 = 0xE804,
       BAR_PALETTE = 0xE805, BAR_FORMAT = 0xE806, BAR_CURSOR = 0xE807, BAR_USER3 = 0xE808, BAR_BORDER = 0xE80B,
       BAR_TABLE = 0xE80C, BAR_ALIGN = 0xE80D };

// Extra widths of the user lists: values above 400, and negative ones, count as 400.
int extra_width(const char* key) {
  int w = util_get_policy_int("Settings", key, 0);
  return w < 0 || w > 400 ? 400 : w;
}

// Splits a command's string at its first line break: "Open a file\nOpen" gives the prompt "Open a
// file" and the tip "Open". Without a break the whole string serves as both.
std::pair<std::string, std::string> prompt_and_tip(int id) {
  std::string s = ResString(unsigned(id));
  size_t nl = s.find('\n');
  if (nl == std::string::npos) return {s, s};
  return {s.substr(0, nl), s.substr(nl + 1)};
}

}  // namespace

// Gives null for an id that no created bar carries, so callers that may run before CreateBars or
// take ids from outside must test the result.
QToolBar* CMainFrame::Bar(int id) const {
  for (QToolBar* b : m_bars)
    if (b->property("barId").toInt() == id) return b;
  return nullptr;
}

bool CMainFrame::CreateBars() {
  for (const toolbars::Bar& def : toolbars::kBars) {
    // FormatBar and UserBar cast the found bar without a check, so the class made here for those
    // two ids must stay in step with them.
    QToolBar* bar = def.id == BAR_TABLE ? new CTableBar(this)
                    : def.id == BAR_FORMAT ? new CFormatBar(this)
                    : def.id == BAR_USER3 ? static_cast<QToolBar*>(new CUserBar3(this))
                                          : new QToolBar(this);
    // Qt's saveState and restoreState recognise a toolbar by its object name, so the name must be
    // unique and the same in every run. Id 0xE800 gives "BARE800".
    bar->setObjectName(QString("bar%1").arg(def.id, 4, 16, QChar('0')).toUpper());
    bar->setProperty("barId", def.id);
    bar->setWindowTitle(def.caption ? QString::fromStdString(ResString(def.caption)) : QStringLiteral("Format"));
    bar->setAllowedAreas(def.dock == toolbars::TOP_OR_BOTTOM ? Qt::TopToolBarArea | Qt::BottomToolBarArea
                                                             : Qt::AllToolBarAreas);
    bar->setIconSize(QSize(16, 15));
    // The strip of 16 x 15 images, and the same pictures at 24 pixels
    // (bitmap "N-24") for screens that scale the bars up.
    QPixmap strip, large;
    size_t size = 0;
    if (def.bitmap) {
      if (const unsigned char* d = fc::FindResourceData(kvres::BITMAP, unsigned(def.bitmap), nullptr, &size))
        strip.loadFromData(d, uint(size));
      const std::string largeName = std::to_string(def.bitmap) + "-24";
      if (const unsigned char* d = fc::FindResourceData(kvres::BITMAP, 0, largeName.c_str(), &size))
        large.loadFromData(d, uint(size));
    }
    // Counts picture buttons only; separators and boxes take no place in the strip. With button,
    // separator, button, the second button uses image 1, cut from x = 16.
    int image = 0;
    for (int i = 0; i < def.count; ++i) {
      const toolbars::Button& b = def.buttons[i];
      if (b.id == 0) {
        bar->addSeparator();
        continue;
      }
      if (b.id == -201 || b.id == -202) {  // the format bar's own boxes
        auto* fb = static_cast<CFormatBar*>(bar);
        bar->addWidget(b.id == -201 ? static_cast<QWidget*>(fb->FaceBox()) : fb->SizeBox());
        continue;
      }
      // The table holds a box as its negated command id; the positive value names the box and
      // finds its prompt and tip.
      if (b.id < 0) {  // a box over a placeholder
        auto* box = new QComboBox(bar);
        box->setObjectName(QString::number(-b.id));
        QFont f = box->font();
        f.setPixelSize(12);
        box->setFont(f);
        switch (-b.id) {
          case kvcmd::ID_TOOL_BORDER_LINE_WIDTH: {  // border line width, 0.1 mm steps
            box->setFixedWidth(40);
            for (int w = 1; w <= 50; ++w) box->addItem(QString::number(w));
            // The profile keeps the list index, not the width: 4 selects the entry "5", which is
            // 0.5 mm. A value outside 0 to 49 falls back to the first entry.
            int sel = util_get_profile_int("Settings", "Framelinewidth", 0);
            box->setCurrentIndex(sel >= 0 && sel < 50 ? sel : 0);
            break;
          }
          case kvcmd::ID_TOOL_ACTIVATE_DIAGRAM:
            box->setFixedWidth(130);
            break;
          case kvcmd::ID_TOOL_IMPORT:
          case kvcmd::ID_TOOL_DATASET_STYLE: {
            bool first = -b.id == kvcmd::ID_TOOL_IMPORT;
            int w = extra_width(first ? "Combo1ExtraWidth" : "Combo2ExtraWidth");
            // The box spans x 1 .. w + 211 (w + 137): w + 210 (w + 136) wide.
            box->setFixedWidth(w + (first ? 210 : 136));
            // The dropped list may be wider than the box, which is 210 pixels without extra width,
            // so long entries stay readable.
            if (first) box->view()->setMinimumWidth(600);
            // A pick sends the user command of slot 9 or 10.
            connect(box, &QComboBox::currentIndexChanged, this, [this, first] {
              // Qt emits this signal for index changes made by code too, including the first item
              // added to an empty box. Code that fills the box must block its signals if no
              // command is to be sent.
              SendMessage(WM_COMMAND, first ? 40009u : 40010u, 0);
            });
            break;
          }
          default:
            break;
        }
        auto [prompt, tip] = prompt_and_tip(-b.id);
        box->setToolTip(QString::fromStdString(tip));
        box->setStatusTip(QString::fromStdString(prompt));
        bar->addWidget(box);
        continue;
      }
      QAction* a = bar->addAction(QString());
      // UpdateBarButtons and the drop-down search below find the command here. Separators and box
      // actions carry no data and so read as 0.
      a->setData(b.id);
      auto [prompt, tip] = prompt_and_tip(b.id);
      a->setToolTip(QString::fromStdString(tip));
      a->setStatusTip(QString::fromStdString(prompt));
      // A button past the end of the strip stays without an icon: a strip 48 pixels wide serves
      // images 0 to 2, as 3 * 16 = 48 still fits.
      if (!strip.isNull() && (image + 1) * 16 <= strip.width()) {
        QPixmap pm = strip.copy(16 * image, 0, 16, 15);
        QIcon icon(pm);
        if ((image + 1) * 24 <= large.width()) {
          QPixmap big = large.copy(24 * image, 0, 24, large.height());
          icon.addPixmap(big);
          a->setProperty("imageLarge", big);
        }
        a->setIcon(icon);
        // The unpainted picture is kept beside the icon because UpdateTableBarColours starts from
        // it at each repaint.
        a->setProperty("image", pm);
      }
      ++image;
      connect(a, &QAction::triggered, this, [this, id = b.id] { SendMessage(WM_COMMAND, uintptr_t(id), 0); });
    }
    m_bars.push_back(bar);
  }
  // Open and the cell fill colour open a drop-down from their arrows.
  for (auto entry : {std::pair{BAR_STANDARD, 57601}, std::pair{BAR_TABLE, 33843}}) {
    const int barId = entry.first, command = entry.second;
    QToolBar* bar = Bar(barId);
    for (QAction* a : bar->actions()) {
      if (a->data().toInt() != command) continue;
      auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
      if (!button) continue;
      auto* menu = new QMenu(button);
      button->setMenu(menu);
      // In this mode a click on the button itself still triggers its command; only the arrow opens
      // the menu.
      button->setPopupMode(QToolButton::MenuButtonPopup);
      connect(menu, &QMenu::aboutToShow, this, [this, barId, menu] { OnToolbarDropDown(barId, menu); });
    }
  }
  return true;
}

// The arrow of a drop-down button: the recent files under Open; the cell
// fill colour goes to the active page view (none yet: the page windows
// bring their colour menu).
void CMainFrame::OnToolbarDropDown(int barId, QMenu* menu) {
  // The same menu object is filled again at each opening, so the entries of the last time have to
  // go first.
  menu->clear();
  if (barId != BAR_STANDARD) return;
  // Menu 524: its first popup is the recent-file list.
  ResMenuItem res;
  if (!LoadResMenu(524, &res) || res.items.empty()) return;
  const std::vector<std::string>& files = RecentFileList();
  if (files.empty()) {
    // An empty list shows one disabled line: the string with the first recent-file id, or, when
    // that is empty, the first entry of the menu resource.
    QAction* none = menu->addAction(QString::fromStdString(ResString(ID_FILE_MRU_FIRST)));
    if (none->text().isEmpty()) none->setText(QString::fromUtf8(res.items[0].items.empty() ? "" : res.items[0].items[0].text.c_str()));
    none->setEnabled(false);
    return;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    // The number goes in before the name, so a "%1" or "%2" inside a file name is not taken for a
    // placeholder.
    QString label = QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(RecentFileMenuName(files[i])));
    QAction* a = menu->addAction(label);
    a->setData(int(ID_FILE_MRU_FIRST + i));
    // The same command as the File menu's entry (a file that has gone is
    // said so and leaves the list).
    connect(a, &QAction::triggered, this, [this, i] { SendMessage(WM_COMMAND, uintptr_t(ID_FILE_MRU_FIRST + i), 0); });
  }
}

CFormatBar* CMainFrame::FormatBar() const { return static_cast<CFormatBar*>(Bar(BAR_FORMAT)); }
CUserBar3* CMainFrame::UserBar() const { return static_cast<CUserBar3*>(Bar(BAR_USER3)); }

// A positive s_layoutScreenWidth wins over the real screen. With no screen at all, 1024 selects
// the wide layout.
int CMainFrame::LayoutWidth() const {
  if (s_layoutScreenWidth > 0) return s_layoutScreenWidth;
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 1024;
}

// Appends the rows to the area, with a break between rows but none before the first. The first row
// therefore joins the last line already there; callers wanting a fresh start take the bars out
// beforehand.
void CMainFrame::ApplyRows(Qt::ToolBarArea area, const std::vector<std::vector<QToolBar*>>& rows) {
  bool first = true;
  for (const auto& row : rows) {
    if (!first) addToolBarBreak(area);
    first = false;
    for (QToolBar* b : row) {
      addToolBar(area, b);
      b->show();
    }
  }
}

void CMainFrame::InitialLayout(int width) {
  QToolBar *main = Bar(BAR_STANDARD), *format = Bar(BAR_FORMAT), *user = Bar(BAR_USER), *user2 = Bar(BAR_USER2),
           *palette = Bar(BAR_PALETTE), *data = Bar(BAR_DATA), *edit = Bar(BAR_EDIT), *table = Bar(BAR_TABLE),
           *cursor = Bar(BAR_CURSOR);
  // 800 is still narrow and 801 is wide, the same limit as in ResetBarLayout.
  if (width <= 800) {
    ApplyRows(Qt::TopToolBarArea, {{main, format}, {user, user2, palette}, {data, edit}, {table}});
    // A floating bar has no place in a docked layout here: the axes bar
    // waits at the bottom instead.
    ApplyRows(Qt::BottomToolBarArea, {{cursor}});
  } else {
    ApplyRows(Qt::TopToolBarArea, {{main, palette, data}, {user, user2, edit}, {format, table, cursor}});
  }
  // These two bars get a place in the top area but stay hidden, so showing one later needs no
  // docking.
  for (int id : {BAR_BORDER, BAR_ALIGN}) {
    addToolBar(Qt::TopToolBarArea, Bar(id));
    Bar(id)->hide();
  }
  addToolBar(Qt::LeftToolBarArea, Bar(BAR_USER3));
  if (m_eventWindow) addDockWidget(Qt::BottomDockWidgetArea, m_eventWindow);
}

void CMainFrame::ResetBarLayout() {
  // removeToolBar hides a bar without deleting it, so each one has to be docked and shown again
  // below.
  for (QToolBar* b : m_bars) removeToolBar(b);
  QToolBar *main = Bar(BAR_STANDARD), *format = Bar(BAR_FORMAT), *user = Bar(BAR_USER), *user2 = Bar(BAR_USER2),
           *palette = Bar(BAR_PALETTE), *data = Bar(BAR_DATA), *edit = Bar(BAR_EDIT), *table = Bar(BAR_TABLE),
           *cursor = Bar(BAR_CURSOR), *border = Bar(BAR_BORDER), *align = Bar(BAR_ALIGN);
  // The reset differs from InitialLayout: the narrow form puts the table bar at the bottom, and
  // the wide form shows the border and alignment bars as a fourth row.
  if (LayoutWidth() < 801) {
    ApplyRows(Qt::TopToolBarArea, {{main, format}, {user, user2, palette}, {data, edit}});
    ApplyRows(Qt::BottomToolBarArea, {{table}, {cursor}});
    addToolBar(Qt::TopToolBarArea, border);
    addToolBar(Qt::TopToolBarArea, align);
    border->hide();
    align->hide();
  } else {
    ApplyRows(Qt::TopToolBarArea,
              {{main, palette, data}, {user, user2, edit}, {format, table, cursor}, {border, align}});
  }
  addToolBar(Qt::LeftToolBarArea, Bar(BAR_USER3));
  Bar(BAR_USER3)->show();
}

// Reads the rows from the bars' present positions, so it is only as current as the last layout
// pass. The map's ordered keys give the rows in order, and each row is then sorted along its
// length. Hidden and floating bars are left out.
std::vector<std::vector<QToolBar*>> CMainFrame::BarRows(Qt::ToolBarArea area) const {
  // Bars of one row share their top edge (left edge in a side area).
  std::map<int, std::vector<QToolBar*>> rows;
  bool side = area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea;
  for (QToolBar* b : m_bars) {
    if (toolBarArea(b) != area || b->isHidden() || b->isFloating()) continue;
    rows[side ? b->x() : b->y()].push_back(b);
  }
  std::vector<std::vector<QToolBar*>> out;
  for (auto& [pos, row] : rows) {
    std::sort(row.begin(), row.end(), [side](QToolBar* a, QToolBar* b) { return side ? a->y() < b->y() : a->x() < b->x(); });
    out.push_back(row);
  }
  return out;
}

// Rebuilds the neighbour's whole area with the bar placed right after it. With rows {A, B} and
// {C}, docking C next to A gives {A, C, B}. A bar from another area is moved over by addToolBar.
void CMainFrame::DockBarNextTo(QToolBar* bar, QToolBar* neighbour) {
  if (!bar || !neighbour || bar == neighbour) return;
  Qt::ToolBarArea area = toolBarArea(neighbour);
  auto rows = BarRows(area);
  // Taken out before the insertion, or a bar already in this area would be listed twice.
  for (auto& row : rows) row.erase(std::remove(row.begin(), row.end(), bar), row.end());
  for (auto& row : rows) {
    // A hidden or floating neighbour is in no row, and then the bar is not inserted.
    auto it = std::find(row.begin(), row.end(), neighbour);
    if (it != row.end()) row.insert(it + 1, bar);
  }
  for (const auto& row : rows)
    for (QToolBar* b : row) removeToolBar(b);
  ApplyRows(area, rows);
}

void CMainFrame::ShowCursorBar(bool show) {
  if (QToolBar* b = Bar(BAR_CURSOR)) b->setVisible(show);
}

// "General31": the ids of the bars, then the layout itself, as text.
void CMainFrame::SaveBarState() {
  std::string ids;
  for (QToolBar* b : m_bars) ids += (ids.empty() ? "" : ",") + std::to_string(b->property("barId").toInt());
  // The number 31 is the state's version, and restoreState refuses a state saved under another
  // one, so LoadBarState must pass the same. Hex turns the binary state into plain text for the
  // profile; the ids before the semicolon are decimal, 0xE800 being 59392.
  QByteArray state = saveState(31).toHex();
  std::string value = ids + ";" + state.toStdString();
  util_write_profile_string("Settings", "General31", value.c_str());
}

bool CMainFrame::LoadBarState() {
  char buf[16384];
  int n = util_get_profile_string("Settings", "General31", "", buf, sizeof buf);
  // No text means nothing was saved. A length of 16383 or more fills the buffer and may be a
  // cut-off value, so it is refused as well.
  if (n <= 0 || n >= int(sizeof buf) - 1) return false;
  std::string v(buf, size_t(n));
  size_t semi = v.find(';');
  if (semi == std::string::npos) return false;
  // Loaded only when every bar it names exists.
  std::stringstream ids(v.substr(0, semi));
  std::string id;
  while (std::getline(ids, id, ',')) {
    char* end = nullptr;
    long x = std::strtol(id.c_str(), &end, 10);
    // An empty item, trailing characters as in "59392x", or an unknown bar rejects the whole value
    // before any layout is touched. Only the low 16 bits of the number count.
    if (id.empty() || *end || !Bar(int(x & 0xFFFF))) return false;
  }
  QByteArray state = QByteArray::fromHex(QByteArray::fromStdString(v.substr(semi + 1)));
  return restoreState(state, 31);
}

void CMainFrame::UpdateTableBarColours() {
  QToolBar* table = Bar(BAR_TABLE);
  if (!table) return;
  for (QAction* a : table->actions()) {
    int id = a->data().toInt();
    if (id != 33841 && id != 33843) continue;
    QPixmap pm = a->property("image").value<QPixmap>();
    if (pm.isNull()) continue;
    // Red sits in the lowest byte, so 0x0000FF is pure red. The unsigned cast turns -1 into
    // 0xFFFFFFFF, which is above the limit and gives white.
    uint32_t c = uint32_t(g_menuColors[id == 33841 ? 1 : 2]);
    QColor colour = c > 0xFFFFFF ? QColor(Qt::white) : QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
    // Four one-pixel lines near the bottom of the 16x15 image (six of the
    // 24-pixel one).
    QIcon icon;
    // The loop paints on copies, so the pictures held in the action's properties keep their own
    // pixels for the next colour change.
    for (QPixmap img : {pm, a->property("imageLarge").value<QPixmap>()}) {
      if (img.isNull()) continue;
      const int h = img.width() > 16 ? 6 : 4;
      QPainter p(&img);
      p.fillRect(QRect(0, img.height() - h, img.width(), h), colour);
      p.end();
      icon.addPixmap(img);
    }
    a->setIcon(icon);
  }
}

void CMainFrame::UpdateBarButtons() {
  for (QToolBar* b : m_bars)
    for (QAction* a : b->actions()) {
      int id = a->data().toInt();
      // Separators and boxes end here, so this pass never disables a box.
      if (!id) continue;
      char fn[80];
      // While a debugger context exists, user commands stay enabled without a look at their
      // functions; otherwise a command needs a function of its own.
      bool on = id >= 40000 && id <= 41023 ? (g_debuggerContext || GetUserCommandFunction(id, fn) != 0)
                                           : HasCommandHandler(id);
      if (a->isEnabled() != on) a->setEnabled(on);
      if (IsViewCommand(id)) ApplyViewCommandState(a, id, false);
      // An active text editor marks its character buttons by the caret's format.
      if (const int check = RichEditorCommandCheck(id); check >= 0) {
        a->setCheckable(true);
        // The buttons send their command on triggered, which setChecked does not emit, so marking
        // a button here runs nothing. A negative check result leaves the button's mark alone.
        a->setChecked(check == 1);
      }
    }
  if (CFormatBar* bar = FormatBar()) bar->OnUpdateCmdUI();
  SyncDiagramBox();
}
