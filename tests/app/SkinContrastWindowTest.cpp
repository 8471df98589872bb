#include "app/AboutWindow.h"
#include "app/OfficeComboBox.h"
#include "app/PresetComboBox.h"
#include "app/QtDialogs.h"
#include "app/QtTranslations.h"
#include "app/WebSite.h"
#include "joblist/JobListModel.h"
#include "settings/OptionsDialog.h"
#include "settings/SkinCatalog.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

using namespace talwyn;
using settings::SkinCatalog;

using talwyn::test::childWithText;

namespace {

// WCAG contrast ratio of two colours.
double contrast(QRgb a, QRgb b) {
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// The colour most pixels of the area have: what the ink stands on.
QRgb commonColour(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb common = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            common = colour;
            most = count;
        }
    }
    return common;
}

// How far the strongest ink of the area stands out from the area's background; 1 for an area
// without ink.
double inkContrast(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty()) {
        return 0;
    }
    const QRgb background = commonColour(image, inside);
    double best = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            best = std::max(best, contrast(image.pixel(x, y), background));
        }
    }
    return best;
}

// How far a mark drawn only in `on` stands out from what the same pixels show in `off`: the
// strongest contrast of one pixel between the two pictures.
double markContrast(const QImage& on, const QImage& off, const QRect& area) {
    double best = 1;
    const QRect inside = area.intersected(on.rect()).intersected(off.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            best = std::max(best, contrast(on.pixel(x, y), off.pixel(x, y)));
        }
    }
    return best;
}

// The width of what is drawn on the area's background, which may run from top to bottom: each
// pixel is taken against the first one of its row.
int inkWidth(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    int left = inside.right() + 1;
    int right = inside.left() - 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QRgb background = image.pixel(inside.left(), y);
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (contrast(image.pixel(x, y), background) >= 1.5) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return std::max(0, right - left + 1);
}

QImage shot(QWidget* window) {
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A rectangle of `widget` in the coordinates of its window.
QRect inWindow(const QWidget* widget, const QRect& rect) {
    return rect.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
}

// Puts a skin on the way the user does, through the skin menu, coming from its neighbour in the
// list so that light skins follow dark ones and dark ones light ones.
void wear(test::WindowFixture& fixture, app::MainWindow& window, int skin) {
    for (const int chosen : {(skin + 1) % SkinCatalog::kCount, skin}) {
        fixture.dialogs.skinAnswer = chosen;
        window.ui().skinItem->trigger();
        QCOMPARE(window.skinIndex(), chosen);
    }
}

// Text: 4.5, as for body text; marks, and text in the skins' own selection colours: 3.
constexpr double kText = 4.5;
constexpr double kMark = 3.0;

// One measured text or mark, how well it can be told from what it stands on, and how well it
// must be.
struct Reading {
    QString what;
    double ratio = 0;
    double needed = kText;
};

QString weakest(const std::vector<Reading>& readings) {
    QStringList weak;
    for (const Reading& reading : readings) {
        if (reading.ratio < reading.needed) {
            weak << QStringLiteral("%1 %2").arg(reading.what).arg(reading.ratio, 0, 'f', 2);
        }
    }
    return weak.join(QStringLiteral("; "));
}

// The indicator and the label of a radio button or check box, in its own coordinates.
struct ButtonParts {
    QRect indicator;
    QRect label;
};

ButtonParts partsOf(QAbstractButton* button) {
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
    QStyle* style = button->style();
    return {
        style->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option,
            button),
        style->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                              &option, button)};
}

// Checks `button` and, with `uncheck`, takes the mark off again; reads the mark against the
// indicator under it and the label against the dialog.
void readChoice(QWidget* dialog, QAbstractButton* button, const std::function<void()>& uncheck,
                std::vector<Reading>& marks, std::vector<Reading>& labels) {
    const ButtonParts parts = partsOf(button);
    button->setChecked(true);
    const QImage on = shot(dialog);
    uncheck();
    QVERIFY(!button->isChecked());
    const QImage off = shot(dialog);
    marks.push_back({button->text() + QStringLiteral(" mark"),
                     markContrast(on, off, inWindow(button, parts.indicator)), kMark});
    labels.push_back({button->text(), inkContrast(off, inWindow(button, parts.label))});
}

