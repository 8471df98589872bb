/*
 * Decides at start whether this process becomes the window or hands its arguments to a window
 * already open, through a per-user local socket named after the config folder. start takes a lock
 * file and tries handOver as a client under one deadline; only when nobody listens does it remove
 * a stale socket and listen itself. As the server, each connection gets its own HandoverMessage
 * and timer, and readClient answers, refuses or drops it.
 */
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace talwyn::app {
namespace {

const QByteArray kAnswer = QByteArrayLiteral("OK\n");
const QByteArray kRefusal = QByteArrayLiteral("NO\n");

QByteArray message(const QStringList& arguments) {
    QStringList names;
    names.reserve(arguments.size());
    for (const QString& argument : arguments) {
        // Relative names mean this start's folder, which the window does not share.
        names << (argument.isEmpty() ? argument : QFileInfo(argument).absoluteFilePath());
    }
    return HandoverMessage::encode(names);
}

}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptClients);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName(const QString& configFolder) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        return {};
    }
    return nameIn(folder, configFolder);
}

QString SingleInstance::nameIn(const QString& runtimeFolder, const QString& configFolder) {
    // Two spellings of one folder are one folder. A folder not made yet has no links to resolve.
    const QFileInfo config(configFolder);
    const QString canonical = config.canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist, so the cleaned absolute path is
    // used instead.
    const QString path =
        canonical.isEmpty() ? QDir::cleanPath(config.absoluteFilePath()) : canonical;
    // A short hash keeps the socket's path within the system's limit however deep the folder.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256).toHex();
    // For uid 1000, the name is the runtime folder, then "/talwynwav-1000-" and the first 12 hex
    // digits of the path's SHA-256.
    return runtimeFolder + QStringLiteral("/talwynwav-%1-%2")
                               .arg(::getuid())
                               .arg(QString::fromLatin1(hash.left(12)));
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments) {
    problem_.clear();
    // An empty name, as defaultName gives when there is no runtime folder, means there is no
    // socket, so the start runs alone.
    if (name_.isEmpty()) {
        problem_ = QStringLiteral("no private runtime folder for the socket");
        return Role::Alone;
    }
    // Two starts at the same moment must not both find nobody listening and both listen. A lock
    // left by a crashed start names a process that is gone and is taken over.
    QLockFile lock(name_ + QStringLiteral(".lock"));
    // tryLock waits up to kClientMs plus kAnswerMs; if it fails, the reason is only recorded and
    // the start goes on without the lock. The lock is held until this function returns, through
    // both the handover and listen.
    if (!lock.tryLock(kClientMs + kAnswerMs)) {
        problem_ = QStringLiteral("the start lock %1 stayed taken").arg(lock.fileName());
    }
    switch (handOver(arguments)) {
        case Handover::Done:
            return Role::HandedOver;
        case Handover::Unanswered:
            return Role::Unanswered;
        case Handover::NobodyListens:
            break;
    }
    // Nobody answers on the socket, so what lies there was left by a window that crashed.
    QLocalServer::removeServer(name_);
    return listen() ? Role::First : Role::Alone;
}

