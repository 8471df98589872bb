// The real desktop's side of a batch over D-Bus: two private buses, one standing in for the
// session bus with a notification server and one for the system bus with logind, both served
// by fakes in this process.

#include "app/MainWindow.h"
#include "app/SystemDesktop.h"
#include "support/MediaFiles.h"
#include "support/WindowFlow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QTest>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace talwyn;
using app::MainWindow;
using test::MediaFiles;

namespace {

// A private dbus-daemon with the session configuration; ends with this object.
class PrivateBus {
  public:
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted()) {
            while (!daemon_.canReadLine() && daemon_.waitForReadyRead(-1)) {
            }
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        daemon_.terminate();
        daemon_.waitForFinished();
    }
    const QString& address() const { return address_; }

  private:
    QProcess daemon_;
    QString address_;
};

}  // namespace

// The notification server: counts what it is asked to show.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QStringList shown;  // summary, a line break, body

  public slots:
    uint Notify(const QString& application, uint replaces, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        Q_UNUSED(application);
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        shown << summary + QLatin1Char('\n') + body;
        return uint(shown.size());
    }
    // Answered after every call sent before it on the same connection.
    void Ping() {}
};

// logind's manager: each Inhibit hands out one end of a pipe; the lock holds while the caller
// keeps that end open.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
  public:
    QStringList asked;      // what, a blank, mode
    std::vector<int> ends;  // ours, of each lock

    ~FakeLogind() override {
        for (const int end : ends) {
            ::close(end);
        }
    }
    // Some lock handed out is still held by the caller.
    bool held() const {
        for (const int end : ends) {
            pollfd watch{end, POLLIN, 0};
            if (::poll(&watch, 1, 0) == 0) {
                return true;  // no hang-up: the other end is open
            }
        }
        return false;
    }

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        Q_UNUSED(who);
        Q_UNUSED(why);
        asked << what + QLatin1Char(' ') + mode;
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            return {};
        }
        ends.push_back(pipeEnds[0]);
        QDBusUnixFileDescriptor theirs(pipeEnds[1]);  // a copy of its own
        ::close(pipeEnds[1]);
        return theirs;
    }
};

class DesktopBusTest : public QObject {
    Q_OBJECT
  public:
    DesktopBusTest(const QString& session, const QString& system)
        : session_(QDBusConnection::connectToBus(session, QStringLiteral("fake-session"))),
          system_(QDBusConnection::connectToBus(system, QStringLiteral("fake-system"))) {}

  private slots:
    void initTestCase();
    void aBatchIsToldAndKeepsTheMachineAwake();

  private:
    // Every call the window's desktop sent to the session bus so far has been answered.
    bool sessionCallsAnswered();

    QDBusConnection session_;
    QDBusConnection system_;
    FakeNotifications notifications_;
    FakeLogind logind_;
};

void DesktopBusTest::initTestCase() {
    QVERIFY(session_.isConnected());
    QVERIFY(system_.isConnected());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::sessionBus().connectionCapabilities() &
            QDBusConnection::UnixFileDescriptorPassing);
    QVERIFY(session_.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(session_.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                    &notifications_, QDBusConnection::ExportAllSlots));
    QVERIFY(system_.registerService(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(system_.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind_,
                                   QDBusConnection::ExportAllSlots));
}

bool DesktopBusTest::sessionCallsAnswered() {
    const QDBusPendingCall ping =
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Ping")));
    return QTest::qWaitFor([&] { return ping.isFinished(); }, 30000) && !ping.isError();
}

void DesktopBusTest::aBatchIsToldAndKeepsTheMachineAwake() {
    test::WindowFlow flow;
    flow.writeIni("[OutPath]\nOutPath=" + flow.out.path().toUtf8() +
                  "\n[Options]\nAfter_Done=3\nThread_Count=1\n");
    app::SystemDesktop desktop;
    auto window =
        std::make_unique<MainWindow>(MainWindow::Services{flow.dialogs, desktop, flow.iniPath});
    window->selectCategory(0);
    window->addFiles({MediaFiles::get().tone, MediaFiles::get().longTone}, false);
    QVERIFY(test::waitForAdding(*window));

    // A stop lets go at once and tells nothing: the user is there.
    window->btnStartClick();
    window->btnPauseClick();  // holds the batch while the lock is looked at
    QTRY_VERIFY_WITH_TIMEOUT(desktop.holdsInhibitor(), 30000);
    QVERIFY(logind_.held());
    QCOMPARE(logind_.asked, QStringList({QStringLiteral("sleep:idle block")}));
    window->btnStopClick();
    QVERIFY(!logind_.held());
    QVERIFY(test::waitForBatchEnd(*window));
    QVERIFY(sessionCallsAnswered());
    QVERIFY(notifications_.shown.isEmpty());

    // A batch that ends by itself: the lock is held while it runs and let go at its end, and one
    // notification tells the end.
    window->btnStartClick();
    window->btnPauseClick();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.holdsInhibitor(), 30000);
    QVERIFY(logind_.held());
    window->btnResumeClick();
    QVERIFY(test::waitForBatchEnd(*window));
    QCOMPARE(test::column(*window, joblist::Progress), QStringList({"100%", "100%"}));
    QVERIFY(!logind_.held());
    QVERIFY(!desktop.holdsInhibitor());
    QVERIFY(sessionCallsAnswered());
    QCOMPARE(notifications_.shown.size(), 1);
    QVERIFY2(notifications_.shown[0].contains(QStringLiteral("成功 2 个")),
             qPrintable(notifications_.shown[0]));

    // Quitting lets go too.
    window->btnClearClick();
    window->addFiles({MediaFiles::get().longTone}, false);
    QVERIFY(test::waitForAdding(*window));
    window->btnStartClick();
    window->btnPauseClick();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.holdsInhibitor(), 30000);
    QVERIFY(logind_.held());
    window->close();
    QVERIFY(!logind_.held());
    window.reset();
    QCOMPARE(logind_.asked.size(), 3);
}

int main(int argc, char** argv) {
    // The buses are named before anything of Qt looks for them.
    PrivateBus session;
    PrivateBus system;
    if (session.address().isEmpty() || system.address().isEmpty()) {
        std::fprintf(stderr, "dbus-daemon could not be started\n");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().toUtf8());
    QApplication application(argc, argv);
    DesktopBusTest test(session.address(), system.address());
    return QTest::qExec(&test, argc, argv);
}

#include "DesktopBusTest.moc"