// What the file dialog showed, with the test's folder open and its file chosen.
struct FileDialogReadings {
    bool shown = false;
    bool listed = false;
    bool chosen = false;
    QStringList squeezedIcons;
    std::vector<Reading> texts;
};

// Reads every row of `view` that shows: the cells right of the icons.
void readRows(const QImage& image, QAbstractItemView* view, const QString& name,
              std::vector<Reading>& texts) {
    if (!view->isVisible() || !view->model()) {
        return;
    }
    const int icon = std::max(view->iconSize().width(), 16) + 8;
    const auto* tree = qobject_cast<QTreeView*>(view);
    const auto* list = qobject_cast<QListView*>(view);
    QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        for (int column = 0; column < model->columnCount(root); ++column) {
            if ((tree && tree->isColumnHidden(column)) || (list && column != list->modelColumn())) {
                continue;
            }
            const QModelIndex index = model->index(row, column, root);
            if (index.data().toString().isEmpty()) {
                continue;
            }
            QRect cell = view->visualRect(index).intersected(view->viewport()->rect());
            if (cell.width() <= icon || cell.height() < 8) {
                continue;
            }
            if (column == 0) {
                cell.setLeft(cell.left() + icon);
            }
            cell.adjust(0, 1, -2, -1);
            texts.push_back({QStringLiteral("%1 \"%2\"").arg(name, index.data().toString()),
                             inkContrast(image, inWindow(view->viewport(), cell)),
                             view->selectionModel()->isSelected(index) ? kMark : kText});
        }
    }
}

void readHeader(const QImage& image, QHeaderView* header, std::vector<Reading>& texts) {
    if (!header || !header->isVisible()) {
        return;
    }
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section) || header->sectionSize(section) < 16) {
            continue;
        }
        const QRect rect(header->sectionViewportPosition(section) + 3, 3,
                         header->sectionSize(section) - 18, header->height() - 6);
        texts.push_back({QStringLiteral("header \"%1\"")
                             .arg(header->model()->headerData(section, Qt::Horizontal).toString()),
                         inkContrast(image, inWindow(header->viewport(), rect))});
    }
}

// Waits for the folder's entries to reach `view`, until one called `name` is there.
bool waitForRows(QAbstractItemView* view, const QString& name) {
    for (int i = 0; i < 100; ++i) {
        QAbstractItemModel* model = view->model();
        for (int row = 0; model && row < model->rowCount(view->rootIndex()); ++row) {
            if (model->index(row, 0, view->rootIndex()).data().toString() == name) {
                QTest::qWait(100);
                return true;
            }
        }
        QTest::qWait(50);
    }
    return false;
}

