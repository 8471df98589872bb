/*
 * Checks how the job list shows its texts in a started main window. It covers size strings and the
 * font that keeps them inside the size columns, tooltips that hold whole paths, paths cut in the
 * middle, a track label kept whole, where widgets and columns go when the window grows and
 * shrinks, and the empty-list picture. Each test builds its own WindowFixture, starts the window
 * and appends rows made by rowOf. It then reads texts back through the model's roles or the
 * delegates' style options and measures them with QFontMetrics against the room the cell leaves.
 */
#include "app/FittedTextDelegate.h"
#include "app/Glyphs.h"
#include "app/PathCellDelegate.h"
#include "joblist/TextFormats.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace talwyn;
using namespace talwyn::joblist;
using app::MainWindow;

namespace {

// Builds a row with only the input path, the output name and the size set; inputSize and
// progress.size both get the same text, and every other JobRow field keeps its default.
JobRow rowOf(const QString& input, const QString& output, const QString& size) {
    JobRow row;
    row.input = input;
    row.output = output;
    row.inputSize = size;
    row.progress.size = size;
    return row;
}

// The cell's text as the list draws it, and the room the style leaves it.
QString drawnText(MainWindow& window, const QModelIndex& index, int* room = nullptr) {
    // Rebuilds the style option the view would hand the delegate, then lets
    // PathCellDelegate::initStyleOption put the cut text into it, so the text comes from the
    // option as drawn rather than from the model. The room takes one focus-frame margin plus one
    // pixel off each side of the visual rect: a 200-pixel column with a 2-pixel margin leaves 200
    // - 2*3 = 194.
    QTableView* list = window.ui().lvFiles;
    auto* delegate = qobject_cast<app::PathCellDelegate*>(list->itemDelegateForIndex(index));
    // A missing delegate gives back a marker text instead of stopping here, so the caller's
    // comparisons fail on it and print it.
    if (!delegate) {
        return QStringLiteral("(no path delegate)");
    }
    QStyleOptionViewItem cell;
    cell.initFrom(list->viewport());
    cell.rect = list->visualRect(index);
    cell.font = list->font();
    cell.widget = list;
    delegate->initStyleOption(&cell, index);
    if (room) {
        const int margin =
            list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        *room = cell.rect.width() - 2 * margin;
    }
    return cell.text;
}

// Reads the tip straight from the model's ToolTipRole, apart from how the cell is drawn.
QString tip(MainWindow& window, int row, JobColumn column) {
    return window.jobs().data(window.jobs().index(row, column), Qt::ToolTipRole).toString();
}

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table of rows that
// the slot of the same name reads with QFETCH.
class JobListTextsWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void largeSizesFitTheirColumns_data();
    void largeSizesFitTheirColumns();
    void pathsAreInTheTips();
    void pathsAreCutInTheMiddle();
    void aTrackKeepsItsLabelWhole();
    void aLargerWindowGivesTheListTheRoom();
    void theEmptyListSaysFilesAndFoldersCanBeDropped();
};

// Bytes are counted in units of 1048576: 3670016 / 1048576 = 3.5 gives "3.5MB", 123456789 /
// 1048576 = 117.737… rounds to "117.74MB", and 1048576000 is exactly 1000, written without
// decimals. Even 954427623588 stays in MB as "910213.11MB". asWritten is true where the input size
// column keeps the list's own font.
void JobListTextsWindowTest::largeSizesFitTheirColumns_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asWritten");  // drawn in the list's own font
    QTest::newRow("3.5MB") << qint64(3670016) << QStringLiteral("3.5MB") << true;
    QTest::newRow("10.1MB") << qint64(10590617) << QStringLiteral("10.1MB") << true;
    QTest::newRow("117.74MB") << qint64(123456789) << QStringLiteral("117.74MB") << false;
    QTest::newRow("888.88MB") << qint64(932055367) << QStringLiteral("888.88MB") << false;
    QTest::newRow("just below 1000MB") << qint64(1048570757) << QStringLiteral("999.99MB") << false;
    QTest::newRow("1000MB") << qint64(1048576000) << QStringLiteral("1000MB") << true;
    QTest::newRow("1234.56MB") << qint64(1294529987) << QStringLiteral("1234.56MB") << false;
    QTest::newRow("a film") << qint64(4700000000) << QStringLiteral("4482.27MB") << false;
    QTest::newRow("888.88GB") << qint64(954427623588) << QStringLiteral("910213.11MB") << false;
}

