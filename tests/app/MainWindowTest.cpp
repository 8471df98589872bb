/*
 * Checks the converter's main window as a user meets it: its start-up size, menus, tool bar and
 * layout, the job list's columns, glyphs that follow the enabled state, commands run by name, F1
 * help, the notices shown when the desktop cannot open something, the about box, the log window
 * and the names given to picture-only buttons. Each test builds its own WindowFixture and starts
 * the window from it. The fixture's desktop and dialogs record every URL the window asked to open
 * and every box it showed, so tests assert on those lists rather than on real side effects. The
 * helpers below flatten widgets into strings or counts, so that a single comparison covers a whole
 * menu or tool bar.
 */
#include "app/AboutWindow.h"
#include "app/CommandTable.h"
#include "app/Glyphs.h"
#include "app/LogWindow.h"
#include "app/ProductInfo.h"
#include "app/WebSite.h"
#include "media/input/ProbeCache.h"
#include "preview/PreviewScreen.h"
#include "support/WindowFixture.h"
#include "support/WindowFlow.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace talwyn;
using talwyn::app::Glyph;

namespace {

// Menus as "text+" (enabled) or "text-" (disabled), separators as "—", joined by "|".
QStringList menuTexts(QMenuBar* bar) {
    QStringList menus;
    for (QAction* menuAction : bar->actions()) {
        // The menu's title comes first with a colon. For example, a menu A holding an enabled B, a
        // separator and a disabled C gives "A:|B+|—|C-".
        QStringList items{menuAction->text() + ':'};
        for (QAction* item : menuAction->menu()->actions()) {
            items << (item->isSeparator() ? QStringLiteral("—")
                                          : item->text() + (item->isEnabled() ? '+' : '-'));
        }
        menus << items.join('|');
    }
    return menus;
}

// The tool bar's visible buttons, as "caption+" or "caption-".
QStringList toolTexts(QToolBar* bar) {
    QStringList buttons;
    for (QAction* action : bar->actions()) {
        // Separators and actions without a QToolButton give a null cast and are skipped. Hidden
        // actions are skipped as well, so a button kept out of sight does not appear in the list.
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        if (!button || !action->isVisible()) {
            continue;
        }
        buttons << button->text() + (button->isEnabled() ? '+' : '-');
    }
    return buttons;
}

// Pixels of strong colour in what the button paints: a grey glyph has none.
int colouredPixels(QWidget* button) {
    // grab() renders the widget as it paints now, so a disabled button yields its disabled icon
    // and the count reflects the current state.
    const QImage image = button->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Only nearly opaque pixels count, with saturation above 110 and value above 90 out of
            // 255. Grey has saturation near zero and never counts, and soft edges with low alpha
            // are ignored.
            if (colour.alpha() > 200 && colour.hsvSaturation() > 110 && colour.value() > 90) {
                ++count;
            }
        }
    }
    return count;
}

QRect windowGeometry(QWidget* widget, QWidget* window) {
    // mapTo walks through every parent up to the window, so nested panels still give rectangles
    // comparable with fixed window coordinates.
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void startUpState();
    void regionsSitWhereTheyBelong();
    void jobListColumns();
    void glyphsFollowTheEnabledState();
    void emptyListPictureFollowsTheRows();
    void pauseAndResumeShareOnePlace();
    void commandTableRunsByName();
    void f1OpensHelpBesideTheExecutable();
    void webSiteAboutAndExit();
    void whatNothingCanOpenIsSaid_data();
    void whatNothingCanOpenIsSaid();
    void theLogWindowShowsWhyAFileWasRefused();
    void iconButtonsHaveNames();
};

