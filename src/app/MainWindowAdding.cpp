// What an add command means to the window: the list locks its other commands while rows come,
// and what was asked meanwhile (closing, files of another start) follows its end.

#include "app/MainWindow.h"
#include "app/PreparedAlbums.h"

namespace talwyn::app {

bool MainWindow::runAdding(std::vector<AddStep> steps, AddingQueue::Then then) {
    if (adding_->running()) {
        appendLog(QStringLiteral("***An add is already under way"));
        return false;
    }
    sheetsAdded_.clear();
    PreparedAlbums::shared().forgetFolders();
    adding_->start(std::move(steps), std::move(then));
    applyBatchState();
    return true;
}

void MainWindow::addingFinished(bool complete, const AddingQueue::Then& then) {
    applyBatchState();
    if (closeAfterAdding_) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (!addAfterwards_.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, files = std::exchange(addAfterwards_, {})] { addFromAnotherStart(files); },
            Qt::QueuedConnection);
    }
    if (then) {
        then(complete);
    }
    emit addingEnded();
}

}  // namespace talwyn::app
