#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

namespace talwyn::app {

// Lets a window laid out at fixed places grow: what the host has beyond its natural size moves
// or widens the widgets given to it, each by its own rule, from the places they had when given.
// Below the natural size nothing moves (the window is then scrolled instead).
class WindowStretch : public QObject {
    Q_OBJECT
  public:
    enum Rule {
        MoveX = 1,  // keeps its distance to the right edge
        MoveY = 2,  // keeps its distance to the bottom edge
        GrowX = 4,  // takes the extra width
        GrowY = 8,  // takes the extra height
    };

    WindowStretch(QWidget* host, QSize natural, QObject* parent = nullptr);

    // The widget follows the rules (an OR of Rule) from its present geometry, which must be the
    // one it has at the natural size.
    void add(QWidget* widget, int rules);
    // The widgets that were the host's children now live in another host, shifted by offset
    // (the window's panels moved into a scrolled area).
    void moveTo(QWidget* host, QSize natural, QPoint offset);
    // What the host has beyond its natural size, and the places that follow from it.
    QSize extra() const;
    void apply();
    // Every widget back at its natural place, whatever the host's size.
    void restore();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place(QSize more);
    struct Placed {
        QPointer<QWidget> widget;
        QRect natural;
        int rules = 0;
    };
    QPointer<QWidget> host_;
    QSize natural_;
    std::vector<Placed> placed_;
};

}  // namespace talwyn::app
