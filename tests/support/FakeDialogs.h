/*
 * Stands in for app::Dialogs in tests: each override records what it was asked (texts, titles,
 * start folders, offered names and items) in public fields and returns the answer the test stored
 * beforehand. A test fills the answer fields, runs the code under test, then reads the recorded
 * fields. Unset optional answers come back empty, and a modal dialog is rejected unless onModal is
 * set.
 */
#pragma once

#include "app/Dialogs.h"

#include <QDialog>

#include <functional>

namespace talwyn::test {

// Answers every dialog from what the test set up, and remembers what was asked.
class FakeDialogs : public app::Dialogs {
  public:
    QStringList informations;
    QStringList warnings;
    QStringList notices;
    QStringList warningNotices;
    QStringList modalShown;  // object names of the dialogs shown modally
    // Decides runModal's result and may act on the dialog first; when unset, every modal dialog is
    // rejected.
    std::function<int(QDialog&)> onModal;
    std::optional<QString> folderAnswer;
    QString folderTitle;
    QStringList startFolders;  // where each file or folder dialog was asked to start
    std::optional<int> skinAnswer;
    std::optional<int> itemAnswer;  // chooseItem's answer
    QStringList itemsOffered;       // and what it was offered, the current entry first
    std::optional<QString> fileAnswer;
    QStringList filesAnswer;
    bool shutdownAnswer = true;
    int shutdownAsked = 0;
    // -2 until chooseSkin is called, then the current index it was given.
    int skinOffered = -2;
    QStringList skinNames;

    void information(QWidget*, const QString& text) override { informations << text; }
    void warning(QWidget*, const QString& text) override { warnings << text; }
    void notice(QWidget*, const QString& text) override { notices << text; }
    void warningNotice(QWidget*, const QString& text) override { warningNotices << text; }
    int runModal(QDialog& dialog) override {
        modalShown << dialog.objectName();
        return onModal ? onModal(dialog) : int(QDialog::Rejected);
    }
    std::optional<QString> chooseFolder(QWidget*, const QString& title,
                                        const QString& start) override {
        folderTitle = title;
        startFolders << start;
        return folderAnswer;
    }
    std::optional<QString> openFile(QWidget*, const QString&, const QString&,
                                    const QString& start) override {
        startFolders << start;
        return fileAnswer;
    }
    QStringList openFiles(QWidget*, const QString&, const QString&, const QString& start) override {
        startFolders << start;
        return filesAnswer;
    }
    bool shutdownCountdown(QWidget*, int) override {
        // Counts each call; every call gets the same answer.
        ++shutdownAsked;
        return shutdownAnswer;
    }
    std::optional<int> chooseSkin(QWidget*, const QStringList& names, int current) override {
        skinNames = names;
        skinOffered = current;
        return skinAnswer;
    }
    std::optional<int> chooseItem(QWidget*, const QString&, const QString&,
                                  const QStringList& items, int current) override {
        itemsOffered = items;
        // An out-of-range current, such as -1, leaves the order as offered.
        if (current >= 0 && current < items.size()) {
            // Puts the current entry first: items {a, b, c} with current 2 are recorded as {c, a,
            // b}.
            itemsOffered.move(current, 0);
        }
        return itemAnswer;
    }
};

}  // namespace talwyn::test
