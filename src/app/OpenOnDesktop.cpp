#include "app/OpenOnDesktop.h"

#include "app/Desktop.h"
#include "app/Dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace talwyn::app {

void OpenOnDesktop(Desktop& desktop, Dialogs& dialogs, QWidget* parent, const QUrl& url,
                   const QString& what) {
    if (desktop.openUrl(url)) {
        return;
    }
    const bool local = url.isLocalFile();
    const QString place =
        local ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString(QUrl::PreferLocalFile);
    const QString why = local && !QFileInfo::exists(url.toLocalFile())
                            ? QStringLiteral("它不存在。")
                            : QStringLiteral("系统中没有可以打开它的程序（文件管理器或浏览器）。");
    // A box that waits for nobody: it may come at the end of a batch, while the window goes on.
    dialogs.warningNotice(parent, QStringLiteral("无法打开%1：\n%2\n\n%3").arg(what, place, why));
}

}  // namespace talwyn::app
