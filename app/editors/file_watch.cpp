// Stand-in for the file-watch service, over QFileSystemWatcher.
#include "file_watch.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>

#include <map>
#include <memory>

#include "console_bridge.h"

namespace {

struct Watch {
  std::string name, function;
  CMessageTarget* owner;
  int value = 0;
};

std::map<int, Watch> g_watches;
int g_nextId = 1;
std::unique_ptr<QFileSystemWatcher> g_watcher;

void notify(const QString& changed) {
  std::string path = changed.toStdString();
  for (const auto& [id, w] : g_watches) {
    std::string n = w.name;
    if (!n.empty() && n.back() == '/') n.pop_back();
    if (n != path) continue;
    CMessageTarget* owner = w.owner;
    int watch = id;
    // Posted, as the watch thread would: the handler runs from the loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner, watch, path] {
          if (g_watches.count(watch))
            owner->SendMessage(FileWatchNotifyMessage(), uintptr_t(watch), reinterpret_cast<intptr_t>(path.c_str()));
        },
        Qt::QueuedConnection);
  }
}

QFileSystemWatcher* watcher() {
  if (!g_watcher) {
    g_watcher = std::make_unique<QFileSystemWatcher>();
    QObject::connect(g_watcher.get(), &QFileSystemWatcher::fileChanged, notify);
    QObject::connect(g_watcher.get(), &QFileSystemWatcher::directoryChanged, notify);
  }
  return g_watcher.get();
}

}  // namespace

unsigned FileWatchNotifyMessage() { return 0xC000 + 0x0F57; }

int AddFileWatch(const char* name, const char* function, CMessageTarget* owner, int) {
  if (!name || !*name || !function || !owner || !QCoreApplication::instance()) return 0;
  std::string path = name;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!watcher()->addPath(QString::fromStdString(path))) return 0;
  int id = g_nextId++;
  g_watches[id] = Watch{name, function, owner, 0};
  return id;
}

int RemoveFileWatch(int id) {
  auto it = g_watches.find(id);
  if (it == g_watches.end()) return 0;
  std::string path = it->second.name;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  g_watches.erase(it);
  bool still = false;
  for (const auto& [i, w] : g_watches) still |= w.name == path || w.name == path + "/";
  if (!still && g_watcher) g_watcher->removePath(QString::fromStdString(path));
  return 1;
}

int RemoveFileWatchByName(const char* name) {
  if (!name) return 0;
  for (const auto& [id, w] : g_watches)
    if (w.name == name) return RemoveFileWatch(id);
  return 0;
}

int SetFileWatchValue(int id, int value) {
  auto it = g_watches.find(id);
  if (it == g_watches.end()) return 0;
  it->second.value = value;
  return 1;
}

int GetFileWatchValue(int id) {
  auto it = g_watches.find(id);
  return it == g_watches.end() ? 0 : it->second.value;
}

bool GetFileWatchCallback(int id, std::string* function) {
  auto it = g_watches.find(id);
  if (it == g_watches.end()) return false;
  *function = it->second.function;
  return true;
}

void StopFileWatchThread() {
  g_watches.clear();
  g_watcher.reset();
}
