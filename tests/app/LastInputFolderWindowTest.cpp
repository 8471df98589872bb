/*
 * Checks that the commands to add one file, several files or a folder remember the folder last
 * chosen, in option.ini under Paths/LastInputFolder, and open the next dialog there. run sets the
 * fake dialog's answer or cancels it, then waits for adding. The fake dialogs record each start
 * folder in startFolders, which the tests compare. The ini must also keep other programs' keys,
 * comments and CRLF line endings byte for byte.
 */
#include "settings/IniFile.h"
#include "support/WindowFlow.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace talwyn;
using app::MainWindow;

namespace {

using Flow = test::WindowFlow;

// option.ini with keys of other programs' making around the program's own.
QByteArray iniWithForeignKeys(const Flow& flow) {
    // CRLF endings, a comment line, a foreign key in the same Paths section, and spaces around "="
    // and at the line's end, all checked later to survive a write.
    return "; kept as written\r\n[OutPath]\r\nOutPath=" + flow.out.path().toUtf8() +
           "\r\n[Paths]\r\nRecent=其他程序的值\r\n[Elsewhere]\r\nKey = spaced  \r\n";
}

enum Command { OneFile, SeveralFiles, Folder };

// Runs the command with the dialog answering `answer` (a file, or for the folder command a
// folder); an empty answer cancels.
void run(Flow& flow, MainWindow& window, Command command, const QString& answer) {
    // All three answers are cleared first so an answer from an earlier run cannot carry into this
    // one; with no answer the fake dialog cancels.
    flow.dialogs.fileAnswer.reset();
    flow.dialogs.filesAnswer.clear();
    flow.dialogs.folderAnswer.reset();
    if (!answer.isEmpty()) {
        flow.dialogs.fileAnswer = answer;
        flow.dialogs.filesAnswer = QStringList{answer};
        flow.dialogs.folderAnswer = answer;
    }
    switch (command) {
        case OneFile:
            window.btnAddClick();
            test::waitForAdding(window);
            break;
        case SeveralFiles:
            window.AddSeveralFiles();
            test::waitForAdding(window);
            break;
        case Folder:
            window.AddDirectory();
            test::waitForAdding(window);
            break;
    }
}

}  // namespace

class LastInputFolderWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void theNextDialogStartsWhereTheLastEnded_data();
    void theNextDialogStartsWhereTheLastEnded();
    void aCancelledDialogRemembersNothing();
    void theFolderOutlivesTheRun();
    void aFolderRemovedSinceStartsInWhatIsLeft();
};

void LastInputFolderWindowTest::theNextDialogStartsWhereTheLastEnded_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("one file, then several") << int(OneFile) << int(SeveralFiles);
    QTest::newRow("several files, then a folder") << int(SeveralFiles) << int(Folder);
    QTest::newRow("a folder, then one file") << int(Folder) << int(OneFile);
}

void LastInputFolderWindowTest::theNextDialogStartsWhereTheLastEnded() {
    QFETCH(int, first);
    QFETCH(int, second);
    Flow flow;
    flow.writeIni(iniWithForeignKeys(flow));
    MainWindow& window = flow.start();
    // Not media: the probe refuses them, but the folder was the user's choice all the same.
    const QString folder = flow.in.filePath(QStringLiteral("专辑 一"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/说明.txt");
    // Only the file must exist; nothing is written into it.
    QFile(file).open(QIODevice::WriteOnly);

    // The first command picks the folder, or a file inside it; the second is cancelled and only
    // records where it started.
    run(flow, window, Command(first), Command(first) == Folder ? folder : file);
    run(flow, window, Command(second), {});

    // The first dialog starts with no folder, and the second starts in the folder the first one
    // ended in.
    QCOMPARE(flow.dialogs.startFolders, QStringList({QString(), folder}));
    const QByteArray ini = flow.iniText();
    QVERIFY2(ini.startsWith("; kept as written\r\n[OutPath]\r\nOutPath=" +
                            flow.out.path().toUtf8() + "\r\n[Paths]\r\n"),
             ini);
    QVERIFY2(ini.contains("\r\n[Paths]\r\nRecent=其他程序的值\r\n"), ini);
    QVERIFY2(ini.contains("\r\n[Elsewhere]\r\nKey = spaced  \r\n"), ini);
    // Read back through IniFile, the stored value is the folder itself, not the file chosen in it.
    QCOMPARE(settings::IniFile(flow.iniPath)
                 .read(QStringLiteral("Paths"), QStringLiteral("LastInputFolder"), {}),
             folder);
}

void LastInputFolderWindowTest::aCancelledDialogRemembersNothing() {
    Flow flow;
    MainWindow& window = flow.startWith();
    for (const Command command : {OneFile, SeveralFiles, Folder}) {
        run(flow, window, command, {});
    }
    // Each of the three cancelled dialogs started with no folder, and none of them wrote the key.
    QCOMPARE(flow.dialogs.startFolders, QStringList({QString(), QString(), QString()}));
    QVERIFY(!flow.iniText().contains("LastInputFolder"));
}

void LastInputFolderWindowTest::theFolderOutlivesTheRun() {
    Flow flow;
    flow.startWith();
    run(flow, *flow.window, Folder, flow.in.path());
    // Destroying the window ends the run, so the next start must read the folder back from
    // option.ini.
    flow.window.reset();

    MainWindow& again = flow.start();
    run(flow, again, OneFile, {});
    QCOMPARE(flow.dialogs.startFolders.constLast(), flow.in.path());
}

void LastInputFolderWindowTest::aFolderRemovedSinceStartsInWhatIsLeft() {
    Flow flow;
    // a/b/c is never created, and neither are a or a/b, so the nearest folder that exists is the
    // input folder itself.
    const QString gone = flow.in.filePath(QStringLiteral("a/b/c"));
    flow.writeIni("[OutPath]\nOutPath=" + flow.out.path().toUtf8() +
                  "\n[Paths]\nLastInputFolder=" + gone.toUtf8() + "\n");
    MainWindow& window = flow.start();
    run(flow, window, SeveralFiles, {});
    QCOMPARE(flow.dialogs.startFolders, QStringList({flow.in.path()}));

    // A value that names no absolute folder is not used.
    flow.writeIni("[Paths]\nLastInputFolder=relative/folder\n");
    run(flow, window, Folder, {});
    QCOMPARE(flow.dialogs.startFolders.constLast(), QString());
}

QTEST_MAIN(LastInputFolderWindowTest)
#include "LastInputFolderWindowTest.moc"
