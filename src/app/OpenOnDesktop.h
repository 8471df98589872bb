#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace talwyn::app {

class Desktop;
class Dialogs;

// Opens a folder, a file or an address with the desktop's program for it. When none opens it (no
// file manager or browser installed, or the folder is gone), a box names what was to be opened and
// where, so the user can go there by other means. what: "输出目录", "帮助文件" and the like.
void OpenOnDesktop(Desktop& desktop, Dialogs& dialogs, QWidget* parent, const QUrl& url,
                   const QString& what);

}  // namespace talwyn::app