void readFileDialog(QFileDialog* dialog, FileDialogReadings& readings) {
    readings.shown = true;
    auto* details = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    auto* sidebar = dialog->findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    if (!details || !list || !sidebar || !waitForRows(details, QStringLiteral("sample.wav"))) {
        return;
    }
    readings.listed = true;
    dialog->setViewMode(QFileDialog::Detail);
    // As if typed: the file is selected in the lists and the dialog's "open" button comes on.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QStringLiteral("sample.wav"));
    auto* box = dialog->findChild<QDialogButtonBox*>();
    QAbstractButton* open = box ? box->button(QDialogButtonBox::Open) : nullptr;
    for (int i = 0; open && !open->isEnabled() && i < 40; ++i) {
        QTest::qWait(50);
    }
    readings.chosen = open && open->isEnabled();

    const QImage image = shot(dialog);
    readRows(image, details, QStringLiteral("details"), readings.texts);
    readRows(image, sidebar, QStringLiteral("sidebar"), readings.texts);
    readHeader(image, qobject_cast<QTreeView*>(details)->header(), readings.texts);
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->isVisible() && !button->text().isEmpty()) {
            readings.texts.push_back(
                {QStringLiteral("button \"%1\"").arg(button->text()),
                 inkContrast(image, inWindow(button, button->rect().adjusted(4, 4, -4, -4)))});
        }
    }
    for (auto* label : dialog->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            readings.texts.push_back({QStringLiteral("label \"%1\"").arg(label->text()),
                                      inkContrast(image, inWindow(label, label->rect()))});
        }
    }
    // The buttons beside the folder box (back, forward, up, new folder, list, details): their
    // pictures must not be squeezed by the buttons' padding to a few pixels.
    for (auto* button : dialog->findChildren<QToolButton*>()) {
        if (!button->isVisible() || button->icon().isNull()) {
            continue;
        }
        const int width = inkWidth(image, inWindow(button, button->rect().adjusted(3, 3, -3, -3)));
        if (width < button->iconSize().width() / 2) {
            readings.squeezedIcons
                << QStringLiteral("%1: %2 px").arg(button->objectName()).arg(width);
        }
    }
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        readings.texts.push_back(
            {QStringLiteral("file name box"),
             inkContrast(image, inWindow(name, name->rect().adjusted(3, 3, -3, -3)))});
    }
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        readings.texts.push_back(
            {QStringLiteral("type list"),
             inkContrast(image, inWindow(types, types->rect().adjusted(3, 3, -24, -3)))});
    }

    // The same folder as a plain list.
    dialog->setViewMode(QFileDialog::List);
    if (waitForRows(list, QStringLiteral("sample.wav"))) {
        readRows(shot(dialog), list, QStringLiteral("list"), readings.texts);
    } else {
        readings.listed = false;
    }
}

}  // namespace

class SkinContrastWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void optionChoicesShowTheirMarks_data();
    void optionChoicesShowTheirMarks();
    void fileDialogCanBeRead_data();
    void fileDialogCanBeRead();
    void toolTipCanBeRead_data();
    void toolTipCanBeRead();
    void noSkinBringsTheDefaultColoursBack();
    void focusAndTheSiteLinkCanBeSeen_data();
    void focusAndTheSiteLinkCanBeSeen();

  private:
    QPalette unskinned_;
};

void SkinContrastWindowTest::initTestCase() {
    app::InstallQtTranslations(*qApp);
    unskinned_ = QApplication::palette();
}

void SkinContrastWindowTest::optionChoicesShowTheirMarks_data() {
    QTest::addColumn<int>("skin");
    for (int skin = 0; skin < SkinCatalog::kCount; ++skin) {
        QTest::newRow(qPrintable(SkinCatalog::displayName(skin))) << skin;
    }
}

// The options dialog's radio buttons and check box: the mark of a chosen one against the
// indicator it sits in, and the labels against the dialog.
void SkinContrastWindowTest::optionChoicesShowTheirMarks() {
    QFETCH(int, skin);
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    wear(fixture, window, skin);
    settings::OptionsDialog& dialog = window.options();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto* shutdown = childWithText<QRadioButton>(&dialog, QStringLiteral("自动关闭计算机"));
    auto* openFolder = childWithText<QRadioButton>(&dialog, QStringLiteral("自动打开输出文件夹"));
    auto* overwrite = childWithText<QRadioButton>(&dialog, QStringLiteral("直接覆盖输出文件"));
    auto* rename = childWithText<QRadioButton>(&dialog, QStringLiteral("自动重命名输出文件"));
    auto* preview = childWithText<QCheckBox>(&dialog, QStringLiteral("转换时进行实时视频预览"));
    QVERIFY(shutdown && openFolder && overwrite && rename && preview);

    std::vector<Reading> marks;
    std::vector<Reading> labels;
    readChoice(
        &dialog, shutdown, [&] { openFolder->setChecked(true); }, marks, labels);
    readChoice(
        &dialog, overwrite, [&] { rename->setChecked(true); }, marks, labels);
    readChoice(
        &dialog, preview, [&] { preview->setChecked(false); }, marks, labels);
    dialog.reject();

    QStringList figures;
    for (const auto* readings : {&marks, &labels}) {
        for (const Reading& reading : *readings) {
            figures << QStringLiteral("%1 %2").arg(reading.what).arg(reading.ratio, 0, 'f', 2);
        }
    }
    qInfo().noquote() << figures.join(QStringLiteral("; "));
    const QString weakMarks = weakest(marks);
    QVERIFY2(weakMarks.isEmpty(), qPrintable(weakMarks));
    const QString weakLabels = weakest(labels);
    QVERIFY2(weakLabels.isEmpty(), qPrintable(weakLabels));
}