void JobListTextsWindowTest::largeSizesFitTheirColumns() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QFETCH(bool, asWritten);
    // The text format is checked first, before any window exists, so a wrong string fails here and
    // not as a width mismatch.
    QCOMPARE(SizeText(bytes), text);

    test::WindowFixture fixture;
    MainWindow& window = fixture.start();
    window.jobs().appendRow(rowOf(QStringLiteral("/in/a.wav"), QStringLiteral("a.wav"), text));
    QTableView* list = window.ui().lvFiles;
    // The same room as drawnText: one focus-frame margin plus one pixel off each side.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    // Both size columns must use FittedTextDelegate and fit the same text; the text is put into
    // the option here rather than taken from the delegate.
    for (const JobColumn column : {InputSize, OutputSize}) {
        const QModelIndex index = window.jobs().index(0, column);
        QVERIFY(qobject_cast<app::FittedTextDelegate*>(list->itemDelegateForIndex(index)));
        QStyleOptionViewItem cell;
        cell.initFrom(list->viewport());
        cell.rect = list->visualRect(index);
        cell.font = list->font();
        cell.widget = list;
        cell.text = text;
        // fittingFont picks a font for cell.text within the cell; the check below only asks that
        // the text's advance in that font fits the room.
        const QFont font = app::FittedTextDelegate::fittingFont(cell);
        const int room = cell.rect.width() - 2 * margin;
        const int width = QFontMetrics(font).horizontalAdvance(text);
        QVERIFY2(width <= room, qPrintable(QStringLiteral("%1 in column %2: %3 > %4")
                                               .arg(text)
                                               .arg(column)
                                               .arg(width)
                                               .arg(room)));
        // Narrowed only when the column needs it; the small sizes look as they always did.
        if (column == InputSize) {
            // The output size column is held only to the width bound, not to asWritten.
            QCOMPARE(font == list->font(), asWritten);
        }
        // Accepts either 0 (QFont::AnyStretch) or a stretch above 70, so narrowing never squeezes
        // the text below that.
        QVERIFY(font.stretch() == 0 || font.stretch() > 70);
    }
}

void JobListTextsWindowTest::pathsAreInTheTips() {
    test::WindowFixture fixture;
    MainWindow& window = fixture.start();
    // A path with several non-Latin folders; the input tip must be the path exactly as added.
    const QString input = QStringLiteral("/音乐/很长的专辑名称/01 第一首歌.flac");
    window.jobs().appendRow(rowOf(input, QStringLiteral("01 第一首歌.wav"), QStringLiteral("1MB")));
    QCOMPARE(tip(window, 0, InputFile), input);
    // The output tip joins the window's output folder with the output name.
    QCOMPARE(tip(window, 0, OutputFile),
             window.fields().FileOutPutPath + QStringLiteral("/01 第一首歌.wav"));

    // Another output folder: the tips follow it.
    QTemporaryDir other;
    // The fake folder dialog answers with the temporary folder, so BrowseOutputFolder changes the
    // output folder without a real dialog.
    fixture.dialogs.folderAnswer = other.path();
    window.BrowseOutputFolder();
    // The tip uses the cleaned folder path, so a trailing separator or a dot segment in the
    // temporary path does not show in it.
    QCOMPARE(tip(window, 0, OutputFile), QDir::cleanPath(other.path()) + "/01 第一首歌.wav");
    // The tip must follow a rename of the cell as well as a change of folder.
    window.jobs().setText(0, OutputFile, QStringLiteral("改名.wav"));
    QCOMPARE(tip(window, 0, OutputFile), QDir::cleanPath(other.path()) + "/改名.wav");
}

