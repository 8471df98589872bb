#pragma once

#include <QString>
#include <QUrl>

namespace talwyn::app {

// Where "官方网站" leads: the address the build was given (the CMake option TALWYN_WEBSITE), or,
// without one, the about section of the help page that comes with the program, so that the link
// never points at a site that does not exist.
struct WebSite {
    static QUrl url();
    // The link's words.
    static QString text();
};

}  // namespace talwyn::app