void MainWindowTest::startUpState() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    const app::MainWindowUi& ui = window.ui();

    QCOMPARE(window.windowTitle(), QStringLiteral("TalwynWAV格式转换器"));
    QCOMPARE(window.size(), QSize(803, 541));
    // It opens at its natural size, which is also its least; the user may enlarge it.
    QCOMPARE(window.minimumSize(), QSize(803, 541));
    QVERIFY(window.maximumSize().width() > 803 && window.maximumSize().height() > 541);
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window.windowFlags() & Qt::WindowMaximizeButtonHint);

    // One string per menu compares order, separators and enabled states together. With an empty
    // list, adding, moving, exiting, settings and help are enabled, while editing rows and every
    // batch action start disabled.
    QCOMPARE(
        menuTexts(ui.menuBar),
        QStringList({
            QStringLiteral("文件:|添加一个文件+|添加多个文件+|添加整个目录+|—|退出+"),
            QStringLiteral(
                "编辑:|上移文件+|下移文件+|—|删除选择-|清空文件-|—|重新命名-|—|应用到全部任务-"),
            QStringLiteral("动作:|开始转换-|停止转换-|—|暂停转换-|继续继续-"),
            QStringLiteral("功能:|转换设置+|软件皮肤+"),
            QStringLiteral("帮助:|帮助系统+|查看日志+|—|官方网站+|关于软件+"),
        }));
    QCOMPARE(ui.helpItem->shortcut(), QKeySequence(Qt::Key_F1));

    // Only add, options and skin are enabled on the tool bar before any row exists.
    QCOMPARE(toolTexts(ui.toolBar),
             QStringList({QStringLiteral("添加+"), QStringLiteral("删除-"), QStringLiteral("清空-"),
                          QStringLiteral("开始-"), QStringLiteral("停止-"), QStringLiteral("暂停-"),
                          QStringLiteral("选项+"), QStringLiteral("皮肤+")}));
    QVERIFY(!ui.resumeButton->isEnabled());
    QVERIFY(!ui.renameButton->isEnabled());
    // The move buttons are enabled even with no rows.
    QVERIFY(ui.moveUpButton->isEnabled() && ui.moveDownButton->isEnabled());
    QStringList dropDown;
    for (QAction* item : ui.addButton->menu()->actions()) {
        dropDown << item->text();
    }
    QCOMPARE(dropDown, QStringList({QStringLiteral("添加一个文件"), QStringLiteral("添加多个文件"),
                                    QStringLiteral("添加整个目录")}));

    QVERIFY(ui.emptyPicture->isVisibleTo(&window));
    QCOMPARE(window.jobSlots().freeCount(), 501);
    QCOMPARE(window.sliderState(), QStringLiteral("UP"));
    QVERIFY(!ui.mmoLog->isVisibleTo(&window));
    QCOMPARE(ui.folderEdit->objectName(), QStringLiteral("Video_OutPut_Folder_Edit"));
    QVERIFY(ui.folderEdit->isReadOnly());
}

void MainWindowTest::regionsSitWhereTheyBelong() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    const app::MainWindowUi& ui = window.ui();
    const struct {
        QWidget* widget;
        QRect expected;
    } regions[] = {
        {ui.menuBar, QRect(0, 0, 803, 22)},         {ui.toolBar, QRect(0, 22, 803, 59)},
        {ui.jobPanel, QRect(8, 87, 558, 260)},      {ui.lvFiles, QRect(15, 97, 521, 202)},
        {ui.emptyPicture, QRect(8, 88, 558, 259)},  {ui.outputPanel, QRect(8, 356, 558, 166)},
        {ui.presetPanel, QRect(572, 87, 219, 206)}, {ui.previewPanel, QRect(572, 296, 219, 226)},
        {ui.screen, QRect(581, 323, 200, 124)},
    };
    for (const auto& region : regions) {
        QCOMPARE(windowGeometry(region.widget, &window), region.expected);
    }
    // A slider 200 pixels wide with a maximum of 200 gives one step per pixel.
    QCOMPARE(ui.slider->width(), 200);
    QCOMPARE(ui.slider->maximum(), 200);
    QStringList hints;
    for (QToolButton* button :
         {ui.moveDownButton, ui.moveUpButton, ui.renameButton, ui.playButton, ui.pausePreviewButton,
          ui.stopPreviewButton, ui.muteButton, ui.snapshotButton, ui.snapshotSettingsButton}) {
        hints << button->toolTip();
    }
    QCOMPARE(hints.join(' '), QStringLiteral("下移 上移 重命名 播放 暂停 停止 静音 快照 设置"));
    // The mute twin waits hidden in the same place.
    QCOMPARE(ui.unmuteButton->geometry(), ui.muteButton->geometry());
    QVERIFY(!ui.unmuteButton->isVisibleTo(&window));
}

