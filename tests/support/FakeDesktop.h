#pragma once

#include "app/Desktop.h"

#include <QList>
#include <QStringList>

namespace talwyn::test {

// Records what the program asked of the desktop; opens, plays and powers off nothing.
class FakeDesktop : public app::Desktop {
  public:
    QList<QUrl> opened;
    QStringList sounds;
    int powerOffs = 0;
    QStringList notifications;  // summary, a line break, body
    bool awake = false;
    QList<bool> awakeAsked;

    bool opens = true;  // false: as a desktop without a file manager or browser

    bool openUrl(const QUrl& url) override {
        opened << url;
        return opens;
    }
    void playSound(const QString& path) override { sounds << path; }
    void powerOff() override { ++powerOffs; }
    void notify(const QString& summary, const QString& body) override {
        notifications << summary + QLatin1Char('\n') + body;
    }
    void keepAwake(bool on) override {
        awake = on;
        awakeAsked << on;
    }
};

}  // namespace talwyn::test
