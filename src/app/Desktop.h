#pragma once

#include <QString>
#include <QUrl>

namespace talwyn::app {

// What the program asks of the desktop: open documents, folders and web pages, play a sound, tell
// the user in a desktop notification, keep the machine awake, and power it off. Tests use a fake
// that only records.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // False when nothing on the desktop could open it (no file manager or browser for it).
    virtual bool openUrl(const QUrl& url) = 0;
    // Plays a WAV file without waiting for it.
    virtual void playSound(const QString& path) = 0;
    // Asks the system to power off; other programs may still refuse.
    virtual void powerOff() = 0;
    // A notification on the desktop; nothing where no notification server runs.
    virtual void notify(const QString& summary, const QString& body) = 0;
    // While on, the machine neither sleeps nor counts the user as idle; off lets it again.
    // Asking twice the same is the same as once.
    virtual void keepAwake(bool on) = 0;
};

}  // namespace talwyn::app
