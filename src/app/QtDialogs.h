/*
 * Binds the abstract Dialogs operations to Qt widgets, so that window code reaches them only
 * through that interface.
 */
#pragma once

#include "app/Dialogs.h"

namespace talwyn::app {

// The real dialogs: Qt's message boxes and file dialogs, and the skin list.
class QtDialogs : public Dialogs {
  public:
    void information(QWidget* parent, const QString& text) override;
    void warning(QWidget* parent, const QString& text) override;
    void notice(QWidget* parent, const QString& text) override;
    void warningNotice(QWidget* parent, const QString& text) override;
    // Returns what the dialog's exec gives, so the caller compares it with QDialog's result codes.
    int runModal(QDialog& dialog) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title,
                                        const QString& start) override;
    std::optional<QString> openFile(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& start) override;
    QStringList openFiles(QWidget* parent, const QString& title, const QString& filter,
                          const QString& start) override;
    // True when the countdown ran out, false when the user cancelled.
    bool shutdownCountdown(QWidget* parent, int seconds) override;
    std::optional<int> chooseSkin(QWidget* parent, const QStringList& names, int current) override;
    // The chosen item's index in items, or nullopt on cancel.
    std::optional<int> chooseItem(QWidget* parent, const QString& title, const QString& label,
                                  const QStringList& items, int current) override;
};

}  // namespace talwyn::app
