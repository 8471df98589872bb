#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

namespace talwyn::app {

// A cell holding a path or a file name: what does not fit is cut from the folders, so that the
// file name at its end stays readable (rows of one folder would all look alike cut at the right);
// a name too long by itself is cut in its middle. A track of an album keeps its label whole after
// its image's path, which is cut first. The whole text is the cell's tip.
class PathCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

    // The path as it fits into `room` pixels: whole, else as much of its start as fits, "…" and
    // the file name, else the file name cut in its middle.
    static QString shortened(const QString& path, const QFontMetrics& metrics, int room);
};

}  // namespace talwyn::app
