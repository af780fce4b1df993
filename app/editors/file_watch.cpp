// The file-watch service over inotify (see the header).
#include "file_watch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "dialogs/shell_base.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "xlib/x_reason.h"

namespace {

struct Stamp {
  int64_t sec = 0, nsec = 0;
  ino_t ino = 0;
  dev_t dev = 0;
  bool operator!=(const Stamp& o) const { return sec != o.sec || nsec != o.nsec || ino != o.ino || dev != o.dev; }
};

struct Entry {
  std::string path;      // the file, or the folder with its final "/"
  std::string folder;    // the folder that is watched
  std::string function;
  Stamp stamp;
  CMessageTarget* owner = nullptr;
  int value = 0;
  bool isFolder = false;
};

struct Folder {
  std::string path;
  int wd = -1;
  int users = 0;
};

// Everything below is guarded by g_lock (the thread object and the
// descriptors are made and ended on the user-interface thread).
std::mutex g_lock;
std::map<int, Entry> g_entries;
std::vector<Folder> g_folders;
int g_nextId = 1;
int g_inotify = -1;
int g_wake = -1;
std::atomic<bool> g_stop{false};
// The thread ends with the process at the latest: a watch that nobody
// removed must not abort the exit.
struct WatchThread {
  std::thread thread;
  ~WatchThread() {
    if (!thread.joinable()) return;
    g_stop = true;
    const uint64_t one = 1;
    if (g_wake < 0 || ::write(g_wake, &one, sizeof one) < 0) {
      thread.detach();
      return;
    }
    thread.join();
  }
} g_watchThread;
std::thread& g_thread = g_watchThread.thread;

// User-interface thread only.
bool (*g_ready)() = nullptr;
std::map<int, std::string> g_waiting;  // notices waiting for the host
std::set<int> g_delivering;
bool g_retryArmed = false;

constexpr int kSettleMs = 1000;
constexpr uint32_t kFolderEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ONLYDIR;

bool stamp_of(const std::string& path, Stamp* s) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  s->sec = int64_t(st.st_mtim.tv_sec);
  s->nsec = int64_t(st.st_mtim.tv_nsec);
  s->ino = st.st_ino;
  s->dev = st.st_dev;
  return true;
}

std::string absolute(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

void deliver(int id, const std::string& path);

void arm_retry() {
  if (g_retryArmed || !QCoreApplication::instance()) return;
  g_retryArmed = true;
  QTimer::singleShot(500, QCoreApplication::instance(), [] {
    g_retryArmed = false;
    std::map<int, std::string> waiting;
    waiting.swap(g_waiting);
    for (const auto& [id, path] : waiting) deliver(id, path);
  });
}

// On the user-interface thread: hands a notice to its owner when the watch
// still exists and the host is ready.
void deliver(int id, const std::string& path) {
  CMessageTarget* owner = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_entries.find(id);
    if (it == g_entries.end()) return;
    owner = it->second.owner;
  }
  if (!owner) return;
  if ((g_ready && !g_ready()) || g_delivering.count(id)) {
    g_waiting[id] = path;
    arm_retry();
    return;
  }
  g_delivering.insert(id);
  const std::string copy = path;  // the receiver gets a text of its own
  owner->SendMessage(FileWatchNotifyMessage(), uintptr_t(id), reinterpret_cast<intptr_t>(copy.c_str()));
  g_delivering.erase(id);
}

void post(int id, const std::string& path) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, [id, path] { deliver(id, path); }, Qt::QueuedConnection);
}

// Reads every pending inotify event; the descriptors of the folders touched.
void drain(int fd, std::set<int>* wds) {
  alignas(struct inotify_event) char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
      wds->insert(ev->wd);
      at += ssize_t(sizeof(struct inotify_event) + ev->len);
    }
  }
}

