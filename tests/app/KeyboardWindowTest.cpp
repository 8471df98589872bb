/*
 * Drives the main window from the keyboard and checks what each key does. It covers the shortcuts
 * shown in the menus, the list after each command key, keys whose commands have nothing to act on,
 * Delete inside the rename box, and the Tab order through the panels. Each test starts a
 * WindowFlow whose fake dialogs and desktop record what was asked of them. Keys go through press,
 * which sends them to the focused widget the way a user types them, and startWithThreeRows gives
 * the shared starting state of three rows with b.wav selected.
 */
#include "app/OfficeComboBox.h"
#include "support/MediaFiles.h"
#include "support/WindowFlow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace talwyn;
using namespace talwyn::joblist;
using app::MainWindow;
using test::MediaFiles;

namespace {

using Flow = test::WindowFlow;

// A shown, active window holding a.wav, b.wav and c.wav, the middle row selected and the
// focus in the list.
MainWindow& startWithThreeRows(Flow& flow) {
    // A window's shortcuts act only while it is the active window. Failing to become active only
    // warns here; eachKeyDoesItsCommand checks the active window itself.
    MainWindow& window = flow.startWith();
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        qWarning("the window did not become active");
    }
    const QString tone = MediaFiles::get().tone;
    window.addFiles({flow.copy(tone, "a.wav"), flow.copy(tone, "b.wav"), flow.copy(tone, "c.wav")},
                    false);
    test::waitForAdding(window);
    // ClearAndSelect | Rows selects the whole of row 1, b.wav, and makes it current.
    window.ui().lvFiles->selectionModel()->setCurrentIndex(
        window.jobs().index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // With the focus in the list, plain Up, Down and Delete reach the list view.
    window.ui().lvFiles->setFocus();
    return window;
}

// The key as the user presses it, to whatever has the focus: a modifier is held down first, as
// the platform reports it, and let go last.
void press(MainWindow& window, QKeyCombination key) {
    // The target is looked up again for each event, since the key itself can move the focus, as F2
    // does into the rename box.
    const auto target = [&window] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : static_cast<QWidget*>(&window);
    };
    const Qt::KeyboardModifiers held = key.keyboardModifiers();
    // For Ctrl+Shift only the Control key is pressed and released as a key, and Shift travels as a
    // modifier flag. The release carries no modifiers, because none are held once the key is up.
    const Qt::Key modifierKey = held & Qt::ControlModifier ? Qt::Key_Control : Qt::Key_Shift;
    if (held != Qt::NoModifier) {
        QTest::keyPress(target(), modifierKey, held);
    }
    QTest::keyClick(target(), key.key(), held);
    if (held != Qt::NoModifier) {
        QTest::keyRelease(target(), modifierKey, Qt::NoModifier);
    }
}

}  // namespace

class KeyboardWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void menusShowTheKeys();
    void eachKeyDoesItsCommand_data();
    void eachKeyDoesItsCommand();
    void keysOfDisabledCommandsDoNothing();
    void deleteInTheRenameBoxEditsTheName();
    void tabWalksThePanelsInOrder();
};

// PortableText spells keys the same way on every platform; items are gathered in menu order, and
// only items with a shortcut.
void KeyboardWindowTest::menusShowTheKeys() {
    Flow flow;
    MainWindow& window = flow.startWith();
    QStringList shown;
    for (QAction* menu : window.ui().menuBar->actions()) {
        for (QAction* item : menu->menu()->actions()) {
            if (!item->shortcut().isEmpty()) {
                shown << item->text() + '=' + item->shortcut().toString(QKeySequence::PortableText);
            }
        }
    }
    QCOMPARE(shown, QStringList({"添加一个文件=Ctrl+O", "添加多个文件=Ctrl+Shift+O",
                                 "上移文件=Ctrl+Up", "下移文件=Ctrl+Down", "删除选择=Del",
                                 "重新命名=F2", "开始转换=Ctrl+Return", "帮助系统=F1"}));
}