void MainWindowTest::jobListColumns() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    QTableView* list = window.ui().lvFiles;
    QCOMPARE(list->model()->columnCount(), 25);
    // Widths of the first eight columns. Column 5 has width 0 and so is expected hidden, and every
    // column from 8 to 24 falls past the list and is hidden too.
    const QList<int> shownWidths = {80, 70, 70, 80, 70, 0, 80, 80};
    for (int column = 0; column < 25; ++column) {
        const int width = column < shownWidths.size() ? shownWidths[column] : 0;
        // A column is hidden exactly when its expected width is zero. Widths are checked only for
        // the shown columns.
        QCOMPARE(list->isColumnHidden(column), width == 0);
        if (width > 0) {
            QCOMPARE(list->columnWidth(column), width);
        }
    }
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(list->showGrid());
    QCOMPARE(list->font().pixelSize(), 14);
    QCOMPARE(list->font().family(), QStringLiteral("Arial"));
}

void MainWindowTest::glyphsFollowTheEnabledState() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    const app::MainWindowUi& ui = window.ui();
    const struct {
        QToolButton* button;
        Glyph glyph;
        int size;
    } buttons[] = {
        {ui.removeButton, Glyph::Remove, 32}, {ui.clearButton, Glyph::Clear, 32},
        {ui.startButton, Glyph::Start, 32},   {ui.stopButton, Glyph::Stop, 32},
        {ui.pauseButton, Glyph::Pause, 32},   {ui.resumeButton, Glyph::Resume, 32},
        {ui.renameButton, Glyph::Rename, 18},
    };
    // Each icon must carry exactly the coloured glyph for Normal and the grey one for Disabled at
    // its size: 18 pixels for rename and 32 for the rest.
    for (const auto& b : buttons) {
        const QIcon icon = b.button->icon();
        QCOMPARE(icon.pixmap(b.size, QIcon::Normal).toImage(),
                 app::Glyphs::coloured(b.glyph, b.size).toImage());
        QCOMPARE(icon.pixmap(b.size, QIcon::Disabled).toImage(),
                 app::Glyphs::grey(b.glyph, b.size).toImage());
        QCOMPARE(colouredPixels(b.button), 0);  // disabled at start: painted grey
    }

    // The buttons are not recomputed by the row alone; applyBatchState is called so that remove,
    // clear, start and rename pick up the new row.
    window.jobs().appendRow({});  // a row in the list
    window.applyBatchState();
    for (QToolButton* button : {ui.removeButton, ui.clearButton, ui.startButton, ui.renameButton}) {
        // More than five strong pixels counts as painted in colour, which leaves room for small
        // differences in rendering.
        QVERIFY2(
            colouredPixels(button) > 5,
            qPrintable(
                QStringLiteral("%1: %2").arg(button->objectName()).arg(colouredPixels(button))));
    }
    for (QAction* item : {ui.removeItem, ui.clearItem, ui.startItem, ui.renameItem}) {
        QVERIFY(item->isEnabled());
    }
    // Rows alone do not enable stop, since no batch has been started.
    QVERIFY(!ui.stopButton->isEnabled());
    window.jobs().clear();
    // Clearing and recomputing returns start to grey and its menu item to disabled.
    window.applyBatchState();
    QCOMPARE(colouredPixels(ui.startButton), 0);
    QVERIFY(!ui.startItem->isEnabled());
}

void MainWindowTest::emptyListPictureFollowsTheRows() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    QLabel* picture = window.ui().emptyPicture;
    QVERIFY(!picture->pixmap().isNull());

    // Unlike the buttons, the picture's visibility follows the model's own changes, with no call
    // to applyBatchState.
    window.jobs().appendRow({});
    QVERIFY(!picture->isVisibleTo(&window));
    window.jobs().appendRow({});
    // Going from two rows to one keeps the picture hidden. Only removing the last row, or clearing
    // the model, shows it again.
    window.jobs().removeJob(0);
    QVERIFY(!picture->isVisibleTo(&window));
    window.jobs().removeJob(0);
    QVERIFY(picture->isVisibleTo(&window));
    window.jobs().appendRow({});
    window.jobs().clear();
    QVERIFY(picture->isVisibleTo(&window));
}

