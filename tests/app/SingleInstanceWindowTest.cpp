/*
 * Tests that one window per settings folder takes the files of later starts. Most tests run real
 * window processes through WindowProcess: the first start listens on a local socket under the
 * runtime folder, each later start hands its arguments over that socket and exits with code 0, and
 * run.rows() shows the first window's file list. Other tests drive app::SingleInstance in this
 * process, feed bytes to HandoverMessage directly, or call addFromAnotherStart on a WindowFlow
 * window. Hand-made clients built with openMessage show that silent, garbled, oversized or stalled
 * connections neither block later starts nor add to the list.
 */
#include "support/MediaFiles.h"
#include "support/WindowFlow.h"
#include "support/WindowProcess.h"

#include "app/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <csignal>

using namespace talwyn;
using app::MainWindow;
using test::WindowProcess;

namespace {

// Every wait in these tests, in milliseconds; starting a whole window process can be slow.
constexpr int kWait = 30000;

// Three copies of the short tone; the middle one's name needs more than ASCII.
struct Inputs {
    QTemporaryDir folder;
    // Members are built in declaration order, so folder exists before copy runs for a, b and c;
    // each gets the full path of its copy.
    QString a = copy("a.wav"), b = copy("b 二.wav"), c = copy("c.wav");

    QString copy(const QString& name) const {
        const QString path = folder.filePath(name);
        QFile::copy(test::MediaFiles::get().tone, path);
        return path;
    }
};

// A later start that handed its arguments over and ended by itself.
bool handedOver(QProcess& start) {
    // True only when the start ended within kWait by itself with exit code 0, which is how a start
    // that handed its files over ends.
    return start.waitForFinished(kWait) && start.exitStatus() == QProcess::NormalExit &&
           start.exitCode() == 0;
}

// Ends a window as a logout would.
bool stop(QProcess& window) {
    // terminate() sends SIGTERM; a normal exit with code 128 + SIGTERM shows the window caught the
    // signal and closed itself rather than being ended by it.
    window.terminate();
    return window.waitForFinished(kWait) && window.exitStatus() == QProcess::NormalExit &&
           window.exitCode() == 128 + SIGTERM;
}

// Builds a handover message: the 8-byte magic TWAVOPN1, the payload's length as a 4-byte
// big-endian number, then each name in the file-system encoding followed by '\0'. For {"/a"} the
// payload is the 3 bytes "/a\0", so the message is 15 bytes long.
QByteArray openMessage(const QStringList& paths) {
    QByteArray payload;
    for (const QString& path : paths) {
        payload += QFile::encodeName(path) + '\0';
    }
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), length.data());
    return "TWAVOPN1" + length + payload;
}

// count names of one path, padded to make up bytes in all (at least count * (path + 1)).
QStringList namesOf(const QString& path, int count, qsizetype bytes = 0) {
    // Example: "/music/a.wav" encodes to 12 bytes, so two copies take 2 * 13 = 26 bytes; asking
    // for 30 pads the last name with four ASCII 'x', one byte each, for exactly 30. A bytes at or
    // below natural changes nothing.
    QStringList names(count, path);
    const qsizetype natural = count * (QFile::encodeName(path).size() + 1);
    if (bytes > natural) {
        names.back() += QString(bytes - natural, QLatin1Char('x'));
    }
    return names;
}

}  // namespace

class SingleInstanceWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void secondStartHandsItsFilesToTheFirst();
    void socketLeftByACrashIsTakenOver();
    void strayClientsDoNotHoldTheWindowUp();
    void filesOfALaterStartWaitUntilTheListTakesFiles();
    void messagesBeyondTheLimitsAreRefused_data();
    void messagesBeyondTheLimitsAreRefused();
    void handOverArrivesPastStalledAndFloodingClients();
    void namesAfterADoubleDashAreFiles();
    void startsWithOtherSettingsHaveTheirOwnWindow();
    void socketNamesFollowTheConfigFolder();
    void handoverMessagesReadTheSameInAnyPieces_data();
    void handoverMessagesReadTheSameInAnyPieces();
};

