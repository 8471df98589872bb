#pragma once

#include "app/MainWindow.h"
#include "media/Converter.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace talwyn::test {

// Clicks on the window's thread while a task's worker is writing it: once the task writes its
// first packet, its click runs on the GUI thread and the worker goes on only after it. One click
// per task and place(); placing them again arms them for the next batch.
struct ClickWhileWriting {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, std::function<void()>> clicks;  // by task index
    std::set<int> clicked;

    void place(app::MainWindow& window, int task, std::function<void()> click) {
        place(window, {{task, std::move(click)}});
    }
    void place(app::MainWindow& window, std::map<int, std::function<void()>> byTask) {
        {
            std::lock_guard lock(mutex);
            clicks = std::move(byTask);
            clicked.clear();
        }
        window.converter().setStageHook([this, &window](int index, media::TaskStage stage) {
            std::unique_lock lock(mutex);
            if (stage != media::TaskStage::Packet || !clicks.count(index) || clicked.count(index)) {
                return;
            }
            QMetaObject::invokeMethod(
                &window,
                [this, index, click = clicks.at(index)] {
                    click();
                    std::lock_guard clickedLock(mutex);
                    clicked.insert(index);
                    changed.notify_all();
                },
                Qt::QueuedConnection);
            changed.wait_for(lock, std::chrono::minutes(2),
                             [this, index] { return clicked.count(index) > 0; });
        });
    }
};

}  // namespace talwyn::test
