/*
 * Checks the pictures that app::Glyphs draws: every tool glyph, every catalogue category icon, the
 * fallback for unknown category numbers, both profile icons and the picture shown on an empty job
 * list. The data-driven test renders each picture at 32 and at 18 pixels and converts it to
 * ARGB32, so pixels and whole images compare alike. It then asserts the size, a sensible fill,
 * clear corners, and that pictures meant to differ are not equal. Each glyph's grey disabled twin
 * is also checked pixel by pixel against its coloured form.
 */
#include "app/Glyphs.h"
#include "catalogue/CatalogueTables.h"

#include <QTest>

#include <algorithm>

using namespace talwyn;
using app::Glyph;
namespace Glyphs = app::Glyphs;

namespace {

// Every glyph with the name used for its test row and failure message; the distinctness check
// walks this table, so a glyph left out of it is never compared against the others.
const struct {
    Glyph glyph;
    const char* name;
} kGlyphs[] = {
    {Glyph::Add, "Add"},           {Glyph::Remove, "Remove"},     {Glyph::Clear, "Clear"},
    {Glyph::Start, "Start"},       {Glyph::Stop, "Stop"},         {Glyph::Pause, "Pause"},
    {Glyph::Resume, "Resume"},     {Glyph::Options, "Options"},   {Glyph::Skin, "Skin"},
    {Glyph::Rename, "Rename"},     {Glyph::MoveUp, "MoveUp"},     {Glyph::MoveDown, "MoveDown"},
    {Glyph::Play, "Play"},         {Glyph::Mute, "Mute"},         {Glyph::Unmute, "Unmute"},
    {Glyph::Snapshot, "Snapshot"}, {Glyph::Settings, "Settings"},
};

// Start and Play are one action on two buttons, and so are Options and Settings: the only
// glyphs allowed to look alike.
bool mayLookAlike(Glyph a, Glyph b) {
    // Symmetric, so (Play, Start) matches as well as (Start, Play).
    const auto pair = [a, b](Glyph x, Glyph y) { return (a == x && b == y) || (a == y && b == x); };
    return a == b || pair(Glyph::Start, Glyph::Play) || pair(Glyph::Options, Glyph::Settings);
}

// Converts to one pixel format so that image equality and qAlpha compare like with like, whatever
// format the pixmap came in.
QImage argb(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Profile icon 0, which the unknown-category rows below expect a category icon to fall back to.
QImage plainFile(int size) {
    return argb(Glyphs::profileIcon(0).pixmap(size));
}

// Any kind other than "glyph" or "profile", including "unknown category", is drawn with
// categoryIcon.
QImage pictureOf(const QString& kind, int id, int size) {
    if (kind == QLatin1String("glyph")) {
        return argb(Glyphs::coloured(Glyph(id), size));
    }
    if (kind == QLatin1String("profile")) {
        return argb(Glyphs::profileIcon(id).pixmap(size));
    }
    return argb(Glyphs::categoryIcon(id).pixmap(size));
}

// Share of pixels at least half opaque (alpha 128 or more); a 32-pixel picture has 1024 pixels, so
// the 0.12 to 0.9 band below needs between 123 and 921 of them.
double paintedShare(const QImage& image) {
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            painted += qAlpha(image.pixel(x, y)) >= 128 ? 1 : 0;
        }
    }
    return double(painted) / (image.width() * image.height());
}

// True when some catalogue category uses this icon number; the unknown rows use it to prove their
// numbers really match no category.
bool isCategory(int picture) {
    return std::any_of(catalogue::kCategories.begin(), catalogue::kCategories.end(),
                       [picture](const auto& c) { return c.icon == picture; });
}

}  // namespace

class GlyphsTest : public QObject {
    Q_OBJECT
  private slots:
    void everyPictureIsDrawn_data();
    void everyPictureIsDrawn();
    void theEmptyListShowsAFilmAndANoteAboveItsWords();
};

void GlyphsTest::everyPictureIsDrawn_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("size");
    // Both sizes get the full set of rows, so each picture is checked at 32 and at 18 pixels.
    for (int size : {32, 18}) {
        for (const auto& g : kGlyphs) {
            QTest::addRow("%s %d", g.name, size) << "glyph" << int(g.glyph) << size;
        }
        for (const catalogue::CategoryInfo& category : catalogue::kCategories) {
            QTest::addRow("category %d, %d", category.icon, size)
                << "category" << category.icon << size;
        }
        // Numbers expected to match no category; the test confirms this with isCategory rather
        // than assuming it.
        for (int unknown : {0, 2, 999, -1}) {
            QTest::addRow("category %d (unknown), %d", unknown, size)
                << "unknown category" << unknown << size;
        }
        for (int profile : {0, 1}) {
            QTest::addRow("profile %d, %d", profile, size) << "profile" << profile << size;
        }
    }
}

