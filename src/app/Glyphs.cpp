/*
 * Renders the SVG resources into pixmaps and icons. Button glyphs map from the enum to file names,
 * and a grey copy is derived for the disabled state. The empty-list picture is painted here: a
 * gradient, a drawing and three lines of text. Category icons look up a table by picture number
 * and write their label onto the rendered tile.
 */
#include "app/Glyphs.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <iterator>

namespace talwyn::app::Glyphs {
namespace {

// The pictures are SVG files in the resources, drawn on a 32 x 32 grid.
constexpr int kIconSize = 32;

QString glyphFile(const char* name) {
    return QStringLiteral(":/glyphs/%1.svg").arg(QLatin1String(name));
}

// Start and Play share a picture, as do Options and Settings.
QString glyphFile(Glyph glyph) {
    switch (glyph) {
        case Glyph::Add:
            return glyphFile("add");
        case Glyph::Remove:
            return glyphFile("remove");
        case Glyph::Clear:
            return glyphFile("trash");
        case Glyph::Start:
        case Glyph::Play:
            return glyphFile("start");
        case Glyph::Stop:
            return glyphFile("stop");
        case Glyph::Pause:
            return glyphFile("pause");
        case Glyph::Resume:
            return glyphFile("resume");
        case Glyph::Options:
        case Glyph::Settings:
            return glyphFile("gear");
        case Glyph::Skin:
            return glyphFile("palette");
        case Glyph::Rename:
            return glyphFile("pencil");
        case Glyph::MoveUp:
            return glyphFile("arrow-up");
        case Glyph::MoveDown:
            return glyphFile("arrow-down");
        case Glyph::Mute:
            return glyphFile("speaker");  // the button that silences shows the sounding speaker
        case Glyph::Unmute:
            return glyphFile("speaker-muted");
        case Glyph::Snapshot:
            return glyphFile("camera");
    }
    // Reached only for a value outside the enum; an empty path renders nothing.
    return {};
}

// The whole picture scaled to the image's size, on a transparent background.
QImage render(const QString& file, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer svg(file);
    QPainter p(&image);
    svg.render(&p);
    p.end();
    return image;
}

}  // namespace

QPixmap coloured(Glyph glyph, int size) {
    return QPixmap::fromImage(render(glyphFile(glyph), size));
}

QPixmap grey(Glyph glyph, int size) {
    // Unpremultiplied pixels let grey level and alpha be set independently below.
    QImage image = render(glyphFile(glyph), size).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Grey 0 to 255 maps to 110 to 230, so black becomes 110 and white 230; alpha drops to
            // three quarters, 255 becoming 191.
            const int level = 110 + qGray(line[x]) * 120 / 255;
            line[x] = qRgba(level, level, level, qAlpha(line[x]) * 3 / 4);
        }
    }
    return QPixmap::fromImage(image);
}

QIcon icon(Glyph glyph, int size) {
    QIcon result;
    // Hover shows the same coloured picture as the normal state.
    result.addPixmap(coloured(glyph, size), QIcon::Normal);
    result.addPixmap(coloured(glyph, size), QIcon::Active);
    result.addPixmap(grey(glyph, size), QIcon::Disabled);
    return result;
}

QPixmap emptyListPicture(QSize size) {
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, size.height());
    back.setColorAt(0, QColor(252, 253, 255));
    back.setColorAt(1, QColor(222, 232, 245));
    // The gradient covers every pixel, so the picture, unlike the glyphs, has no transparent
    // background.
    p.fillRect(picture.rect(), back);
    p.setPen(QPen(QColor(160, 180, 210), 1));
    p.drawRect(picture.rect().adjusted(0, 0, -1, -1));

    // A film strip and a note: this is where audio and video files go. The drawing's own
    // coordinates are pixels around this centre, from (-72, -40) to (76, 34).
    const QPointF centre(size.width() / 2.0, size.height() / 2.0 - 28);
    QSvgRenderer(glyphFile("film-and-note"))
        .render(&p, QRectF(centre - QPointF(72, 40), QSizeF(148, 74)));

    const QStringList texts = emptyListTexts();
    QFont font = p.font();
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(50, 75, 120));
    QRectF line(0, centre.y() + 52, size.width(), 24);
    p.drawText(line, Qt::AlignCenter, texts.constFirst());
    font.setPixelSize(12);
    font.setBold(false);
    p.setFont(font);
    p.setPen(QColor(90, 110, 140));
    for (int i = 1; i < texts.size(); ++i) {
        line.translate(0, i == 1 ? 24 : 20);
        p.drawText(line, Qt::AlignCenter, texts[i]);
    }
    p.end();
    return picture;
}

QStringList emptyListTexts() {
    return {QStringLiteral("列表中还没有文件"),
            QStringLiteral("请点击工具栏上的“添加”按钮，选择要转换的音频或视频文件，"),
            QStringLiteral("也可以把文件或整个文件夹直接拖放到这里")};
}

namespace {

struct CategoryPicture {
    int picture;
    const char* file;  // under categories/: the tile and its symbol
    const char* label;
};

// Picture numbers map to a tile file and a label; numbers not listed fall back to the plain
// profile picture.
const CategoryPicture kCategoryPictures[] = {
    {53, "wav", "WAV"},     {52, "mp3", "MP3"},   {50, "wma", "WMA"},         {1, "audio", "AUDIO"},
    {40, "video", "VIDEO"}, {3, "ipod", "iPod"},  {4, "iphone", "iPhone"},    {5, "psp", "PSP"},
    {11, "flv", "FLV"},     {15, "ipad", "iPad"}, {21, "android", "Android"}, {43, "tv", "TV"},
    {10, "mp4", "MP4"},     {13, "avi", "AVI"},   {45, "h264", "H264"},
};

QIcon iconOf(const QImage& image) {
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

QIcon categoryIcon(int picture) {
    const auto* it = std::find_if(std::begin(kCategoryPictures), std::end(kCategoryPictures),
                                  [picture](const auto& c) { return c.picture == picture; });
    if (it == std::end(kCategoryPictures)) {
        return profileIcon(0);
    }
    QImage image = render(QStringLiteral(":/glyphs/categories/%1.svg").arg(QLatin1String(it->file)),
                          kIconSize);
    // The name under the symbol is written here rather than in the file: text drawn straight
    // onto the pixels is fitted to them and stays readable at this size.
    const QString label = QString::fromLatin1(it->label);
    QPainter p(&image);
    QFont font;
    // A label longer than four letters ("iPhone", "Android") gets 6 px type; "iPod" and shorter
    // get 8 px.
    font.setPixelSize(label.size() > 4 ? 6 : 8);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The label sits in the band from y 21 to 31 of the 32-pixel tile, centred.
    p.drawText(QRectF(0, 21, kIconSize, 10), Qt::AlignCenter, label);
    p.end();
    return iconOf(image);
}

QIcon profileIcon(int picture) {
    // Even numbers get the blue picture and odd ones the green, so 0 and 2 look alike.
    return iconOf(
        render(glyphFile(picture % 2 == 0 ? "profile-blue" : "profile-green"), kIconSize));
}

QIcon applicationIcon() {
    return QIcon(QStringLiteral(":/icons/talwynwav.svg"));
}

}  // namespace talwyn::app::Glyphs
