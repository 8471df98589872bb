#pragma once

#include "app/Desktop.h"

#include <QDBusUnixFileDescriptor>

#include <memory>

class QSoundEffect;

namespace talwyn::app {

// The real desktop: the default applications, Qt Multimedia, the session bus's notification
// server and systemd-logind on the system bus (DBUS_SYSTEM_BUS_ADDRESS names another one).
class SystemDesktop : public Desktop {
  public:
    SystemDesktop();
    ~SystemDesktop() override;

    bool openUrl(const QUrl& url) override;
    void playSound(const QString& path) override;
    void powerOff() override;
    void notify(const QString& summary, const QString& body) override;
    void keepAwake(bool on) override;

    // Whether logind's inhibitor lock is held now (it comes a moment after keepAwake(true)).
    bool holdsInhibitor() const { return inhibitor_.isValid(); }

  private:
    std::unique_ptr<QSoundEffect> sound_;
    // logind's lock: it holds as long as this descriptor is open.
    QDBusUnixFileDescriptor inhibitor_;
    bool awake_ = false;
    unsigned requests_ = 0;             // the Inhibit asked last; an older answer comes too late
    std::unique_ptr<QObject> replies_;  // owns the pending answers, which die with it
};

}  // namespace talwyn::app
