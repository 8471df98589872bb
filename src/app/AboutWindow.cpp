/*
 * Builds the fixed-size "关于软件" dialog from labels placed at set positions. The web site and
 * support-mail lines are rich-text links, and clicking one goes to OpenOnDesktop with a short name
 * of what is being opened, not to Qt's own link opener. The OK button accepts the dialog.
 */
#include "app/AboutWindow.h"

#include "app/Desktop.h"
#include "app/Glyphs.h"
#include "app/OpenOnDesktop.h"
#include "app/ProductInfo.h"
#include "app/WebSite.h"

#include <QLabel>
#include <QPushButton>

namespace talwyn::app {
namespace {

// Each label is a child of the parent, so the dialog owns and deletes it, and it sits at a fixed
// position with no layout.
QLabel* addLabel(QWidget* parent, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

QLabel* addLink(QWidget* parent, Desktop& desktop, Dialogs& dialogs, const QString& what,
                const QString& text, const QUrl& target, QRect geometry) {
    // The address goes into the href fully encoded and the shown text is HTML-escaped, so a
    // character such as & in either cannot break the markup.
    auto* link = addLabel(parent,
                          QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(target.toString(QUrl::FullyEncoded), text.toHtmlEscaped()),
                          geometry);
    link->setTextFormat(Qt::RichText);
    // Qt does not open the link itself, so a click only emits linkActivated, which the connection
    // below handles.
    link->setOpenExternalLinks(false);
    // With the parent as context, the connection ends when the dialog is destroyed. The desktop
    // and dialogs are captured by reference, so they must outlive the dialog.
    QObject::connect(link, &QLabel::linkActivated, parent,
                     [&desktop, &dialogs, parent, what](const QString& address) {
                         OpenOnDesktop(desktop, dialogs, parent, QUrl(address), what);
                     });
    return link;
}

}  // namespace

AboutWindow::AboutWindow(Desktop& desktop, Dialogs& dialogs, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("关于软件"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(332, 259);

    // The label has no text, only a 64×64 icon that fills its 64×64 rectangle.
    auto* logo = addLabel(this, {}, QRect(24, 24, 64, 64));
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setPixmap(Glyphs::applicationIcon().pixmap(64, 64));

    auto* name = addLabel(this, kProductName, QRect(100, 30, 220, 24));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    name->setFont(bold);
    addLabel(this, kVersionText, QRect(100, 60, 200, 20));

    addLabel(this, QStringLiteral("官方网站："), QRect(24, 116, 90, 20));
    addLink(this, desktop, dialogs, QStringLiteral("官方网站"), WebSite::text(), WebSite::url(),
            QRect(114, 116, 210, 20));
    addLabel(this, QStringLiteral("支持E-Mail："), QRect(24, 146, 90, 20));
    // The link shows the plain address, and its target adds "mailto:" in front of it.
    addLink(this, desktop, dialogs, QStringLiteral("邮件地址"), kSupportMail,
            QUrl(QStringLiteral("mailto:") + kSupportMail), QRect(114, 146, 210, 20));

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setGeometry(126, 208, 80, 28);
    // As the default button, Enter accepts the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace talwyn::app
