// Whom the automation servers answer: the bus is asked about a caller once,
// and only confirmed callers of our own user are remembered.
#include <gtest/gtest.h>

#include <QDBusConnection>

#include <map>

#include <unistd.h>

#include "auto/auto_bus.h"

namespace {

TEST(CallerCheck, AsksTheBusOncePerConfirmedCallerAndAlwaysForOthers) {
  std::map<QString, int> asked;
  kvauto::SetCallerUidLookup([&](const QString& sender) -> std::optional<uint32_t> {
    ++asked[sender];
    if (sender == ":1.7" || sender == "org.example.Named") return uint32_t(getuid());
    if (sender == ":1.8") return uint32_t(getuid() + 1);
    return std::nullopt;  // the bus cannot tell
  });
  const QDBusConnection bus(QStringLiteral("unconnected"));
  struct Case {
    QString sender;
    bool allowed;
    int askedAfterThree;
  } cases[] = {
      {":1.7", true, 1},                // confirmed once, then remembered
      {":1.8", false, 3},               // another user: refused every time, never remembered
      {":1.9", false, 3},               // unknown to the bus
      {"org.example.Named", true, 3},   // a well-known name may change hands
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kvauto::CallerIsOwnUser(bus, c.sender), c.allowed) << c.sender.toStdString();
    EXPECT_EQ(asked[c.sender], c.askedAfterThree) << c.sender.toStdString();
  }

  // A new lookup forgets what the old one confirmed.
  kvauto::SetCallerUidLookup([](const QString&) { return std::optional<uint32_t>(getuid() + 1); });
  EXPECT_FALSE(kvauto::CallerIsOwnUser(bus, ":1.7"));
  kvauto::SetCallerUidLookup(nullptr);
}

}  // namespace
