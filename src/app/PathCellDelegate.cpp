/*
 * Shortens the job list's path cells to fit their width with a middle ellipsis. The text end is
 * kept: the file name and, on a track's row, the track label after it. shortened() trims the
 * folders before the last slash first.
 */
#include "app/PathCellDelegate.h"

#include "joblist/JobListModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

namespace talwyn::app {

void PathCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideMiddle;
    const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
    // The room the style leaves for the text: its margin on either side of the cell.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, option->widget) + 1;
    // The text's room is the cell width minus the style's margin on both sides.
    const int room = option->rect.width() - 2 * margin;
    if (room <= 0) {
        return;
    }
    const QFontMetrics metrics(option->font);
    const QString label = index.data(joblist::kTrackLabelRole).toString();
    // Text that does not end with the row's label is shortened as one path.
    if (label.isEmpty() || !option->text.endsWith(label)) {
        option->text = shortened(option->text, metrics, room);
        return;
    }
    // The path only when a little of it fits beside the label; else the label alone.
    const QString tail = QLatin1Char(' ') + label;
    const QString path = option->text.chopped(tail.size());
    const int pathRoom = room - metrics.horizontalAdvance(tail);
    option->text = pathRoom >= metrics.horizontalAdvance(QChar(0x2026) + QStringLiteral("/abc"))
                       ? shortened(path, metrics, pathRoom) + tail
                       : metrics.elidedText(label, Qt::ElideMiddle, room);
}

// Drops folder characters before the last slash, one at a time, until "start…/name" fits. Failing
// that, it middle-elides the name alone.
QString PathCellDelegate::shortened(const QString& path, const QFontMetrics& metrics, int room) {
    if (metrics.horizontalAdvance(path) <= room) {
        return path;
    }
    const QString ellipsis(QChar(0x2026));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QString tail = ellipsis + path.mid(slash);
        for (qsizetype kept = slash; kept >= 0; --kept) {
            const QString shown = path.left(kept) + tail;
            if (metrics.horizontalAdvance(shown) <= room) {
                return shown;
            }
        }
    }
    return metrics.elidedText(path.mid(slash + 1), Qt::ElideMiddle, room);
}

}  // namespace talwyn::app