void MainWindowTest::pauseAndResumeShareOnePlace() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    window.show();
    const app::MainWindowUi& ui = window.ui();
    // Showing a window needs event processing before its children report visible, so the check is
    // retried.
    QTRY_VERIFY(ui.pauseButton->isVisible());
    const QPoint place = ui.pauseButton->pos();
    QVERIFY(!ui.resumeButton->isVisible());

    // Pause and resume without a batch change nothing (the batch's own test switches them).
    window.btnPauseClick();
    QVERIFY(ui.pauseButton->isVisible());
    QVERIFY(!ui.resumeButton->isVisible());
    // The pause button neither moves nor gives way to resume when there is no batch.
    QCOMPARE(ui.pauseButton->pos(), place);
}

void MainWindowTest::commandTableRunsByName() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    QSet<QString> names;
    for (const app::Command& command : app::kMainCommands) {
        // Collecting names in a set makes the count below a count of distinct names.
        names.insert(QString::fromLatin1(command.name));
        // A command's name must be a slot taking no arguments, so its signature for indexOfSlot is
        // the name followed by "()".
        const QByteArray signature = QByteArray(command.name) + "()";
        QVERIFY2(window.metaObject()->indexOfSlot(signature.constData()) >= 0, command.name);
        QVERIFY(!QString::fromUtf8(command.caption).isEmpty());
    }
    QCOMPARE(names.size(), 27);

    window.ui().lvFiles->clearFocus();
    QVERIFY(window.runCommand("OpenOutputFolder"));
    QCOMPARE(fixture.desktop.opened.size(), 1);
    // The command opens the output folder from the window's fields as a local file URL, which is
    // recorded by the fixture's desktop.
    QCOMPARE(fixture.desktop.opened[0], QUrl::fromLocalFile(window.fields().FileOutPutPath));
    QVERIFY(window.runCommand("InitValues"));
    // runCommand refuses both unknown names and slots that exist but are not in the table.
    QVERIFY(!window.runCommand("NoSuchCommand"));
    QVERIFY(!window.runCommand("ShowHelp"));  // a slot, but not a command of the table
}

void MainWindowTest::f1OpensHelpBesideTheExecutable() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // Moving the working directory to a temporary one proves that help is found beside the
    // executable and not relative to the current directory. The directory is restored before any
    // assertion can fail.
    QDir::setCurrent(elsewhere.path());

    window.ui().lvFiles->setFocus();
    QTest::keyClick(window.ui().lvFiles, Qt::Key_F1);
    // F1 pressed in two different widgets opens the same help file each time, giving two identical
    // URLs.
    QTest::keyClick(window.ui().browseButton, Qt::Key_F1);
    QDir::setCurrent(before);

    const QUrl help = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/help.html");
    QCOMPARE(fixture.desktop.opened, QList<QUrl>({help, help}));
}

void MainWindowTest::whatNothingCanOpenIsSaid_data() {
    // The action column selects the trigger in the switch of the test: 0 is the open button, 1
    // help, 2 the web site, 3 the snapshot folder, and 4 the about box's mail link.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("outputFolderExists");
    QTest::addColumn<QString>("why");
    const QString noProgram = QStringLiteral("没有可以打开它的程序");
    QTest::newRow("打开") << 0 << QStringLiteral("输出目录") << true << noProgram;
    // Here the output folder is removed after start, so the notice must give that reason instead.
    QTest::newRow("打开, the folder gone")
        << 0 << QStringLiteral("输出目录") << false << QStringLiteral("它不存在");
    QTest::newRow("帮助") << 1 << QStringLiteral("帮助文件") << true << noProgram;
    QTest::newRow("官方网站") << 2 << QStringLiteral("官方网站") << true << QString();
    QTest::newRow("打开快照目录") << 3 << QStringLiteral("快照目录") << true << noProgram;
    QTest::newRow("support address") << 4 << QStringLiteral("邮件地址") << true << noProgram;
}