void SingleInstanceWindowTest::secondStartHandsItsFilesToTheFirst() {
    WindowProcess run;
    Inputs in;
    // The first start becomes the window and lists its own file.
    auto first = run.start({in.a});
    QTRY_COMPARE_WITH_TIMEOUT(run.rows(), QStringList{in.a}, kWait);

    // A relative name means the folder the second start was made in.
    auto second = run.start({QStringLiteral("b 二.wav"), in.c}, in.folder.path());
    // The second start ends by itself, and its names follow the first file in argument order, the
    // relative one resolved in the second start's folder.
    QVERIFY(handedOver(*second));
    QTRY_COMPARE_WITH_TIMEOUT(run.rows(), (QStringList{in.a, in.b, in.c}), kWait);

    // Without files a start only brings the window forward.
    QFile::remove(run.rowsFile);
    // rowsFile was removed first, so rowsWritten() shows the window handled this empty handover
    // before the unchanged list is compared.
    auto third = run.start();
    QVERIFY(handedOver(*third));
    QTRY_VERIFY_WITH_TIMEOUT(run.rowsWritten(), kWait);
    QCOMPARE(run.rows(), (QStringList{in.a, in.b, in.c}));

    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(stop(*first));
    // A clean stop removes the socket file.
    QVERIFY(!QFileInfo::exists(run.socketPath()));
}

void SingleInstanceWindowTest::socketLeftByACrashIsTakenOver() {
    WindowProcess run;
    Inputs in;
    auto crashed = run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.rowsWritten(), kWait);
    // kill() gives the window no chance to clean up, so its socket file is left behind.
    crashed->kill();
    QVERIFY(crashed->waitForFinished(kWait));
    QVERIFY(QFileInfo::exists(run.socketPath()));

    // A new start must find nobody listening on the stale socket, take it over and become the
    // window instead of handing its file to nothing.
    auto first = run.start({in.a});
    QTRY_COMPARE_WITH_TIMEOUT(run.rows(), QStringList{in.a}, kWait);
    auto second = run.start({in.b});
    QVERIFY(handedOver(*second));
    QTRY_COMPARE_WITH_TIMEOUT(run.rows(), (QStringList{in.a, in.b}), kWait);
    QVERIFY(stop(*first));
}

void SingleInstanceWindowTest::strayClientsDoNotHoldTheWindowUp() {
    WindowProcess run;
    Inputs in;
    auto first = run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.rowsWritten(), kWait);

    // Connects and never writes; the window must not wait on it before serving others.
    QLocalSocket silent;
    silent.connectToServer(run.socketPath());
    QVERIFY(silent.waitForConnected(kWait));
    QLocalSocket garbled;
    garbled.connectToServer(run.socketPath());
    QVERIFY(garbled.waitForConnected(kWait));
    // Not a handover at all, so the window drops the connection.
    garbled.write("GET / HTTP/1.0\r\n\r\n");
    garbled.flush();
    QVERIFY(garbled.waitForDisconnected(kWait));
    QLocalSocket boastful;
    boastful.connectToServer(run.socketPath());
    QVERIFY(boastful.waitForConnected(kWait));
    // A valid magic followed by a length field beyond the limit is dropped too.
    boastful.write(QByteArray("TWAVOPN1\xff\xff\xff\xff", 12));
    boastful.flush();
    QVERIFY(boastful.waitForDisconnected(kWait));

    // A message that arrives in two parts is still whole.
    QLocalSocket halting;
    halting.connectToServer(run.socketPath());
    QVERIFY(halting.waitForConnected(kWait));
    const QByteArray message = openMessage({in.a});
    // The cut at 10 bytes falls inside the 12-byte header, and the pause lets the window see the
    // first piece alone; "OK\n" comes only once the message is whole.
    halting.write(message.left(10));
    QVERIFY(halting.waitForBytesWritten(kWait));
    QTest::qWait(100);
    halting.write(message.mid(10));
    QVERIFY(halting.waitForReadyRead(kWait));
    QCOMPARE(halting.readAll(), QByteArray("OK\n"));
    QTRY_COMPARE_WITH_TIMEOUT(run.rows(), QStringList{in.a}, kWait);

    // This start gets through while silent is still connected.
    auto second = run.start({in.b});
    QVERIFY(handedOver(*second));
    QTRY_COMPARE_WITH_TIMEOUT(run.rows(), (QStringList{in.a, in.b}), kWait);
    // The one that never says anything is let go in the end.
    QVERIFY(silent.state() != QLocalSocket::ConnectedState || silent.waitForDisconnected(kWait));
    QVERIFY(stop(*first));
}