void JobListTextsWindowTest::pathsAreCutInTheMiddle() {
    test::WindowFixture fixture;
    MainWindow& window = fixture.start();
    // Two short and two long names under one long folder, so some cells cut only the folders and
    // others cut inside the name; the long names differ only in their second character.
    const QString folder = QStringLiteral("/home/someone/Music/A long album name/");
    const QStringList names{QStringLiteral("a1.flac"), QStringLiteral("b2.flac"),
                            QStringLiteral("01 A long song name that goes on and on.flac"),
                            QStringLiteral("02 A long song name that goes on and on.flac")};
    for (const QString& name : names) {
        window.jobs().appendRow(rowOf(folder + name, name, QStringLiteral("1MB")));
    }
    // Widths are measured in the list's font, the same font drawnText puts into the option.
    const QFont font = window.ui().lvFiles->font();
    for (const JobColumn column : {InputFile, OutputFile}) {
        QStringList shown;
        for (int row = 0; row < names.size(); ++row) {
            const QModelIndex index = window.jobs().index(row, column);
            int room = 0;
            const QString text = drawnText(window, index, &room);
            // Input cells hold the full path and output cells only the name, so only the tip's
            // ending is compared.
            const QString whole = column == InputFile ? folder + names[row] : names[row];
            QVERIFY(QFontMetrics(font).horizontalAdvance(text) <= room);
            // The branch is chosen by whether "…/" plus the whole name fits the room. A cut inside
            // the name must keep its first two characters, so "01 …" and "02 …" stay apart,
            // together with the extension and a U+2026 ellipsis.
            if (QFontMetrics(font).horizontalAdvance(QStringLiteral("…/") + names[row]) <= room) {
                // The name whole, after as much of the folders as fits.
                QVERIFY2(text.endsWith(names[row]), qPrintable(text));
            } else {
                // A name too long for the column: its start and its end.
                QVERIFY2(text.startsWith(names[row].left(2)) && text.endsWith(".flac") &&
                             text.contains(QChar(0x2026)),
                         qPrintable(text));
            }
            shown << text;
            // The whole text is the tip.
            QCOMPARE(tip(window, row, column).endsWith(whole), true);
        }
        // removeDuplicates returns how many entries it dropped, so 0 means all four texts differ.
        QCOMPARE(shown.removeDuplicates(), 0);  // every row can be told from the others
        // Only input texts carry folders, so the "/a1.flac" ending, with its separator kept, is
        // checked for the input column alone.
        QVERIFY(shown[0].endsWith(QStringLiteral("/a1.flac")) || column == OutputFile);
    }
}

// A track's cell cuts the image's path first and keeps "[03] 尾声" whole; too narrow for any of
// the path, it shows the label alone.
void JobListTextsWindowTest::aTrackKeepsItsLabelWhole() {
    test::WindowFixture fixture;
    MainWindow& window = fixture.start();
    const QString image = QStringLiteral("/home/someone/Music/A long album name/CDImage.flac");
    JobRow track = rowOf(image, QStringLiteral("03 尾声.wav"), QStringLiteral("300MB"));
    track.part = QStringLiteral("[03] 尾声");
    window.jobs().appendRow(track);
    const QModelIndex index = window.jobs().index(0, InputFile);
    // The tip joins the image path and the part label with one space.
    QCOMPARE(tip(window, 0, InputFile), image + QStringLiteral(" [03] 尾声"));
    QTableView* list = window.ui().lvFiles;
    const QFontMetrics metrics(list->font());
    // The widths run from too narrow for any of the path to wide enough for all of it; at 600
    // pixels the text must be uncut.
    for (const int width : {60, 140, 260, 600}) {
        list->setColumnWidth(InputFile, width);
        int room = 0;
        const QString text = drawnText(window, index, &room);
        QVERIFY2(metrics.horizontalAdvance(text) <= room, qPrintable(text));
        // "…/abc" stands for the least path worth showing. When even that does not fit but the
        // label does, the label is shown alone; when neither fits, only the width bound is
        // checked.
        if (metrics.horizontalAdvance(QStringLiteral("…/abc [03] 尾声")) <= room) {
            // Some of the path, cut as a path alone would be, and the label.
            QVERIFY2(text.endsWith(QStringLiteral(" [03] 尾声")) &&
                         text.size() > QStringLiteral(" [03] 尾声").size() + 1,
                     qPrintable(text));
        } else if (metrics.horizontalAdvance(QStringLiteral("[03] 尾声")) <= room) {
            QCOMPARE(text, QStringLiteral("[03] 尾声"));
        }
        if (width == 600) {
            QCOMPARE(text, image + QStringLiteral(" [03] 尾声"));
        }
    }
}