void SkinContrastWindowTest::fileDialogCanBeRead_data() {
    optionChoicesShowTheirMarks_data();
}

// Qt's file dialog as the program opens it: the rows of its lists, its headers, labels, boxes
// and buttons against what they stand on.
void SkinContrastWindowTest::fileDialogCanBeRead() {
    QFETCH(int, skin);
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    wear(fixture, window, skin);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("music")));
    QFile file(folder.filePath(QStringLiteral("sample.wav")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    FileDialogReadings readings;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        readFileDialog(dialog, readings);
        dialog->reject();
    });
    app::QtDialogs dialogs;
    dialogs.openFiles(&window, QStringLiteral("添加文件"), QStringLiteral("音频文件 (*.wav)"),
                      folder.path());
    QVERIFY(readings.shown);
    QVERIFY(readings.listed);
    QVERIFY(readings.chosen);
    QVERIFY2(readings.squeezedIcons.isEmpty(), qPrintable(readings.squeezedIcons.join("; ")));

    QStringList figures;
    for (const Reading& reading : readings.texts) {
        figures << QStringLiteral("%1 %2").arg(reading.what).arg(reading.ratio, 0, 'f', 2);
    }
    qInfo().noquote() << figures.join(QStringLiteral("; "));
    QVERIFY(readings.texts.size() >= 8);
    const QString weak = weakest(readings.texts);
    QVERIFY2(weak.isEmpty(), qPrintable(weak));
}

void SkinContrastWindowTest::toolTipCanBeRead_data() {
    optionChoicesShowTheirMarks_data();
}

// The hint of a small button beside the job list.
void SkinContrastWindowTest::toolTipCanBeRead() {
    QFETCH(int, skin);
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    wear(fixture, window, skin);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QWidget* button = window.ui().moveUpButton;
    QVERIFY(!button->toolTip().isEmpty());
    QToolTip::showText(button->mapToGlobal(button->rect().center()), button->toolTip(), button);
    QWidget* tip = nullptr;
    QTRY_VERIFY((tip = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel") && widget->isVisible()) {
                return widget;
            }
        }
        return static_cast<QWidget*>(nullptr);
    }()));
    const double ratio = inkContrast(shot(tip), tip->rect().adjusted(2, 2, -2, -2));
    QToolTip::hideText();
    qInfo().noquote() << QStringLiteral("tool tip %1").arg(ratio, 0, 'f', 2);
    QVERIFY2(ratio >= kText, qPrintable(QString::number(ratio)));
}

// The palette of an index outside the list, set on the application, leaves no colour of the last
// skin behind.
void SkinContrastWindowTest::noSkinBringsTheDefaultColoursBack() {
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    wear(fixture, window, 8);
    QCOMPARE_NE(QApplication::palette().color(QPalette::Base), unskinned_.color(QPalette::Base));
    QApplication::setPalette(SkinCatalog::palette(SkinCatalog::kCount));
    const QPalette now = QApplication::palette();
    for (int group = QPalette::Active; group <= QPalette::Inactive; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            QVERIFY2(now.color(g, r) == unskinned_.color(g, r),
                     qPrintable(QStringLiteral("group %1 role %2").arg(group).arg(role)));
        }
    }
}

