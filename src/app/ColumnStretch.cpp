/*
 * Records the view's width and the chosen columns' widths at construction, then widens those
 * columns on every resize of the view by what it has grown since.
 */
#include "app/ColumnStretch.h"

#include <QEvent>
#include <QTableView>

#include <algorithm>

namespace talwyn::app {

ColumnStretch::ColumnStretch(QTableView* view, QList<int> columns)
    : QObject(view), view_(view), columns_(std::move(columns)), firstWidth_(view->width()) {
    for (const int column : columns_) {
        widths_ << view_->columnWidth(column);
    }
    view_->installEventFilter(this);
}

void ColumnStretch::apply() {
    if (columns_.isEmpty()) {
        return;
    }
    // When the view is narrower than at first, nothing is added and the columns return to their
    // first widths.
    const int extra = std::max(0, view_->width() - firstWidth_);
    const int share = extra / int(columns_.size());
    for (int i = 0; i < columns_.size(); ++i) {
        // The first column takes what an uneven share leaves over.
        const int more = i == 0 ? extra - share * (int(columns_.size()) - 1) : share;
        view_->setColumnWidth(columns_[i], widths_[i] + more);
    }
}

bool ColumnStretch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Resize) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace talwyn::app