void SingleInstanceWindowTest::filesOfALaterStartWaitUntilTheListTakesFiles() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith();
    window.selectCategory(1);
    // The long tone keeps the batch running, and pausing keeps it from ending while files from a
    // later start arrive.
    window.addFiles({test::MediaFiles::get().longTone}, false);
    test::waitForAdding(window);
    window.btnStartClick();
    window.btnPauseClick();
    QVERIFY(window.batchRunning());
    const QString later = flow.copy(test::MediaFiles::get().tone, QStringLiteral("later.wav"));
    // While a batch runs the list takes no files: the file is refused and the user gets one notice
    // naming it with the reason.
    window.addFromAnotherStart({later});
    test::waitForAdding(window);
    QCOMPARE(window.jobs().rowCount(), 1);
    QCOMPARE(flow.dialogs.notices.size(), 1);
    QVERIFY(flow.dialogs.notices[0].contains(later + QStringLiteral("：正在转换")));

    window.btnStopClick();
    QVERIFY(test::waitForBatchEnd(window));
    // After the batch ends the list still holds its job, so the file is refused again, with
    // another reason.
    window.addFromAnotherStart({later});
    test::waitForAdding(window);
    QCOMPARE(window.jobs().rowCount(), 1);
    QCOMPARE(flow.dialogs.notices.size(), 2);
    QVERIFY(flow.dialogs.notices[1].contains(later + QStringLiteral("：请先清空")));

    // Once the list takes files again, a folder comes with its tree, as on the command line.
    window.btnClearClick();
    // A folder is expanded into the files of its whole tree, listed in the order compared below,
    // and no further notice or information is shown.
    QTemporaryDir tree;
    QDir(tree.path()).mkdir(QStringLiteral("sub"));
    QFile::copy(later, tree.filePath(QStringLiteral("sub/2.wav")));
    QFile::copy(later, tree.filePath(QStringLiteral("1.wav")));
    window.addFromAnotherStart({tree.path()});
    test::waitForAdding(window);
    QCOMPARE(test::column(window, joblist::InputFile),
             (QStringList{tree.filePath(QStringLiteral("1.wav")),
                          tree.filePath(QStringLiteral("sub/2.wav"))}));
    QCOMPARE(flow.dialogs.notices.size(), 2);
    QVERIFY(flow.dialogs.informations.isEmpty());
}

void SingleInstanceWindowTest::messagesBeyondTheLimitsAreRefused_data() {
    using app::SingleInstance;
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("taken");  // names received; -1: refused
    const QString name = QStringLiteral("/music/a.wav");
    const qsizetype most = SingleInstance::kMaxMessage;
    // kMaxNames names, and a payload of exactly kMaxMessage bytes, are both still accepted; one
    // more name or one more byte is refused.
    QTest::newRow("most names") << openMessage(namesOf(name, SingleInstance::kMaxNames))
                                << SingleInstance::kMaxNames;
    QTest::newRow("most bytes") << openMessage(namesOf(name, 2, most)) << 2;
    QTest::newRow("one name too many")
        << openMessage(namesOf(name, SingleInstance::kMaxNames + 1)) << -1;
    // In the flood row below, (16 << 20) >> 8 is 65536 names, padded to 16 << 20 = 16777216
    // payload bytes.
    QTest::newRow("one byte too many") << openMessage(namesOf(name, 2, most + 1)) << -1;
    // 16 MiB of names, as a hostile program of the same user might send.
    QTest::newRow("flood") << openMessage(namesOf(name, 16 << 20 >> 8, 16 << 20)) << -1;
}