// A desktop without a file manager or browser: a box says what could not be opened, and where it
// is, so the user can go there another way. A desktop that opens it shows no box.
void MainWindowTest::whatNothingCanOpenIsSaid() {
    QFETCH(int, action);
    QFETCH(QString, what);
    QFETCH(bool, outputFolderExists);
    QFETCH(QString, why);
    // Every row runs twice, once with a desktop that opens and once with one that fails. A fresh
    // fixture per pass keeps the recorded lists empty at its start.
    for (const bool opens : {true, false}) {
        test::WindowFixture fixture;
        QTemporaryDir out;
        const QString outPath = out.filePath(QStringLiteral("out"));
        QDir().mkpath(outPath);
        // The ini is written before start so that the window reads this output path.
        fixture.writeIni("[OutPath]\nOutPath=" + outPath.toUtf8() + "\n");
        app::MainWindow& window = fixture.start();
        if (!outputFolderExists) {
            QDir(outPath).removeRecursively();  // while the window was open
        }
        const app::MainWindowUi& ui = window.ui();
        fixture.desktop.opens = opens;
        switch (action) {
            case 0:
                ui.openButton->click();
                break;
            case 1:
                ui.helpItem->trigger();
                break;
            case 2:
                ui.webSiteItem->trigger();
                break;
            case 3:
                ui.openSnapshotFolderItem->trigger();
                break;
            default:
                // Action 4 has no menu item; it goes through the mail link in the about window.
                for (QLabel* label : window.about().findChildren<QLabel*>()) {
                    if (label->text().contains(QStringLiteral("mailto:"))) {
                        emit label->linkActivated(QStringLiteral("mailto:") + app::kSupportMail);
                    }
                }
        }
        // Exactly one open attempt is made whether or not it succeeds; a failure must not trigger
        // retries.
        QCOMPARE(fixture.desktop.opened.size(), 1);
        const QUrl url = fixture.desktop.opened[0];
        if (action == 0) {
            QCOMPARE(url, QUrl::fromLocalFile(outPath));
        }
        if (opens) {
            QVERIFY(fixture.dialogs.warningNotices.isEmpty());
            continue;
        }
        QCOMPARE(fixture.dialogs.warningNotices.size(), 1);
        const QString box = fixture.dialogs.warningNotices[0];
        // A local URL is shown as its file path, and any other URL as its text. The box must
        // contain whichever applies.
        const QString place = url.isLocalFile() ? url.toLocalFile() : url.toString();
        QVERIFY2(box.contains(QStringLiteral("无法打开") + what) && box.contains(place) &&
                     box.contains(why),
                 qPrintable(box));
        // A failure raises only the warning-notice kind of box, and no other warning or notice.
        QVERIFY(fixture.dialogs.warnings.isEmpty() && fixture.dialogs.notices.isEmpty());
    }
}

void MainWindowTest::webSiteAboutAndExit() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    const app::MainWindowUi& ui = window.ui();

    ui.webSiteItem->trigger();
    emit ui.siteLink->linkActivated(app::WebSite::url().toString());
    // The menu item and the link in the panel both open the same site URL.
    QCOMPARE(fixture.desktop.opened, QList<QUrl>({app::WebSite::url(), app::WebSite::url()}));
    // Built without an address, it leads to the about section of the help beside the program.
    const QUrl site = fixture.desktop.opened[0];
    QVERIFY(site.isLocalFile());
    QCOMPARE(site.fragment(), QStringLiteral("about"));
    QFile help(site.toLocalFile());
    QVERIFY2(help.open(QIODevice::ReadOnly), qPrintable(site.toString()));
    QVERIFY(help.readAll().contains("id=\"about\""));
    QVERIFY(ui.siteLink->text().contains(app::WebSite::text()));

    ui.aboutItem->trigger();
    // The about box is shown modally and recorded by its object name.
    QCOMPARE(fixture.dialogs.modalShown, QStringList({QStringLiteral("Form2")}));
    app::AboutWindow& about = window.about();
    QCOMPARE(about.windowTitle(), QStringLiteral("关于软件"));
    QCOMPARE(about.size(), QSize(332, 259));
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        texts << label->text();
    }
    const QString all = texts.join('\n');
    QVERIFY(all.contains(QStringLiteral("TalwynWAV格式转换器")));
    QVERIFY(all.contains(QStringLiteral("Ver:1.0.0.0")));
    QVERIFY(all.contains(QStringLiteral("官方网站：")));
    QVERIFY(all.contains(QStringLiteral("支持E-Mail：")));
    // The earlier opens are cleared so that only the mail link's URL is compared.
    fixture.desktop.opened.clear();
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("mailto:"))) {
            emit label->linkActivated(QStringLiteral("mailto:") + app::kSupportMail);
        }
    }
    QCOMPARE(fixture.desktop.opened,
             QList<QUrl>({QUrl(QStringLiteral("mailto:") + app::kSupportMail)}));
    auto* ok = about.findChild<QPushButton*>();
    QCOMPARE(ok->text(), QStringLiteral("确定"));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.exitItem->trigger();
    // Exit hides the window that was shown and exposed.
    QVERIFY(!window.isVisible());
}