void KeyboardWindowTest::eachKeyDoesItsCommand_data() {
    QTest::addColumn<int>("combined");      // QKeyCombination::toCombined()
    QTest::addColumn<QStringList>("rows");  // the list afterwards
    QTest::addColumn<int>("selected");      // the selected row afterwards
    const QStringList abc{"a.wav", "b.wav", "c.wav"};
    // Delete removes b.wav and leaves row 0 selected. Ctrl+O appends d.wav and selects it at row
    // 3. Ctrl+Shift+O appends the two answers, expected as f.wav then e.wav, and selects row 4.
    QTest::newRow("Delete removes")
        << QKeyCombination(Qt::Key_Delete).toCombined() << QStringList{"a.wav", "c.wav"} << 0;
    QTest::newRow("Ctrl+O adds one file") << QKeyCombination(Qt::CTRL | Qt::Key_O).toCombined()
                                          << QStringList{"a.wav", "b.wav", "c.wav", "d.wav"} << 3;
    QTest::newRow("Ctrl+Shift+O adds several")
        << QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_O).toCombined()
        << QStringList{"a.wav", "b.wav", "c.wav", "f.wav", "e.wav"} << 4;
    // Keys that do not reorder the list leave b.wav at row 1; plain Up and Down only move the
    // selection.
    QTest::newRow("F2 renames") << QKeyCombination(Qt::Key_F2).toCombined() << abc << 1;
    QTest::newRow("Ctrl+Up moves up") << QKeyCombination(Qt::CTRL | Qt::Key_Up).toCombined()
                                      << QStringList{"b.wav", "a.wav", "c.wav"} << 0;
    QTest::newRow("Ctrl+Down moves down") << QKeyCombination(Qt::CTRL | Qt::Key_Down).toCombined()
                                          << QStringList{"a.wav", "c.wav", "b.wav"} << 2;
    QTest::newRow("Ctrl+Return starts")
        << QKeyCombination(Qt::CTRL | Qt::Key_Return).toCombined() << abc << 1;
    QTest::newRow("Ctrl+Enter starts")
        << QKeyCombination(Qt::CTRL | Qt::Key_Enter).toCombined() << abc << 1;
    QTest::newRow("Up still selects") << QKeyCombination(Qt::Key_Up).toCombined() << abc << 0;
    QTest::newRow("Down still selects") << QKeyCombination(Qt::Key_Down).toCombined() << abc << 2;
    QTest::newRow("F1 still helps") << QKeyCombination(Qt::Key_F1).toCombined() << abc << 1;
}

void KeyboardWindowTest::eachKeyDoesItsCommand() {
    QFETCH(int, combined);
    const QKeyCombination key = QKeyCombination::fromCombined(combined);
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    Flow flow;
    MainWindow& window = startWithThreeRows(flow);
    QVERIFY(QApplication::activeWindow() == &window);
    const QString tone = MediaFiles::get().tone;
    // The answers are set before the key, so the add commands finish without waiting on a user:
    // d.wav answers the one-file dialog, and e.wav and f.wav answer the several-files one.
    flow.dialogs.fileAnswer = flow.copy(tone, "d.wav");
    flow.dialogs.filesAnswer = QStringList{flow.copy(tone, "e.wav"), flow.copy(tone, "f.wav")};

    press(window, key);
    // Every row waits for adding to finish, whether or not its key adds anything.
    test::waitForAdding(window);

    QCOMPARE(test::inputNames(window), rows);
    QCOMPARE(window.selectedRows(), QList<int>{selected});
    // F2 opens the rename box on the name without its extension, "b" for b.wav.
    const bool renames = key == QKeyCombination(Qt::Key_F2);
    QCOMPARE(window.ui().edt->isVisible(), renames);
    if (renames) {
        QCOMPARE(window.ui().edt->text(), QStringLiteral("b"));
    }
    // A started batch converts every row; nothing else fills the progress column.
    const bool starts = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    // Waiting for the batch end on every row means a key that starts a batch has converted all
    // three rows before the column is read.
    QVERIFY(test::waitForBatchEnd(window));
    QCOMPARE(test::column(window, Progress).join(' ').trimmed(),
             starts ? QStringLiteral("100% 100% 100%") : QString());
    const bool helps = key == QKeyCombination(Qt::Key_F1);
    // Only F1 opens something on the desktop, and only once.
    QCOMPARE(flow.desktop.opened.size(), helps ? 1 : 0);
    // No key may end in an information box.
    QVERIFY(flow.dialogs.informations.isEmpty());
}