void SkinContrastWindowTest::focusAndTheSiteLinkCanBeSeen_data() {
    optionChoicesShowTheirMarks_data();
}

// Where the keyboard is: each kind of control the Tab key reaches looks different enough with
// the focus than without it (the contrast of its most changed pixel); and the site's link can be
// read on its panel.
void SkinContrastWindowTest::focusAndTheSiteLinkCanBeSeen() {
    QFETCH(int, skin);
    test::WindowFixture fixture;
    app::MainWindow& window = fixture.start();
    wear(fixture, window, skin);
    joblist::JobRow row;
    row.input = QStringLiteral("/in/a.wav");
    window.jobs().appendRow(row);  // the list shows instead of the empty list's picture
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const app::MainWindowUi& ui = window.ui();

    QWidget* preset = nullptr;
    for (QWidget* box : ui.presetBoxes) {
        if (!preset && box->isEnabled()) {
            preset = box;
        }
    }
    QVERIFY(preset);
    const struct {
        QWidget* widget;
        const char* what;
    } controls[] = {
        {ui.lvFiles, "list"},           {ui.moveUpButton, "small button"},
        {ui.categoryBox, "category"},   {preset, "preset list"},
        {ui.browseButton, "button"},    {ui.slider, "slider"},
        {ui.playButton, "play button"},
    };
    std::vector<Reading> rings;
    for (const auto& control : controls) {
        QVERIFY2(control.widget->isEnabled() && control.widget->focusPolicy() & Qt::TabFocus,
                 control.what);
        QWidget* elsewhere = control.widget == ui.openButton ? ui.browseButton : ui.openButton;
        elsewhere->setFocus(Qt::TabFocusReason);
        QVERIFY(elsewhere->hasFocus());
        const QImage off = shot(&window);
        control.widget->setFocus(Qt::TabFocusReason);
        QVERIFY(control.widget->hasFocus());
        const QImage on = shot(&window);
        rings.push_back({QString::fromUtf8(control.what),
                         markContrast(on, off, inWindow(control.widget, control.widget->rect())),
                         kMark});
    }

    const QImage image = shot(&window);
    const int textWidth = ui.siteLink->fontMetrics().horizontalAdvance(app::WebSite::text());
    QVERIFY(textWidth > 0);
    const Reading link{QStringLiteral("site link"),
                       inkContrast(image, inWindow(ui.siteLink, QRect(0, 0, textWidth + 4,
                                                                      ui.siteLink->height()))),
                       kText};

    // The same link in the About window, on the window's own colour.
    app::AboutWindow& about = window.about();
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QLabel* aboutLink = nullptr;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (label->text().contains(app::WebSite::text().toHtmlEscaped())) {
            aboutLink = label;
        }
    }
    QVERIFY(aboutLink);
    const int aboutWidth = aboutLink->fontMetrics().horizontalAdvance(app::WebSite::text());
    const Reading aboutReading{
        QStringLiteral("About's site link"),
        inkContrast(shot(&about),
                    inWindow(aboutLink, QRect(0, 0, aboutWidth + 4, aboutLink->height()))),
        kText};
    about.hide();

    QStringList figures;
    for (const Reading& reading : rings) {
        figures << QStringLiteral("%1 %2").arg(reading.what).arg(reading.ratio, 0, 'f', 2);
    }
    for (const Reading* reading : {&link, &aboutReading}) {
        figures << QStringLiteral("%1 %2").arg(reading->what).arg(reading->ratio, 0, 'f', 2);
    }
    qInfo().noquote() << figures.join(QStringLiteral("; "));
    rings.push_back(link);
    rings.push_back(aboutReading);
    const QString weak = weakest(rings);
    QVERIFY2(weak.isEmpty(), qPrintable(weak));
}

QTEST_MAIN(SkinContrastWindowTest)
#include "SkinContrastWindowTest.moc"