SingleInstance::Handover SingleInstance::handOver(const QStringList& arguments) {
    if (arguments.size() > kMaxNames) {
        problem_ = QStringLiteral(
                       "%1 files and folders are more than the %2 a start can hand over; "
                       "name the folders that hold them instead")
                       .arg(arguments.size())
                       .arg(kMaxNames);
        return Handover::Unanswered;
    }
    const QByteArray sent = message(arguments);
    // Both limits are checked before connecting, so an oversized message never reaches the window;
    // the header's bytes do not count toward kMaxMessage.
    if (sent.size() - HandoverMessage::kHeaderBytes > qsizetype(kMaxMessage)) {
        problem_ = QStringLiteral(
                       "the names are longer than the %1 bytes a start can hand over; "
                       "name the folders that hold them instead")
                       .arg(kMaxMessage);
        return Handover::Unanswered;
    }
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kClientMs)) {
        const QLocalSocket::LocalSocketError error = socket.error();
        // Only these two errors mean there is no window; any other failure to connect leaves the
        // start unanswered rather than listening beside a live window.
        if (error == QLocalSocket::ServerNotFoundError ||
            error == QLocalSocket::ConnectionRefusedError) {
            return Handover::NobodyListens;
        }
        problem_ = socket.errorString();
        return Handover::Unanswered;
    }
    QElapsedTimer clock;
    clock.start();
    // One clock bounds writing and reading together to kAnswerMs; once it runs out, every wait
    // gets 0 and returns at once.
    const auto left = [&clock] { return int(std::max<qint64>(0, kAnswerMs - clock.elapsed())); };
    socket.write(sent);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(left())) {
    }
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(left())) {
        answer += socket.readAll();
    }
    // Picks up any bytes that arrived with the newline or after it.
    answer += socket.readAll();
    if (answer.startsWith(kAnswer)) {
        return Handover::Done;
    }
    if (answer.startsWith(kRefusal)) {
        problem_ = QStringLiteral("the window on %1 refused the names as too many").arg(name_);
        return Handover::Unanswered;
    }
    // A socket that is still connected means the window said nothing in time; otherwise, the
    // socket's error tells why it closed.
    problem_ = QStringLiteral("the window on %1 did not confirm: %2")
                   .arg(name_, socket.state() == QLocalSocket::ConnectedState
                                   ? QStringLiteral("no answer in %1 ms").arg(kAnswerMs)
                                   : socket.errorString());
    return Handover::Unanswered;
}

bool SingleInstance::listen() {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name_)) {
        problem_ = QStringLiteral("cannot listen on %1: %2").arg(name_, server_.errorString());
        return false;
    }
    return true;
}

void SingleInstance::acceptClients() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto client = std::make_shared<HandoverMessage>();
        // The timer is the socket's child, so it is deleted with the socket.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, socket] {
            dropClient(socket,
                       QStringLiteral("its message was not complete within %1 ms").arg(kClientMs));
        });
        const auto read = [this, socket, client, deadline] {
            // Reading stops once the deadline has fired or been stopped, so a client that was
            // answered, refused or dropped is never read again.
            if (deadline->isActive() && readClient(socket, *client)) {
                deadline->stop();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        deadline->start(kClientMs);
        // Bytes that came before readyRead was connected raise no new signal, so they are read
        // here.
        if (socket->bytesAvailable() > 0) {
            read();
        }
    }
}

bool SingleInstance::readClient(QLocalSocket* socket, HandoverMessage& message) {
    switch (message.feed(socket->readAll())) {
        case HandoverMessage::State::Incomplete:
            return false;
        case HandoverMessage::State::Refused:
            // Only a message beyond the size limits gets the refusal; any other refused message is
            // dropped without an answer.
            if (message.tooLarge()) {
                refuseClient(socket, message.reason());
            } else {
                dropClient(socket, message.reason());
            }
            return true;
        case HandoverMessage::State::Complete:
            break;
    }
    // The client is answered and disconnected before received is emitted, and the disconnected
    // signal then deletes the socket.
    socket->write(kAnswer);
    socket->disconnectFromServer();
    emit received(message.names());
    return true;
}

void SingleInstance::refuseClient(QLocalSocket* socket, const QString& why) {
    // The answer is a few bytes on a fresh connection, so it goes out at once even to a client
    // that is still sending.
    socket->write(kRefusal);
    // flush pushes the refusal out before abort, which discards whatever is still buffered.
    socket->flush();
    emit logLine(QStringLiteral("Another start's files were refused, none added: ") + why);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::dropClient(QLocalSocket* socket, const QString& why) {
    // No reply is written, so the other start's handOver reports that the window did not confirm.
    emit logLine(QStringLiteral("Another start's connection was dropped: ") + why);
    socket->abort();
    socket->deleteLater();
}

}  // namespace talwyn::app
