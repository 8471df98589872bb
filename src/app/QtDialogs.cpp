/*
 * Implements each Dialogs call with a Qt widget. Modal boxes and file dialogs run their own event
 * loop and return the choice, while notices are modeless and return at once. Every file and folder
 * dialog goes through prepareFileDialog, and a cancel becomes nullopt or an empty list.
 */
#include "app/QtDialogs.h"

#include "app/OpenFilter.h"
#include "app/ProductInfo.h"
#include "app/SkinSelectDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace talwyn::app {
namespace {

// Qt's own dialog rather than the desktop's: its texts follow the program's Chinese translation
// whatever the desktop's language, and its filter list shows the descriptions as written.
void prepareFileDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
}

QStringList openFileDialog(QWidget* parent, const QString& title, const QString& filter,
                           const QString& start, bool several) {
    QFileDialog dialog(parent, title, start);
    prepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // Entries are separated by ";;", and empty ones are skipped.
    const QStringList entries = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    dialog.setNameFilters(entries);
    // Hiding the patterns, Qt also folds every run of white space into one plain blank, which
    // would change a description's ideographic space; the list gets the descriptions back.
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types && types->count() == entries.size()) {
        // The file-type combo is found by Qt's internal object name; when it is missing, or its
        // count differs from the entries, the list keeps Qt's texts.
        for (int i = 0; i < entries.size(); ++i) {
            types->setItemText(i, OpenFilterDescription(entries[i]));
        }
    }
    // A cancel gives an empty list, which openFile turns into nullopt.
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

}  // namespace

void QtDialogs::information(QWidget* parent, const QString& text) {
    // Information boxes carry a fixed caption, while warnings carry the product's name.
    QMessageBox::information(parent, QStringLiteral("提示"), text);
}

void QtDialogs::warning(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, kProductName, text);
}

namespace {

void showNotice(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                const QString& text) {
    // The box deletes itself when closed, so nothing here keeps or frees it.
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

}  // namespace

void QtDialogs::notice(QWidget* parent, const QString& text) {
    showNotice(parent, QMessageBox::Information, QStringLiteral("提示"), text);
}

void QtDialogs::warningNotice(QWidget* parent, const QString& text) {
    showNotice(parent, QMessageBox::Warning, kProductName, text);
}

int QtDialogs::runModal(QDialog& dialog) {
    return dialog.exec();
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* parent, const QString& title,
                                               const QString& start) {
    QFileDialog dialog(parent, title, start);
    prepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // cleanPath drops redundant separators and dots, so a trailing slash never reaches the caller.
    return QDir::cleanPath(dialog.selectedFiles().constFirst());
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const QString& title,
                                           const QString& filter, const QString& start) {
    const QStringList files = openFileDialog(parent, title, filter, start, false);
    if (files.isEmpty()) {
        return std::nullopt;
    }
    return files.constFirst();
}

QStringList QtDialogs::openFiles(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& start) {
    return openFileDialog(parent, title, filter, start, true);
}

bool QtDialogs::shutdownCountdown(QWidget* parent, int seconds) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), {}, QMessageBox::Cancel,
                    parent);
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    int left = seconds;
    const auto show = [&] {
        box.setText(QStringLiteral("转换完成，计算机将在 %1 秒后关闭。").arg(left));
    };
    show();
    QTimer tick;
    // With seconds set to 3, the text shows 3, then 2 and 1 at each tick, and the third tick ends
    // the box as Ok, so the call returns true; Cancel makes it return false. A count of 0 or less
    // still waits one tick. The timer and the counter live on this stack, which exec keeps alive
    // while the lambda can run.
    QObject::connect(&tick, &QTimer::timeout, &box, [&] {
        if (--left <= 0) {
            box.done(QMessageBox::Ok);
            return;
        }
        show();
    });
    tick.start(1000);
    return box.exec() == QMessageBox::Ok;
}

std::optional<int> QtDialogs::chooseSkin(QWidget* parent, const QStringList& names, int current) {
    SkinSelectDialog dialog(names, current, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.chosen();
}

std::optional<int> QtDialogs::chooseItem(QWidget* parent, const QString& title,
                                         const QString& label, const QStringList& items,
                                         int current) {
    bool chosen = false;
    const QString item =
        QInputDialog::getItem(parent, title, label, items, current, false, &chosen);
    if (!chosen) {
        return std::nullopt;
    }
    // The list is not editable, so the text is always one of the items; when texts are duplicated,
    // the first one's index is given.
    return int(items.indexOf(item));
}

}  // namespace talwyn::app
