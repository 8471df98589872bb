/*
 * Carries the desktop's services out over Qt and D-Bus. Links open through QDesktopServices, and
 * sounds play on one reused QSoundEffect. Power-off and the sleep inhibitor go to logind on the
 * system bus, and notices go to the session bus's notification server. keepAwake keeps the last
 * wanted state in awake_ and numbers each call in requests_, so an Inhibit answer that arrives
 * after a later call is dropped. The descriptor kept in inhibitor_ is what holds the lock.
 */
#include "app/SystemDesktop.h"

#include "app/ProductInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDesktopServices>
#include <QSoundEffect>
#include <QtDebug>

namespace talwyn::app {
namespace {

// The system bus, or the one DBUS_SYSTEM_BUS_ADDRESS names (a test's, a container's).
QDBusConnection systemBus() {
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) {
        return QDBusConnection::systemBus();
    }
    // Qt returns the connection it already holds under this fixed name, so later calls reuse one
    // connection instead of opening another.
    return QDBusConnection::connectToBus(QString::fromUtf8(address),
                                         QStringLiteral("talwyn-system-bus"));
}

QDBusMessage logindCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                          QStringLiteral("/org/freedesktop/login1"),
                                          QStringLiteral("org.freedesktop.login1.Manager"), method);
}

}  // namespace

SystemDesktop::SystemDesktop() : replies_(std::make_unique<QObject>()) {}
SystemDesktop::~SystemDesktop() = default;

bool SystemDesktop::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void SystemDesktop::playSound(const QString& path) {
    // Made on the first sound only; later sounds reuse it.
    if (!sound_) {
        sound_ = std::make_unique<QSoundEffect>();
    }
    // Stopped before the source changes, so a sound still playing is cut off and the new one
    // starts from its beginning.
    sound_->stop();
    sound_->setSource(QUrl::fromLocalFile(path));
    sound_->play();
}

void SystemDesktop::powerOff() {
    QDBusMessage call = logindCall(QStringLiteral("PowerOff"));
    // false: no forcing; the user may be asked by the desktop or another session.
    call << false;
    // Waited for, unlike notify. The reply only tells whether logind refused, and a refusal is
    // only logged.
    const QDBusMessage reply = systemBus().call(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning("PowerOff refused: %s", qPrintable(reply.errorMessage()));
    }
}

void SystemDesktop::notify(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify's arguments in the notification spec's order: the application name, 0 for a new
    // notice rather than a replacement, the icon name, summary, body, no actions, no hints and -1
    // for the server's default timeout.
    call << kProductName << 0u << QStringLiteral("talwynwav") << summary << body << QStringList()
         << QVariantMap() << -1;
    // Not waited for: without a server the call fails on its own, and nobody is held meanwhile.
    call.setAutoStartService(true);
    bus.asyncCall(call);
}

void SystemDesktop::keepAwake(bool on) {
    // A repeated state asks for nothing, so keepAwake(true) twice makes one Inhibit call.
    if (on == awake_) {
        return;
    }
    awake_ = on;
    // Counted on release too, so an Inhibit still pending when keepAwake(false) comes no longer
    // matches requests_ and is dropped.
    const unsigned request = ++requests_;
    if (!on) {
        inhibitor_ = QDBusUnixFileDescriptor();  // closing it ends the lock
        return;
    }
    QDBusConnection bus = systemBus();
    if (!bus.isConnected()) {
        // awake_ is already true here, so no lock is held and holdsInhibitor() reports false until
        // a later keepAwake(false) and keepAwake(true).
        return;
    }
    QDBusMessage call = logindCall(QStringLiteral("Inhibit"));
    // Inhibit's arguments: what is blocked (sleep and idle), who, why, and the mode "block", which
    // holds them off while the descriptor stays open.
    call << QStringLiteral("sleep:idle") << kProductName << QStringLiteral("正在转换文件")
         << QStringLiteral("block");
    // Answered on the window's thread: a slow logind holds no window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), replies_.get());
    // replies_ is the context object, so the lambda, which captures this, never runs once replies_
    // is destroyed with the object.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, replies_.get(),
                     [this, watcher, request] {
                         // deleteLater and not delete: the watcher is still emitting this very
                         // signal.
                         watcher->deleteLater();
                         const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
                         if (reply.isError()) {
                             qWarning("Inhibit refused: %s", qPrintable(reply.error().message()));
                             return;
                         }
                         // Released, or asked again, meanwhile: this lock is not wanted.
                         if (request == requests_ && awake_) {
                             inhibitor_ = reply.value();
                         }
                     });
}

}  // namespace talwyn::app