void GlyphsTest::everyPictureIsDrawn() {
    QFETCH(QString, kind);
    QFETCH(int, id);
    QFETCH(int, size);
    const QImage picture = pictureOf(kind, id, size);
    QCOMPARE(picture.size(), QSize(size, size));

    // A real picture on a transparent ground: well filled, the corners left clear.
    const double share = paintedShare(picture);
    QVERIFY2(share > 0.12 && share < 0.9, qPrintable(QString::number(share)));
    for (QPoint corner :
         {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)}) {
        QCOMPARE(qAlpha(picture.pixel(corner)), 0);
    }

    if (kind == QLatin1String("glyph")) {
        // The disabled twin: the same outline, fainter, in greys no darker than mid-grey.
        const QImage grey = argb(Glyphs::grey(Glyph(id), size));
        QCOMPARE(grey.size(), picture.size());
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int alpha = qAlpha(picture.pixel(x, y));
                const QColor twin = grey.pixelColor(x, y);
                // The twin's alpha must lie between 60% and 85% of the coloured alpha, with one
                // step of slack for rounding: a fully opaque pixel (255) allows 152 to 217, and a
                // clear one allows 0 to 1.
                QVERIFY2(twin.alpha() >= alpha * 6 / 10 - 1 && twin.alpha() <= alpha * 85 / 100 + 1,
                         qPrintable(QStringLiteral("(%1, %2): %3 against %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(twin.alpha())
                                        .arg(alpha)));
                // Only pixels of noticeable opacity are held to the grey and lightness rule;
                // near-clear edge pixels are left out.
                if (twin.alpha() >= 32) {
                    QVERIFY2(
                        twin.hsvSaturation() < 16 && twin.lightness() >= 105,
                        qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(twin.name())));
                }
            }
        }
        // The coloured glyph must differ from every other glyph at the same size, except itself
        // and its allowed look-alike.
        for (const auto& other : kGlyphs) {
            if (!mayLookAlike(Glyph(id), other.glyph)) {
                QVERIFY2(argb(Glyphs::coloured(other.glyph, size)) != picture, other.name);
            }
        }
    } else if (kind == QLatin1String("category")) {
        // A real category icon must not be the plain fallback picture.
        QVERIFY(picture != plainFile(size));
        for (const catalogue::CategoryInfo& other : catalogue::kCategories) {
            if (other.icon != id) {
                QVERIFY2(pictureOf(kind, other.icon, size) != picture,
                         qPrintable(QString::number(other.icon)));
            }
        }
        if (size == 32) {  // the name, in white under the symbol
            int written = 0;
            // The band covers rows 23 to 29 and columns 3 to 28 (182 pixels); a pixel counts when
            // it is fully opaque and every channel is above 160, and at least 15 such near-white
            // pixels are required.
            for (int y = 23; y < 30; ++y) {
                for (int x = 3; x < 29; ++x) {
                    const QColor c = picture.pixelColor(x, y);
                    written += c.alpha() == 255 && std::min({c.red(), c.green(), c.blue()}) > 160;
                }
            }
            QVERIFY2(written >= 15, qPrintable(QString::number(written)));
        }
    } else if (kind == QLatin1String("unknown category")) {
        QVERIFY(!isCategory(id));
        // Unknown numbers get exactly the plain fallback picture.
        QCOMPARE(picture, plainFile(size));
    } else {
        // Profile 0 is compared with profile 1, and profile 1 with profile 0.
        QVERIFY(picture != pictureOf(kind, 1 - id, size));
    }
}

void GlyphsTest::theEmptyListShowsAFilmAndANoteAboveItsWords() {
    // The drawing sits 28 pixels above the middle, whatever the size of the list.
    for (QSize size : {QSize(558, 259), QSize(401, 300)}) {
        const QImage picture = Glyphs::emptyListPicture(size).toImage();
        const QPoint centre(size.width() / 2, size.height() / 2 - 28);
        const struct {
            QPoint offset;
            QColor colour;
        } spots[] = {
            {{-24, -3}, QColor(150, 200, 250)},  // the film's picture
            {{-66, 0}, QColor(70, 100, 150)},    // its edge
            {{48, 22}, QColor(40, 160, 60)},     // the note's head
            {{0, -46}, QColor()},                // nothing above the film: the background
        };
        for (const auto& spot : spots) {
            // Each spot is read relative to the raised centre; for 558×259 the centre is (279,
            // 101), so the film's picture is read at (255, 98).
            const QColor found = picture.pixelColor(centre + spot.offset);
            if (spot.colour.isValid()) {
                // Compared by name (#rrggbb), which checks the exact RGB and ignores alpha.
                QCOMPARE(found.name(), spot.colour.name());
            } else {
                // The spot with no colour only needs a very light background (lightness above
                // 230), not one exact shade.
                QVERIFY2(found.lightness() > 230, qPrintable(found.name()));
            }
        }
    }
}

QTEST_MAIN(GlyphsTest)
#include "GlyphsTest.moc"
