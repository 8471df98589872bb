/*
 * Moves the main window's log pane into a separate top-level window, which showUp brings forward
 * scrolled to the newest line.
 */
#include "app/LogWindow.h"

#include "app/ProductInfo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace talwyn::app {

LogWindow::LogWindow(QPlainTextEdit* log, QWidget* parent) : QWidget(parent), log_(log) {
    setObjectName(QStringLiteral("LogWindow"));
    setWindowFlags(Qt::Window);
    setWindowTitle(QStringLiteral("日志 - ") + kProductName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // Adding the pane to this layout takes it out of wherever it was shown before.
    layout->addWidget(log_);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->show();
    resize(720, 420);
}

void LogWindow::showUp() {
    show();
    raise();
    activateWindow();
    // Scrolled after showing, so the window opens at the log's end.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

}  // namespace talwyn::app
