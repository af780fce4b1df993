// URL reading on a worker thread with its own event loop.
#include "url_reader.h"
#include "xlib/x_regular.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <thread>

namespace {

constexpr size_t kDefaultCap = size_t(256) << 20;
// The worker thread reads both limits during fetch, while the caller is blocked in join, so they
// carry no lock.
size_t g_cap = kDefaultCap;
int g_timeoutMs = 30000;

std::string g_body;
size_t g_pos = 0;
bool g_open = false;

// Runs on the worker thread: the whole body, or false.
bool fetch(const QUrl& url, std::string* body) {
  QEventLoop loop;
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  // This gives up after a stall without any bytes; the single-shot timer below bounds the whole
  // transfer, so a slow trickle ends too.
  request.setTransferTimeout(g_timeoutMs);
  QNetworkReply* reply = manager.get(request);
  bool failed = false;
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    QByteArray chunk = reply->readAll();
    // The size is checked before appending, so body does not grow past the cap. failed is set
    // before abort(), which finishes the reply and so ends the loop.
    if (body->size() + size_t(chunk.size()) > g_cap) {
      failed = true;
      reply->abort();
      return;
    }
    body->append(chunk.constData(), size_t(chunk.size()));
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(g_timeoutMs, &loop, [&] {
    failed = true;
    reply->abort();
  });
  loop.exec();
  if (reply->error() != QNetworkReply::NoError) failed = true;
  if (!failed) {
    // Bytes that no readyRead collected are taken here, under the same cap.
    QByteArray rest = reply->readAll();
    if (body->size() + size_t(rest.size()) > g_cap) failed = true;
    else body->append(rest.constData(), size_t(rest.size()));
  }
  delete reply;
  return !failed;
}

bool read_local(const QString& path, std::string* body) {
  // A FIFO or device is no page to read: refused before it is opened.
  if (!x_not_regular_input(path.toLocal8Bit().constData()).empty()) return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || size_t(f.size()) > g_cap) return false;
  QByteArray all = f.readAll();
  // The first size check avoids loading a large file; this one catches a file that grew in
  // between.
  if (size_t(all.size()) > g_cap) return false;
  body->assign(all.constData(), size_t(all.size()));
  return true;
}

}  // namespace

long OpenUrlFile(const std::string& address) {
  g_body.clear();
  g_pos = 0;
  g_open = false;
  QString a = QString::fromStdString(address);
  QUrl url(a);
  QString scheme = url.scheme().toLower();
  std::string body;
  bool ok = false;
  if (scheme == "http" || scheme == "https") {
    // The user-interface thread waits here without dispatching events.
    std::thread worker([&] { ok = fetch(url, &body); });
    // ok and body may be read only after join, since the worker writes both.
    worker.join();
  } else if (scheme == "file") {
    ok = read_local(url.toLocalFile(), &body);
  } else if (scheme.isEmpty() || (scheme.size() == 1 && a.size() > 2 && a[1] == ':')) {
    // QUrl takes the drive letter of "C:/a.txt" for the scheme "c", so a single letter before ':'
    // counts as a path.
    ok = read_local(a, &body);  // a plain file name
  }
  if (!ok) return 0;
  // The shared body is filled only on success; after a failed opening ReadUrlLine gives "".
  g_body = std::move(body);
  g_open = true;
  return long(g_body.size());
}

void CloseUrlFile() {
  g_body.clear();
  g_pos = 0;
  g_open = false;
}

std::string ReadUrlLine() {
  if (!g_open || g_pos >= g_body.size()) return "";
  // For "a\r\nb" the first call finds the newline at 2, drops the carriage return, gives "a" and
  // moves to 3; the second finds no newline, gives "b" and moves to 4, the end.
  size_t nl = g_body.find('\n', g_pos);
  size_t end = nl == std::string::npos ? g_body.size() : nl;
  std::string line = g_body.substr(g_pos, end - g_pos);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  g_pos = nl == std::string::npos ? g_body.size() : nl + 1;
  return line;
}

void SetUrlLimitsForTesting(size_t maxBytes, int timeoutMs) {
  g_cap = maxBytes ? maxBytes : kDefaultCap;
  g_timeoutMs = timeoutMs > 0 ? timeoutMs : 30000;
}
