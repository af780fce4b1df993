// Fuzzes the conversion of automation arguments as a peer on the bus can
// send them. The input chooses a tree of D-Bus values (numbers, texts,
// arrays, arrays of arrays, ragged rows, dictionaries, structures, object
// paths, signatures, variants in variants, deeper nesting); it is sent as
// the "av" of a call over a private peer-to-peer connection, so that the
// conversion reads what the D-Bus library really delivers, and every value
// it accepts is turned back into a result variant by both rules and freed.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "auto/auto_convert.h"
#include "lm_sl/ql_extension.h"

using RealRows = QList<QList<double>>;
using TextRows = QList<QStringList>;
using RealCubes = QList<RealRows>;
Q_DECLARE_METATYPE(RealCubes)

namespace {

// The fuzz bytes, read from the front; zeros once they run out.
struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t Next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  double Real() {
    switch (Next() % 6) {
      case 0: return 0.0;
      case 1: return -1.5;
      case 2: return 1e308;
      case 3: return double(int8_t(Next()));
      default: {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | Next();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;  // NaNs and infinities included
      }
    }
  }
  QString Text() {
    int len = Next() % 24;
    QByteArray b;
    for (int i = 0; i < len; ++i) b.append(char(Next()));
    return QString::fromUtf8(b);  // what a peer can put in an "s"
  }
};

QVariant MakeValue(Bytes& in, int depth);

QVariantList MakeVariants(Bytes& in, int depth) {
  QVariantList list;
  int n = in.Next() % 20;  // past the 16 arguments a call may carry
  for (int i = 0; i < n; ++i) list.push_back(MakeValue(in, depth + 1));
  return list;
}

RealRows MakeRealRows(Bytes& in) {
  RealRows rows;
  int r = in.Next() % 5;
  for (int i = 0; i < r; ++i) {
    QList<double> row;
    int c = in.Next() % 5;  // rows may differ in length
    for (int j = 0; j < c; ++j) row.push_back(in.Real());
    rows.push_back(row);
  }
  return rows;
}

QVariant MakeValue(Bytes& in, int depth) {
  int kind = in.Next() % (depth < 4 ? 20 : 8);
  switch (kind) {
    case 0: return QVariant(int32_t(in.Next() * 16777619u));
    case 1: return QVariant(in.Real());
    case 2: return QVariant(in.Text());
    case 3: return QVariant(bool(in.Next() & 1));
    case 4: return QVariant::fromValue(uchar(in.Next()));
    case 5: return QVariant::fromValue(qlonglong(int64_t(in.Next()) << 56));
    case 6: return QVariant::fromValue(ushort(in.Next()));
    case 7: return QVariant::fromValue(uint(in.Next()));
    case 8: {
      QStringList l;
      for (int n = in.Next() % 5; n > 0; --n) l.push_back(in.Text());
      return l;
    }
    case 9: {
      QByteArray b;
      for (int n = in.Next() % 6; n > 0; --n) b.append(char(in.Next()));
      return b;
    }
    case 10: return QVariant::fromValue(MakeRealRows(in));
    case 11: {
      TextRows rows;
      for (int r = in.Next() % 4; r > 0; --r) {
        QStringList row;
        for (int c = in.Next() % 4; c > 0; --c) row.push_back(in.Text());
        rows.push_back(row);
      }
      return QVariant::fromValue(rows);
    }
    case 12: return MakeVariants(in, depth);
    case 13: {
      QVariantMap m;
      for (int n = in.Next() % 3; n > 0; --n) m.insert(in.Text(), MakeValue(in, depth + 1));
      return m;
    }
    case 14: return QVariant::fromValue(QDBusObjectPath(in.Next() & 1 ? "/a/b" : "/"));
    case 15: return QVariant::fromValue(QDBusSignature(in.Next() & 1 ? "ad" : "a{sv}"));
    case 16: {
      QDBusArgument s;
      s.beginStructure();
      s << int32_t(in.Next()) << in.Text();
      s.endStructure();
      return QVariant::fromValue(s);
    }
    case 17: return QVariant::fromValue(QDBusVariant(MakeValue(in, depth + 1)));
    case 18: {
      RealCubes cubes;
      for (int n = in.Next() % 3; n > 0; --n) cubes.push_back(MakeRealRows(in));
      return QVariant::fromValue(cubes);
    }
    default: {
      QList<int32_t> l;
      for (int n = in.Next() % 6; n > 0; --n) l.push_back(int32_t(in.Next()) - 128);
      return QVariant::fromValue(l);
    }
  }
}

