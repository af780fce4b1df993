// 10,000 Calls of a trivial script function through qlserver on the session
// bus, beside the same number of the bus's own GetId calls (one round trip
// through the bus daemon: the floor of any call). Goal: within 2 times.
//   qlserver_calls [COUNT]     (the server must own org.korvane.Quillet)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "qlserver_calls: no session bus\n");
    return 1;
  }
  QDBusMessage getId = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetId");
  QDBusMessage call = QDBusMessage::createMethodCall("org.korvane.Quillet", "/Quillet", "org.korvane.Quillet", "Call");
  call.setArguments({QStringLiteral("Nop"), QVariant::fromValue(QVariantList{})});
  if (bus.call(call).type() != QDBusMessage::ReplyMessage) {
    std::fprintf(stderr, "qlserver_calls: the server does not answer Call(\"Nop\")\n");
    return 1;
  }
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < count; ++i) bus.call(getId);
  const double floor = double(t.nsecsElapsed()) / 1e6;
  t.restart();
  for (int i = 0; i < count; ++i) bus.call(call);
  const double calls = double(t.nsecsElapsed()) / 1e6;
  std::printf("%d GetId round trips               %9.1f ms\n", count, floor);
  std::printf("%d qlserver Calls of Nop()         %9.1f ms   (%.2f x; goal 2)\n", count, calls, calls / floor);
  return 0;
}