// With an empty list, none of the command keys has anything to act on.
void KeyboardWindowTest::keysOfDisabledCommandsDoNothing() {
    Flow flow;
    MainWindow& window = flow.startWith();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.ui().lvFiles->setFocus();
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_Delete), QKeyCombination(Qt::Key_F2),
          QKeyCombination(Qt::CTRL | Qt::Key_Return), QKeyCombination(Qt::CTRL | Qt::Key_Up)}) {
        press(window, key);
    }
    QCOMPARE(window.jobs().rowCount(), 0);
    QVERIFY(!window.batchRunning());
    QVERIFY(!window.ui().edt->isVisible());
    // The menu commands' boxes ("select a row first") are for clicks, not for stray keys.
    QVERIFY(flow.dialogs.informations.isEmpty());
}

void KeyboardWindowTest::deleteInTheRenameBoxEditsTheName() {
    Flow flow;
    MainWindow& window = startWithThreeRows(flow);
    press(window, Qt::Key_F2);
    QLineEdit* edit = window.ui().edt;
    QVERIFY(edit->hasFocus());
    // With the cursor at 0, Delete removes the character after it.
    edit->setCursorPosition(0);
    press(window, Qt::Key_Delete);
    // Three rows remain: Delete went to the line edit, not to the remove command.
    QCOMPARE(window.jobs().rowCount(), 3);
    QCOMPARE(edit->text(), QString());  // "b" was all there was
    edit->setText(QStringLiteral("bee"));
    // Return commits the new name, and the old output's extension is kept, which gives "bee.wav".
    press(window, Qt::Key_Return);
    QCOMPARE(window.jobs().text(1, OutputFile), QStringLiteral("bee.wav"));
}

void KeyboardWindowTest::tabWalksThePanelsInOrder() {
    Flow flow;
    MainWindow& window = startWithThreeRows(flow);
    const app::MainWindowUi& ui = window.ui();
    // The list is first and last, so the walk ends by wrapping back to where it began; disabled
    // preset boxes take no focus and are left out.
    QList<QWidget*> expected{ui.lvFiles,     ui.moveDownButton, ui.moveUpButton, ui.renameButton,
                             ui.categoryBox, ui.profileBox,     ui.browseButton, ui.openButton,
                             ui.loudnessBox, ui.albumGainBox};
    for (QWidget* box : ui.presetBoxes) {
        if (box->isEnabled()) {
            expected << box;
        }
    }
    expected << ui.slider << ui.playButton << ui.pausePreviewButton << ui.stopPreviewButton
             << ui.muteButton << ui.snapshotButton << ui.snapshotSettingsButton << ui.lvFiles;

    QStringList walked{QApplication::focusWidget()->objectName()};
    // expected.size() - 1 Tabs are pressed, since the first entry is where the focus already is.
    for (int i = 1; i < expected.size(); ++i) {
        press(window, Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QStringList wanted;
    for (QWidget* widget : expected) {
        wanted << widget->objectName();
    }
    QCOMPARE(walked, wanted);

    // Back again with Shift+Tab.
    press(window, Qt::SHIFT | Qt::Key_Tab);
    // Shift+Tab from the list goes back to the last widget before the wrap.
    QCOMPARE(QApplication::focusWidget(), ui.snapshotSettingsButton);
}

QTEST_MAIN(KeyboardWindowTest)
#include "KeyboardWindowTest.moc"