void thread_main(int inotifyFd, int wakeFd) {
  for (;;) {
    struct pollfd fds[2] = {{wakeFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (g_stop) return;
    if (fds[0].revents & POLLIN) {
      uint64_t v;
      if (::read(wakeFd, &v, sizeof v) < 0) {
      }
    }
    if (!(fds[1].revents & POLLIN)) continue;
    std::set<int> wds;
    drain(inotifyFd, &wds);
    // The other program may still be writing: one pause per wake-up, ended
    // early only by a stop.
    struct pollfd wake = {wakeFd, POLLIN, 0};
    ::poll(&wake, 1, kSettleMs);
    if (g_stop) return;
    drain(inotifyFd, &wds);
    std::vector<std::pair<int, std::string>> notices;
    {
      std::lock_guard<std::mutex> lock(g_lock);
      std::set<std::string> folders;
      for (const Folder& f : g_folders)
        if (wds.count(f.wd)) folders.insert(f.path);
      for (auto& [id, e] : g_entries) {
        if (!folders.count(e.folder)) continue;
        if (!e.isFolder) {
          Stamp now;
          if (!stamp_of(e.path, &now) || !(now != e.stamp)) continue;  // gone, or another file changed
          e.stamp = now;
        }
        notices.emplace_back(id, e.path);
      }
    }
    for (const auto& [id, path] : notices) post(id, path);
  }
}

void start_thread_locked() {
  if (g_thread.joinable()) return;
  g_stop = false;
  g_thread = std::thread(thread_main, g_inotify, g_wake);
}

// Drops the entry's folder use (under the lock).
void release_folder_locked(const std::string& folder) {
  for (size_t i = 0; i < g_folders.size(); ++i) {
    if (g_folders[i].path != folder) continue;
    if (--g_folders[i].users > 0) return;
    if (g_inotify >= 0) inotify_rm_watch(g_inotify, g_folders[i].wd);
    g_folders.erase(g_folders.begin() + long(i));
    return;
  }
}

}  // namespace

unsigned FileWatchNotifyMessage() { return 0xC000 + 0x0F57; }

int AddFileWatch(const char* name, const char* function, CMessageTarget* owner, int) {
  if (!name || !*name) return 0;
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  const bool isFolder = path.back() == '/';
  path = absolute(path);
  if (isFolder && path.back() != '/') path += '/';
  Entry e;
  e.isFolder = isFolder;
  e.function = function ? function : "";
  e.owner = owner;
  if (isFolder) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      x_log_entry(X_REPORT_WARNING, "FileWatch", x_said("The folder %s cannot be watched."), path.c_str());
      return 0;
    }
    e.path = path;
    e.folder = path.size() > 1 ? path.substr(0, path.size() - 1) : path;
  } else {
    if (!stamp_of(path, &e.stamp)) return 0;
    e.path = path;
    const size_t slash = path.rfind('/');
    e.folder = slash == 0 ? "/" : path.substr(0, slash);
  }
  std::lock_guard<std::mutex> lock(g_lock);
  for (const auto& [id, other] : g_entries)
    if (other.path == e.path) return 0;
  if (g_inotify < 0) {
    g_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    g_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (g_inotify < 0 || g_wake < 0) {
      if (g_inotify >= 0) ::close(g_inotify);
      if (g_wake >= 0) ::close(g_wake);
      g_inotify = g_wake = -1;
      x_log_entry(X_REPORT_WARNING, "FileWatch", x_said("No change notifications: %s"), x_reason(errno));
      return 0;
    }
  }
  auto folder = std::find_if(g_folders.begin(), g_folders.end(), [&](const Folder& f) { return f.path == e.folder; });
  if (folder == g_folders.end()) {
    const int wd = inotify_add_watch(g_inotify, e.folder.c_str(), kFolderEvents);
    if (wd < 0) {
      x_log_entry(X_REPORT_WARNING, "FileWatch", x_said("The folder %s cannot be watched: %s"), e.folder.c_str(),
                  x_reason(errno));
      return 0;
    }
    g_folders.push_back(Folder{e.folder, wd, 0});
    folder = g_folders.end() - 1;
  }
  ++folder->users;
  const int id = g_nextId++;
  g_entries.emplace(id, std::move(e));
  start_thread_locked();
  return id;
}

int RemoveFileWatch(int id) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_entries.find(id);
  if (it == g_entries.end()) return 0;
  const std::string folder = it->second.folder;
  g_entries.erase(it);
  release_folder_locked(folder);
  return 1;
}

int RemoveFileWatchByName(const char* name) {
  if (!name || !*name) return 0;
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  const bool isFolder = path.back() == '/';
  path = absolute(path);
  if (isFolder && path.back() != '/') path += '/';
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    for (const auto& [id, e] : g_entries)
      if (e.path == path) ids.push_back(id);
  }
  for (int id : ids) RemoveFileWatch(id);
  return ids.empty() ? 0 : 1;
}

int SetFileWatchValue(int id, int value) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_entries.find(id);
  if (it == g_entries.end()) return 0;
  it->second.value = value;
  return 1;
}

int GetFileWatchValue(int id) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_entries.find(id);
  return it == g_entries.end() ? 0 : it->second.value;
}

bool GetFileWatchCallback(int id, std::string* function) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_entries.find(id);
  if (it == g_entries.end()) return false;
  *function = it->second.function;
  return true;
}

bool AskReloadModifiedFile(int id) {
  std::string path;
  CMessageTarget* owner = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_entries.find(id);
    if (it == g_entries.end()) return false;
    path = it->second.path;
    owner = it->second.owner;
  }
  std::string question;
  if (auto* doc = dynamic_cast<CFileWatchDocument*>(owner)) question = ResString(doc->IsModified() ? 61237 : 61238);
  return AppMessageBox(nullptr, path + "\n\n" + question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void StopFileWatchThread() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_stop = true;
    if (g_wake >= 0) {
      const uint64_t one = 1;
      if (::write(g_wake, &one, sizeof one) < 0) {
      }
    }
    thread.swap(g_thread);
  }
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> lock(g_lock);
  g_entries.clear();
  g_folders.clear();
  if (g_inotify >= 0) ::close(g_inotify);
  if (g_wake >= 0) ::close(g_wake);
  g_inotify = g_wake = -1;
  g_waiting.clear();
  g_stop = false;
}

void SetFileWatchReadyTest(bool (*ready)()) { g_ready = ready; }

int FileWatchCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return int(g_entries.size());
}

int FileWatchFolderCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return int(g_folders.size());
}
