/*
 * Both the link and its words come from the build's TALWYN_WEBSITE string when it is not empty;
 * otherwise the link points to the bundled help page's "about" fragment, under fixed words.
 */
#include "app/WebSite.h"

#include "app/AppPaths.h"
#include "app/ProductInfo.h"

namespace talwyn::app {
namespace {

const QString kBuildAddress = QStringLiteral(TALWYN_WEBSITE);

}  // namespace

QUrl WebSite::url() {
    if (!kBuildAddress.isEmpty()) {
        return QUrl(kBuildAddress);
    }
    QUrl help = QUrl::fromLocalFile(AppPaths::dataFile(kHelpFile));
    help.setFragment(QStringLiteral("about"));
    return help;
}

QString WebSite::text() {
    return kBuildAddress.isEmpty() ? QStringLiteral("帮助：关于本软件") : kBuildAddress;
}

}  // namespace talwyn::app