void MainWindowTest::theLogWindowShowsWhyAFileWasRefused() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    const app::MainWindowUi& ui = window.ui();
    QTemporaryDir folder;
    // A file of no media, and the reason the engine gives for it.
    const auto refused = [&](const QString& name) {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("no sound in here\n");
        file.close();
        std::string reason;
        media::ProbeCache::shared().load(QFile::encodeName(path).toStdString(), {}, reason);
        return std::pair{path,
                         QStringLiteral("***File load error: ") + QString::fromStdString(reason)};
    };
    const auto [before, beforeReason] = refused(QStringLiteral("before.mp3"));
    // A reason of more than 20 characters confirms the engine gave a real message, so the log
    // check below means something.
    QVERIFY(beforeReason.size() > 20);
    window.addFiles({before}, false);
    QVERIFY(test::waitForAdding(window));
    // A refused file adds no row.
    QCOMPARE(window.jobs().rowCount(), 0);

    auto* logWindow = window.findChild<app::LogWindow*>(QStringLiteral("LogWindow"));
    QVERIFY(logWindow);
    // The log window exists, hidden, before it is first opened. Text logged earlier must still
    // appear once it is shown.
    QVERIFY(!logWindow->isVisible());
    ui.logItem->trigger();
    QVERIFY(logWindow->isVisible());
    QVERIFY(logWindow->isWindow());
    auto* shown = logWindow->findChild<QPlainTextEdit*>();
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    // What was written before it opened.
    const QString first = shown->toPlainText();
    QVERIFY2(first.split(QLatin1Char('\n')).contains(beforeReason), qPrintable(first));

    // And what comes while it is open.
    const auto [later, laterReason] = refused(QStringLiteral("later.wav"));
    window.addFiles({later}, false);
    QVERIFY(test::waitForAdding(window));
    const QString now = shown->toPlainText();
    // Text logged while the window is open is appended: the earlier text stays as the prefix, and
    // the new reason is searched only in what follows it.
    QVERIFY(now.startsWith(first));
    QVERIFY2(now.mid(first.size()).split(QLatin1Char('\n')).contains(laterReason), qPrintable(now));
}

// A button that shows only a picture is named for a screen reader by what it does.
void MainWindowTest::iconButtonsHaveNames() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    const app::MainWindowUi& ui = window.ui();
    const struct {
        QToolButton* button;
        const char* name;
    } buttons[] = {
        {ui.moveDownButton, "下移"},     {ui.moveUpButton, "上移"},
        {ui.renameButton, "重命名"},     {ui.playButton, "播放"},
        {ui.pausePreviewButton, "暂停"}, {ui.stopPreviewButton, "停止"},
        {ui.muteButton, "静音"},         {ui.unmuteButton, "静音"},
        {ui.snapshotButton, "快照"},     {ui.snapshotSettingsButton, "设置"},
    };
    for (const auto& entry : buttons) {
        // With no text on the button, a screen reader has only the accessible name. The unmute
        // twin shares mute's name.
        QVERIFY(entry.button->text().isEmpty());
        QCOMPARE(entry.button->accessibleName(), QString::fromUtf8(entry.name));
        // The accessible interface returns what assistive tools actually receive, not just the
        // widget's property.
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(entry.button);
        QVERIFY(seen);
        QCOMPARE(seen->text(QAccessible::Name), QString::fromUtf8(entry.name));
    }
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
