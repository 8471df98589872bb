/*
 * Paints a progress cell as a translucent bar under its text. If the last blank-separated word is
 * a number with a percent sign, it sets the bar's width, and any word before it selects the
 * analysing colour.
 */
#include "app/ProgressDelegate.h"

#include <QPainter>

namespace talwyn::app {

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QString text = index.data().toString();
    // "42%", or "分析 42%" while the file's loudness is measured first (a bar of its own colour).
    const QString last = text.section(QLatin1Char(' '), -1);
    bool number = false;
    const int percent = last.endsWith(QLatin1Char('%')) ? last.chopped(1).toInt(&number) : 0;
    if (number) {
        const QRect bar = option.rect.adjusted(2, 3, -2, -3);
        // "42%" alone is green, while a leading word before "42%" makes the two lengths differ, so
        // the bar is blue. In a 204 px cell, the 200 px bar fills 84 px.
        const bool analysing = last.size() != text.size();
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(analysing ? QColor(120, 160, 220, 150) : QColor(120, 200, 120, 150));
        painter->drawRect(QRect(
            bar.topLeft(), QSize(bar.width() * std::clamp(percent, 0, 100) / 100, bar.height())));
        painter->restore();
    }
    QStyledItemDelegate::paint(painter, option, index);
}

}  // namespace talwyn::app