// In this process, so that what is taken and what is logged can be seen.
void SingleInstanceWindowTest::messagesBeyondTheLimitsAreRefused() {
    QFETCH(QByteArray, message);
    QFETCH(int, taken);
    QTemporaryDir folder;
    // A SingleInstance on a socket path of its own; nothing listens there yet, so start() makes it
    // the first.
    app::SingleInstance instance(folder.filePath(QStringLiteral("socket")));
    QCOMPARE(instance.start({}), app::SingleInstance::Role::First);
    QSignalSpy received(&instance, &app::SingleInstance::received);
    QSignalSpy logged(&instance, &app::SingleInstance::logLine);

    QLocalSocket client;
    QByteArray answer;
    // Gathers whatever the server answers while it holds the connection.
    connect(&client, &QLocalSocket::readyRead, this, [&] { answer += client.readAll(); });
    client.connectToServer(instance.name());
    QVERIFY(client.waitForConnected(kWait));
    client.write(message);
    // The server closes the connection in either outcome, so waiting for that ends the exchange.
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QLocalSocket::UnconnectedState, kWait);
    // Accepted messages get "OK\n" and one received signal carrying every name, and log nothing.
    if (taken >= 0) {
        QCOMPARE(answer, QByteArray("OK\n"));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kWait);
        QCOMPARE(received[0][0].toStringList().size(), taken);
        QVERIFY(logged.isEmpty());
        return;
    }
    // A refused message gets no answer or "NO\n", exactly one log line containing "refused", and
    // no names.
    QVERIFY2(answer.isEmpty() || answer == "NO\n", answer.left(20).constData());
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged[0][0].toString().contains(QStringLiteral("refused")),
             qPrintable(logged[0][0].toString()));
    QCOMPARE(received.size(), 0);
}

