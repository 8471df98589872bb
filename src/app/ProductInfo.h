/*
 * Inline constants give every translation unit one shared copy of the product's name, version
 * text, support contact and help file name.
 */
#pragma once

#include <QString>

namespace talwyn::app {

inline const QString kProductName = QStringLiteral("TalwynWAV格式转换器");
inline const QString kVersionText = QStringLiteral("Ver:1.0.0.0");
inline const QString kSupportMail = QStringLiteral("support@talwynwav.example");
inline const QString kHelpFile = QStringLiteral("help.html");

}  // namespace talwyn::app
