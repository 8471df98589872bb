/*
 * Keeps, for each widget given, its geometry at the host's natural size and its rule bits. On each
 * resize of the host, every geometry is computed anew from that stored place plus the extra size,
 * so moves never add up. moveTo shifts the stored places into a new host's coordinates and drops
 * the widgets left in the old one. Widgets are held through QPointer, so one destroyed meanwhile
 * is skipped.
 */
#include "app/WindowStretch.h"

#include <QEvent>

#include <algorithm>

namespace talwyn::app {

WindowStretch::WindowStretch(QWidget* host, QSize natural, QObject* parent)
    : QObject(parent), host_(host), natural_(natural) {
    host_->installEventFilter(this);
}

void WindowStretch::add(QWidget* widget, int rules) {
    // The present geometry is stored as the natural place, then the widget is placed at once for
    // the host's present size.
    placed_.push_back({widget, widget->geometry(), rules});
    apply();
}

void WindowStretch::moveTo(QWidget* host, QSize natural, QPoint offset) {
    if (host_) {
        host_->removeEventFilter(this);
    }
    const QWidget* old = host_;
    for (Placed& placed : placed_) {
        // A widget already moved to the new host keeps its place, shifted into that host's
        // coordinates by offset.
        if (placed.widget && placed.widget->parentWidget() == host) {
            placed.natural.translate(offset);
        } else if (placed.widget && placed.widget->parentWidget() == old) {
            placed.widget = nullptr;  // it stayed behind: no longer this stretch's to place
        }
    }
    host_ = host;
    natural_ = natural;
    host_->installEventFilter(this);
    apply();
}

QSize WindowStretch::extra() const {
    if (!host_) {
        return {};
    }
    // Clamped at 0 on each axis: a 700×500 host with a natural size of 800×480 gives 0×20, so
    // nothing moves sideways.
    return {std::max(0, host_->width() - natural_.width()),
            std::max(0, host_->height() - natural_.height())};
}

void WindowStretch::apply() {
    place(extra());
}

void WindowStretch::restore() {
    place({});
}

void WindowStretch::place(QSize more) {
    for (const Placed& placed : placed_) {
        if (!placed.widget) {
            continue;
        }
        QRect place = placed.natural;
        // For example, MoveX|GrowY from (10,20) at 100×30 with 50×40 extra gives (60,20) at
        // 100×70.
        place.translate(placed.rules & MoveX ? more.width() : 0,
                        placed.rules & MoveY ? more.height() : 0);
        place.setSize(place.size() + QSize(placed.rules & GrowX ? more.width() : 0,
                                           placed.rules & GrowY ? more.height() : 0));
        placed.widget->setGeometry(place);
    }
}

bool WindowStretch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        apply();
    }
    // The event is passed on, so the host itself still gets its resize.
    return QObject::eventFilter(watched, event);
}

}  // namespace talwyn::app
