// The server's life: start, stop and start again on one port, the refused
// addresses and ports, and the calls that change nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>

#include "loopback_port.h"
#include "remote_test_support.h"

namespace {

using namespace remote_test;

// Counts runningChanged and notes whether any came off the GUI thread.
struct RunningWatch {
  // The server is the context object of the connection, so Qt runs the lambda on the thread the
  // server lives in and drops the connection when the server is destroyed. The lambda keeps this,
  // so a watch must not be moved or copied.
  explicit RunningWatch(GrpcServer &server) {
    QObject::connect(&server, &GrpcServer::runningChanged, &server, [this] {
      ++count;
      if (QThread::currentThread() != QCoreApplication::instance()->thread()) off_gui = true;
    });
  }
  int count = 0;
  bool off_gui = false;
};

// Turns the loop until `n` announcements came, then once more, and answers
// how many there were.
int SettleAt(RunningWatch &watch, int n) {
  // Waits for at least n, so a surplus ends the wait too. The extra turn lets a late one arrive,
  // and the caller compares the exact count: 2 from SettleAt(watch, 1) means one start was
  // announced twice.
  PumpUntil([&] { return watch.count >= n; });
  QCoreApplication::processEvents();
  return watch.count;
}

// A Get that only the server's worker answers ("invalid key"): the server serves.
bool Serves(int port) { return Get(port, "camera").code == grpc::StatusCode::NOT_FOUND; }

// Runs two full cycles on one server object and one port. The watch counts on across them, so the
// expected totals are 1, 2, 3 and 4.
TEST(GrpcServerTest, StartStopStartOnOnePortAnnouncesEachOnceOnTheGuiThread) {
  int argc = 1;
  char arg0[] = "remote_tests";
  char *argv[] = {arg0, nullptr};
  // QCoreApplication keeps references to argc and argv, so they are declared before it and outlive
  // it. The server comes after it and is destroyed first.
  QCoreApplication app(argc, argv);
  Watchdog watchdog("start and stop");
  LogCapture log;
  GrpcServer server;
  RunningWatch watch(server);
  const int port = orvanta_test::FreeLoopbackPort();

  server.Start(QStringLiteral("127.0.0.1"), port);
  // The state is true as soon as Start returns, while the announcement may still need a turn of
  // the loop; hence SettleAt on the next line.
  EXPECT_TRUE(server.IsRunning());
  EXPECT_EQ(SettleAt(watch, 1), 1);
  EXPECT_EQ(log.Count(QStringLiteral("Server listening on 127.0.0.1:%1").arg(port)), 1);
  EXPECT_TRUE(Serves(port));

  server.Stop();
  EXPECT_FALSE(server.IsRunning());
  EXPECT_EQ(SettleAt(watch, 2), 2);
  EXPECT_FALSE(Serves(port));

  // At once on the same port.
  server.Start();
  // Start without arguments takes the address and port stored by the first Start, as the Get on
  // the same port confirms.
  EXPECT_TRUE(server.IsRunning());
  EXPECT_EQ(SettleAt(watch, 3), 3);
  EXPECT_TRUE(Serves(port));
  server.Stop();
  EXPECT_EQ(SettleAt(watch, 4), 4);
  EXPECT_FALSE(watch.off_gui);
  EXPECT_EQ(log.Count(QStringLiteral("Server listening on")), 2);
  EXPECT_EQ(log.Count(QStringLiteral("Failed to start server.")), 0);
}

// A plain listener on a port for as long as it lives.
struct PlainListener {
  explicit PlainListener(int port) {
    // If socket fails, fd is -1, bind fails on it and ok stays false; the test asserts ok before
    // relying on the port.
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // listen is tried only after bind succeeded. Nothing accepts connections; holding the port is
    // enough.
    ok = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(fd, 4) == 0;
  }
  ~PlainListener() { close(fd); }
  int fd = -1;
  bool ok = false;
};

// Each row has one reason to be refused. The address rows use a free port and the port rows a good
// address, so no other cause can explain the failure.
TEST(GrpcServerTest, AnAddressInUseMalformedOrOutOfRangeIsRefusedAndNothingRuns) {
  int argc = 1;
  char arg0[] = "remote_tests";
  char *argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  Watchdog watchdog("refused starts");
  const int busy_port = orvanta_test::FreeLoopbackPort();
  PlainListener listener(busy_port);
  ASSERT_TRUE(listener.ok);
  GrpcServer first;
  const int shared_port = orvanta_test::FreeLoopbackPort();
  first.Start(QStringLiteral("127.0.0.1"), shared_port);
  ASSERT_TRUE(first.IsRunning());

  const int free_port = orvanta_test::FreeLoopbackPort();
  const struct {
    const char *what;
    QString ip;
    // Kept as int to carry values outside 16 bits. Cut down, 65536 would become 0, 70000 would
    // become 4464 and -1 would become 65535, so the refusal must look at the whole number.
    int port;
  } cases[] = {
      {"a plain listener's port", QStringLiteral("127.0.0.1"), busy_port},
      {"another GrpcServer's port", QStringLiteral("127.0.0.1"), shared_port},
      {"a malformed address", QStringLiteral("127.0.0.1.5"), free_port},
      {"a name, not an address", QStringLiteral("no-such-host.invalid"), free_port},
      {"an empty address", QString(), free_port},
      {"a port glued to the address", QStringLiteral("127.0.0.1:80"), free_port},
      {"port 0", QStringLiteral("127.0.0.1"), 0},
      {"port 65536", QStringLiteral("127.0.0.1"), 65536},
      {"port 70000", QStringLiteral("127.0.0.1"), 70000},
      {"port -1", QStringLiteral("127.0.0.1"), -1},
  };
  for (const auto &c : cases) {
    // Log, server and watch are new for each row, so the counts below start from zero.
    LogCapture log;
    GrpcServer server;
    RunningWatch watch(server);
    server.Start(c.ip, c.port);
    EXPECT_FALSE(server.IsRunning()) << c.what;
    // One turn of the loop, so that an announcement still queued would be counted before zero is
    // expected.
    QCoreApplication::processEvents();
    EXPECT_EQ(watch.count, 0) << c.what;
    EXPECT_EQ(log.Count(QStringLiteral("Failed to start server.")), 1) << c.what;
    EXPECT_EQ(log.Count(QStringLiteral("Server listening")), 0) << c.what;
    server.Stop();  // stopped: nothing to do
  }
  // The first server still holds its port alone and serves.
  EXPECT_TRUE(Serves(shared_port));
  first.Stop();
}

TEST(GrpcServerTest, StartWithAnAddressWhileRunningAndStopWhileStoppedChangeNothing) {
  int argc = 1;
  char arg0[] = "remote_tests";
  char *argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  Watchdog watchdog("calls that change nothing");
  GrpcServer server;
  RunningWatch watch(server);
  QSignalSpy ip_spy(&server, &GrpcServer::ipChanged);
  QSignalSpy port_spy(&server, &GrpcServer::portChanged);
  server.Stop();
  EXPECT_FALSE(server.IsRunning());
  const int port = orvanta_test::FreeLoopbackPort();
  server.Start(QStringLiteral("127.0.0.1"), port);
  // The first Start stores both values, and each change is signalled once.
  EXPECT_EQ(ip_spy.count(), 1);
  EXPECT_EQ(port_spy.count(), 1);
  EXPECT_EQ(SettleAt(watch, 1), 1);

  // Both values differ from the stored ones, so a Start that wrongly took them would show in the
  // getters and in the spies.
  server.Start(QStringLiteral("127.0.0.2"), port + 1);
  server.Start();
  EXPECT_EQ(server.GetIp(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(server.GetPort(), port);
  EXPECT_EQ(ip_spy.count(), 1);
  EXPECT_EQ(port_spy.count(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(watch.count, 1);
  // The same values again: stored already, nothing emitted.
  server.SetIp(QStringLiteral("127.0.0.1"));
  server.SetPort(port);
  EXPECT_EQ(ip_spy.count(), 1);
  EXPECT_EQ(port_spy.count(), 1);
  server.Stop();
  server.Stop();
  // One start and one stop make two; the Stop before the first Start and the repeated one add
  // nothing.
  EXPECT_EQ(SettleAt(watch, 2), 2);
}

}  // namespace

namespace {

// Pins the interface that code binding by name, such as QML, sees: renaming, adding or reordering
// an entry fails here.
TEST(GrpcServerTest, TheQtInterfaceListsItsSignalsThenItsMethodsAndThreeProperties) {
  const QMetaObject &meta = GrpcServer::staticMetaObject;
  QStringList methods;
  // Starting at methodOffset skips what QThread and QObject contribute. The property loop does the
  // same with propertyOffset.
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    methods << QString::fromLatin1(meta.method(i).methodSignature());
  }
  EXPECT_EQ(methods, QStringList({"ipChanged()", "portChanged()", "runningChanged()", "Start(QString,int)",
                                  "Start()", "Stop()"}));
  QStringList properties;
  for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
    const QMetaProperty property = meta.property(i);
    // Each property becomes one string of name, access and notify signal, for example "running r
    // runningChanged" for the one that cannot be written.
    properties << QStringLiteral("%1 %2 %3")
                      .arg(QString::fromLatin1(property.name()), property.isWritable() ? "rw" : "r",
                           QString::fromLatin1(property.notifySignal().name()));
  }
  EXPECT_EQ(properties, QStringList({"ip rw ipChanged", "port rw portChanged", "running r runningChanged"}));
  EXPECT_STREQ(meta.superClass()->className(), "QThread");
}

}  // namespace