// Answers every call in the connection's own thread: the arguments as
// delivered go through the conversion, the accepted values back out.
class Receiver : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QString outcome = "refused";
    if (message.arguments().size() == 1) {
      int count = 0;
      std::string why;
      Datum* args = kvauto::ArgumentsToValues(message.arguments().front(), &count, &why);
      if (count > kvauto::kMaxArguments || (args == nullptr) != (count == 0) ||
          (args && !why.empty()))
        std::abort();  // the conversion broke its own contract
      if (args) {
        for (int i = 1; i <= count; ++i) {
          kvauto::ValueToVariant(&args[i], kvauto::VectorRule::Call);
          kvauto::ValueToVariant(&args[i], kvauto::VectorRule::Call2);
        }
        CallInfo ci{};
        ci.nargs = count;
        ql_FreeArgs(args, nullptr, &ci);
        outcome = "accepted";
      }
    }
    connection.send(message.createReply(outcome));
    return true;
  }
};

struct Peer {
  QThread serverThread;
  QDBusServer* server = nullptr;
  Receiver* receiver = new Receiver;  // answers in the server's thread
  QObject* serverSide = new QObject;  // where the server is made
  std::atomic<bool> ready{false};
  QDBusConnection client{QString()};
};

Peer* StartPeer() {
  static int argc = 1;
  static char name[] = "auto_convert_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  qDBusRegisterMetaType<RealRows>();
  qDBusRegisterMetaType<TextRows>();
  qDBusRegisterMetaType<RealCubes>();
  qDBusRegisterMetaType<QList<int32_t>>();
  kvauto::RegisterAutomationTypes();

  auto* peer = new Peer;
  peer->receiver->moveToThread(&peer->serverThread);
  peer->serverThread.start();
  QString address;
  // The server lives in a thread of its own so that its connections are
  // accepted while this thread waits for replies.
  peer->serverSide->moveToThread(&peer->serverThread);
  QMetaObject::invokeMethod(
      peer->serverSide,
      [peer, &address] {
        peer->server = new QDBusServer("unix:tmpdir=" + QDir::tempPath());
        QObject::connect(peer->server, &QDBusServer::newConnection, peer->server,
                         [peer](const QDBusConnection& c) {
                           QDBusConnection conn(c);
                           conn.registerVirtualObject("/fuzz", peer->receiver);
                           peer->ready = true;
                         });
        address = peer->server->address();
      },
      Qt::BlockingQueuedConnection);
  peer->client = QDBusConnection::connectToPeer(address, "fuzz-client");
  while (!peer->ready) QThread::msleep(1);
  return peer;
}

}  // namespace

static Peer* ThePeer() {
  static Peer* peer = StartPeer();  // for the life of the process
  return peer;
}

// The connection is made before the first input, so that what it keeps
// for good is not counted as an input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ThePeer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Peer* peer = ThePeer();
  if (!peer->client.isConnected()) std::abort();
  Bytes in{data, size};
  QVariantList av = MakeVariants(in, 0);
  QDBusMessage call = QDBusMessage::createMethodCall(QString(), "/fuzz", "org.korvane.Fuzz", "Call");
  call << QVariant::fromValue(av);
  QDBusMessage reply = peer->client.call(call, QDBus::Block, 20000);
  if (reply.type() != QDBusMessage::ReplyMessage) std::abort();  // the receiver died or hung
  return 0;
}
