#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QProgressBar;

// The add commands' engine room: files are probed on worker threads while the window goes on,
// and each file's step runs on the GUI thread in the command's order, between other events.
// Nothing here waits: a probe that ends brings the next turn, and the command's last part runs
// when its last file is in.

namespace talwyn::app {

class AddingQueue : public QObject {
    Q_OBJECT
  public:
    // One file of an add command: what is done for it on the GUI thread once the file (when
    // named) has been probed. False ends the command.
    struct Step {
        QString file;
        std::function<bool()> run;
    };
    // The command's last part: complete when the last step has run, not when a step ended the
    // command or the add was cancelled.
    using Then = std::function<void(bool complete)>;
    // Called once an add has ended, before nothing else, with the command's last part.
    using Ended = std::function<void(bool complete, const Then& then)>;

    // The bar shows how far a larger add has come.
    AddingQueue(QProgressBar* bar, Ended ended, QObject* parent = nullptr);
    ~AddingQueue() override;

    // Starts the steps; false when an add is under way already (this one is not begun).
    bool start(std::vector<Step> steps, Then then);
    bool running() const { return run_ != nullptr; }
    // The add stops after the file it is on; it ends in the next turn.
    void cancel();
    // The add under way is dropped without its ending: its probes post to nothing any more.
    void abandon();

  private:
    struct Run;
    void postTurn();
    void turn();
    void finish();
    void showProgress(size_t done, size_t total);

    QProgressBar* bar_;
    Ended ended_;
    std::shared_ptr<Run> run_;
    bool cancelled_ = false;
};

}  // namespace talwyn::app