void SingleInstanceWindowTest::handOverArrivesPastStalledAndFloodingClients() {
    WindowProcess run;
    Inputs in;
    auto first = run.start({in.a});
    QTRY_COMPARE_WITH_TIMEOUT(run.rows(), QStringList{in.a}, kWait);

    // Half of a message that is allowed, then nothing more.
    QLocalSocket stalled;
    stalled.connectToServer(run.socketPath());
    QVERIFY(stalled.waitForConnected(kWait));
    // 100 names padded to the largest payload allowed; only its first half is sent, so this client
    // stays mid-message.
    const QByteArray half = openMessage(namesOf(in.c, 100, app::SingleInstance::kMaxMessage));
    stalled.write(half.left(half.size() / 2));
    QVERIFY(stalled.waitForBytesWritten(kWait));
    // Far more of a real file than a start may hand over, sent at once.
    QLocalSocket flooding;
    flooding.connectToServer(run.socketPath());
    QVERIFY(flooding.waitForConnected(kWait));
    // 30000 names of a real file, written in one go.
    flooding.write(openMessage(namesOf(in.c, 30000)));
    flooding.flush();

    auto second = run.start({in.b});
    QVERIFY(handedOver(*second));
    // The second start is served although both clients still hold their connections.
    QTRY_COMPARE_WITH_TIMEOUT(run.rows(), (QStringList{in.a, in.b}), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(flooding.state() == QLocalSocket::UnconnectedState, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(stalled.state() == QLocalSocket::UnconnectedState, kWait);
    // A start after them is taken after anything they might have added.
    QFile::remove(run.rowsFile);
    // This start is handled after both clients are gone, so an unchanged list shows neither of
    // them added in.c.
    auto third = run.start();
    QVERIFY(handedOver(*third));
    QTRY_VERIFY_WITH_TIMEOUT(run.rowsWritten(), kWait);
    QCOMPARE(run.rows(), (QStringList{in.a, in.b}));
    QVERIFY(stop(*first));
}

// As on the command line of the CLI: "--" is no file, and what follows it is one even when it looks
// like an option (Qt's own "-style" takes the next argument as its value).
void SingleInstanceWindowTest::namesAfterADoubleDashAreFiles() {
    WindowProcess run;
    Inputs in;
    // A real file named -style, which Qt would otherwise read as its option taking the next
    // argument.
    const QString dashed = in.copy(QStringLiteral("-style"));
    // After "--" both names are files, resolved in in.folder, and "--" itself is not listed.
    auto first =
        run.start({QStringLiteral("--"), QStringLiteral("-style"), QStringLiteral("a.wav")},
                  in.folder.path());
    QTRY_COMPARE_WITH_TIMEOUT(run.rows(), (QStringList{dashed, in.a}), kWait);

    // A later start passes the names after its own "--" on as files too.
    auto second = run.start({QStringLiteral("--"), QStringLiteral("c.wav")}, in.folder.path());
    QVERIFY(handedOver(*second));
    QTRY_COMPARE_WITH_TIMEOUT(run.rows(), (QStringList{dashed, in.a, in.c}), kWait);
    QVERIFY(stop(*first));
}

// Two settings folders of one user in one session (TALWYN_CONFIG_DIR here; a build's program keeps
// its settings beside itself, so XDG_CONFIG_HOME cannot be tried on it): each has its window, and
// a later start goes to the window of its own settings.
void SingleInstanceWindowTest::startsWithOtherSettingsHaveTheirOwnWindow() {
    WindowProcess one;
    WindowProcess other;
    Inputs in;
    // Both windows share one runtime folder, that of WindowProcess one, so only the settings
    // folder can tell their sockets apart.
    const auto environmentOf = [&](const WindowProcess& run) {
        QProcessEnvironment environment = run.environment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), one.runtime.path());
        return environment;
    };
    auto first = one.start({in.a}, environmentOf(one));
    QTRY_COMPARE_WITH_TIMEOUT(one.rows(), QStringList{in.a}, kWait);
    auto second = other.start({in.b}, environmentOf(other));
    QTRY_COMPARE_WITH_TIMEOUT(other.rows(), QStringList{in.b}, kWait);

    // Each later start reaches the window of its own settings, not the other one.
    auto third = one.start({in.c}, environmentOf(one));
    QVERIFY(handedOver(*third));
    QTRY_COMPARE_WITH_TIMEOUT(one.rows(), (QStringList{in.a, in.c}), kWait);
    auto fourth = other.start({in.a}, environmentOf(other));
    QVERIFY(handedOver(*fourth));
    QTRY_COMPARE_WITH_TIMEOUT(other.rows(), (QStringList{in.b, in.a}), kWait);
    QVERIFY(stop(*first));
    QVERIFY(stop(*second));
}

void SingleInstanceWindowTest::socketNamesFollowTheConfigFolder() {
    using app::SingleInstance;
    QTemporaryDir runtime;
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkdir(QStringLiteral("a")));
    QVERIFY(
        QFile::link(config.filePath(QStringLiteral("a")), config.filePath(QStringLiteral("l"))));
    // The socket path lies in the runtime folder and begins with "talwynwav-".
    const QString a = SingleInstance::nameIn(runtime.path(), config.filePath(QStringLiteral("a")));
    QVERIFY(a.startsWith(runtime.path() + QStringLiteral("/talwynwav-")));
    // Other spellings of one folder, links included, are that folder.
    for (const char* same : {"a/", "a/../a", "l"}) {
        QCOMPARE(SingleInstance::nameIn(runtime.path(), config.filePath(QString::fromLatin1(same))),
                 a);
    }
    // A folder that does not exist, and the parent folder, give other paths.
    QVERIFY(SingleInstance::nameIn(runtime.path(), config.filePath(QStringLiteral("b"))) != a);
    QVERIFY(SingleInstance::nameIn(runtime.path(), config.path()) != a);
    // However deep the folder, the socket's path stays as short as a local socket's must be.
    const QString deep =
        config.path() +
        QString(2000, QLatin1Char('/')).replace(QStringLiteral("/"), QStringLiteral("/深"));
    // 2000 levels of a non-ASCII folder name still give a path exactly as long as a's, so its
    // length does not follow the folder path's.
    QCOMPARE(SingleInstance::nameIn(runtime.path(), deep).size(), a.size());
}