void JobListTextsWindowTest::aLargerWindowGivesTheListTheRoom() {
    test::WindowFixture fixture;
    MainWindow& window = fixture.start();
    // Fitting to a 1920x1080 screen still leaves the natural 803x541, which is also the minimum
    // size, so the window cannot shrink below the layout measured here.
    window.fitToScreen(QRect(0, 0, 1920, 1080));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const app::MainWindowUi& ui = window.ui();
    const QSize natural(803, 541);
    QCOMPARE(window.size(), natural);
    QCOMPARE(window.minimumSize(), natural);
    const QList<QWidget*> widgets{ui.lvFiles,     ui.jobPanel,     ui.outputPanel,
                                  ui.presetPanel, ui.previewPanel, ui.renameButton,
                                  ui.listScroll,  ui.toolBar,      ui.emptyPicture};
    // The geometries are kept in the order of widgets, so before[i] and after[i] name the same
    // widget.
    QList<QRect> before;
    for (QWidget* widget : widgets) {
        before << widget->geometry();
    }
    const int inputWidth = ui.lvFiles->columnWidth(InputFile);
    const int outputWidth = ui.lvFiles->columnWidth(OutputFile);
    const int sizeWidth = ui.lvFiles->columnWidth(InputSize);

    // Growing by 300x200: widgets that stretch get dx and dy added to their right and bottom edges
    // with adjusted(), widgets pinned right or bottom move with translated(), and the scroll bar
    // moves down by dy while widening by dx.
    const QSize more(300, 200);
    window.resize(natural + more);
    // QTRY_COMPARE waits until the resize has been applied before any geometry is read.
    QTRY_COMPARE(window.size(), natural + more);
    const int dx = more.width(), dy = more.height();
    const QList<QRect> after{
        before[0].adjusted(0, 0, dx, dy),   // the list takes all the room
        before[1].adjusted(0, 0, dx, dy),   // and its panel
        before[2].translated(0, dy),        // the format panel stays under it
        before[3].translated(dx, 0),        // the presets at the right
        before[4].translated(dx, dy),       // the preview at the bottom right
        before[5].translated(dx, dy),       // the list's buttons at its bottom right
        before[6].adjusted(0, dy, dx, dy),  // its scroll bar along its foot
        before[7].adjusted(0, 0, dx, 0),    // the tool bar across
        before[8].adjusted(0, 0, dx, dy),   // the empty list's picture over the list
    };
    for (int i = 0; i < widgets.size(); ++i) {
        QCOMPARE(widgets[i]->geometry(), after[i]);
    }
    // The file columns share the width; the others keep theirs.
    QVERIFY(ui.lvFiles->columnWidth(InputFile) > inputWidth);
    QVERIFY(ui.lvFiles->columnWidth(OutputFile) > outputWidth);
    // Together the two file columns take exactly the 300 extra pixels; how they split them is left
    // open as long as each grows.
    QCOMPARE(ui.lvFiles->columnWidth(InputFile) + ui.lvFiles->columnWidth(OutputFile),
             inputWidth + outputWidth + dx);
    QCOMPARE(ui.lvFiles->columnWidth(InputSize), sizeWidth);

    // Back to its first size: everything in its first place.
    window.resize(natural);
    QTRY_COMPARE(window.size(), natural);
    for (int i = 0; i < widgets.size(); ++i) {
        QCOMPARE(widgets[i]->geometry(), before[i]);
    }
    // Shrinking back returns the columns to their exact widths, so the extra width is handed back
    // and not kept.
    QCOMPARE(ui.lvFiles->columnWidth(InputFile), inputWidth);
    QCOMPARE(ui.lvFiles->columnWidth(OutputFile), outputWidth);
}

void JobListTextsWindowTest::theEmptyListSaysFilesAndFoldersCanBeDropped() {
    // The first text is the heading; taken together, the texts must name the add command, dropping
    // and folders.
    const QStringList texts = app::Glyphs::emptyListTexts();
    QCOMPARE(texts.constFirst(), QStringLiteral("列表中还没有文件"));
    const QString all = texts.join(QLatin1Char('\n'));
    QVERIFY(all.contains(QStringLiteral("“添加”")));
    QVERIFY(all.contains(QStringLiteral("拖放")));
    QVERIFY(all.contains(QStringLiteral("文件夹")));

    test::WindowFixture fixture;
    MainWindow& window = fixture.start();
    QLabel* picture = window.ui().emptyPicture;
    // The accessible name carries every line joined by newlines, so the words are there as text
    // even though they are drawn into a pixmap.
    QCOMPARE(picture->accessibleName(), all);
    // The picture holds the words: the lines below the heading are drawn, not left blank.
    const QImage drawn = picture->pixmap().toImage();
    // The shown pixmap must equal a fresh render at the label's current size, so it was drawn for
    // that size.
    const QImage plain = app::Glyphs::emptyListPicture(picture->size()).toImage();
    QCOMPARE(drawn, plain);
    int inked = 0;  // dark pixels in the band of the last line
    // Rows 202 to 219 across the full width are scanned. A pixel counts as ink when its lightness
    // is under 200 of 255, and more than 20 such pixels show the last line was drawn.
    for (int y = 202; y < 220; ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            inked += drawn.pixelColor(x, y).lightness() < 200 ? 1 : 0;
        }
    }
    QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
}

QTEST_MAIN(JobListTextsWindowTest)
#include "JobListTextsWindowTest.moc"
