#pragma once

#include <QList>
#include <QObject>

class QTableView;

namespace talwyn::app {

// The list's chosen columns share what the list has grown beyond its first width; the others
// keep theirs. The widths at construction are the least each column gets.
class ColumnStretch : public QObject {
    Q_OBJECT
  public:
    ColumnStretch(QTableView* view, QList<int> columns);

    void apply();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTableView* view_;
    QList<int> columns_;
    QList<int> widths_;  // of columns_, at the first width
    int firstWidth_;
};

}  // namespace talwyn::app