void SingleInstanceWindowTest::handoverMessagesReadTheSameInAnyPieces_data() {
    using State = app::HandoverMessage::State;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("tooLarge");
    const QStringList two{QStringLiteral("/music/a.wav"), QStringLiteral("/音乐/b 二.wav")};
    // whole is the reference message that several rows below cut or alter.
    const QByteArray whole = openMessage(two);
    QTest::newRow("two names") << whole << State::Complete << two << false;
    // An empty payload and a payload of one bare '\0' are both complete; the latter yields one
    // empty name.
    QTest::newRow("no names") << openMessage({}) << State::Complete << QStringList() << false;
    QTest::newRow("an empty name")
        << openMessage({QString()}) << State::Complete << QStringList{QString()} << false;
    // Bytes after a complete message, even another magic, are ignored.
    QTest::newRow("bytes after it") << whole + "TWAVOPN1junk" << State::Complete << two << false;
    // Missing bytes leave the reader waiting rather than refusing.
    QTest::newRow("cut short") << whole.chopped(1) << State::Incomplete << QStringList() << false;
    QTest::newRow("header only") << whole.left(12) << State::Incomplete << QStringList() << false;
    QTest::newRow("nothing") << QByteArray() << State::Incomplete << QStringList() << false;
    QTest::newRow("another protocol")
        << QByteArray("GET / HTTP/1.0\r\n\r\n") << State::Refused << QStringList() << false;
    // Only the last byte of the magic differs and the rest is valid, yet the message is refused.
    QTest::newRow("magic's first bytes, then another")
        << QByteArray("TWAVOPN2") + whole.mid(8) << State::Refused << QStringList() << false;
    // Dropping the final byte removes the last name's '\0', and lowering byte 11, the low byte of
    // the length, by one keeps the announced length equal to the bytes present, so the payload is
    // complete but its last name is not ended.
    QByteArray unended = whole;
    unended.chop(1);
    unended[11] = char(unended[11] - 1);
    QTest::newRow("last name not ended") << unended << State::Refused << QStringList() << false;
    // The header alone is enough to refuse with tooLarge set; the other refusals leave tooLarge
    // false.
    QTest::newRow("announces too much")
        << QByteArray("TWAVOPN1\x00\x10\x00\x01", 12) << State::Refused << QStringList() << true;
    QTest::newRow("too many names")
        << openMessage(namesOf(QStringLiteral("/a"), app::HandoverMessage::kMaxNames + 1))
        << State::Refused << QStringList() << true;
}

// The socket's reader as a client may feed it: whole, or a byte at a time.
void SingleInstanceWindowTest::handoverMessagesReadTheSameInAnyPieces() {
    using app::HandoverMessage;
    QFETCH(QByteArray, bytes);
    QFETCH(HandoverMessage::State, state);
    QFETCH(QStringList, names);
    QFETCH(bool, tooLarge);
    // One reader gets every byte in a single feed, the other one byte per feed; both must end with
    // the same state, names and tooLarge.
    HandoverMessage atOnce;
    HandoverMessage bytewise;
    atOnce.feed(bytes);
    for (const char byte : bytes) {
        bytewise.feed(QByteArrayView(&byte, 1));
    }
    for (const HandoverMessage* message : {&atOnce, &bytewise}) {
        QCOMPARE(message->state(), state);
        QCOMPARE(message->names(), names);
        QCOMPARE(message->tooLarge(), tooLarge);
        // reason() holds text exactly when the message was refused.
        QCOMPARE(message->reason().isEmpty(), state != HandoverMessage::State::Refused);
    }
    // A message sent by a start reads back as what it was made from.
    if (state == HandoverMessage::State::Complete) {
        // encode() of the names read gives a message that reads back Complete with the same names;
        // feed returns the state it reached.
        HandoverMessage again;
        QCOMPARE(again.feed(HandoverMessage::encode(names)), HandoverMessage::State::Complete);
        QCOMPARE(again.names(), names);
    }
}

QTEST_MAIN(SingleInstanceWindowTest)
#include "SingleInstanceWindowTest.moc"
