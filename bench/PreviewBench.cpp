// The preview pane: how soon the first picture of a file is shown after it is opened, and how
// much of a core playing a clip in the pane takes. Usage: talwyn-preview-bench CLIP

#include "app/MainWindow.h"
#include "media/player/Player.h"
#include "preview/PreviewScreen.h"
#include "support/FakeDesktop.h"
#include "support/FakeDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// This is the process's user plus system CPU time, in seconds.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: talwyn-preview-bench CLIP\n", stderr);
        return 2;
    }
    // The window keeps its option.ini in a temporary folder, so the run leaves the user's settings
    // alone.
    QTemporaryDir config;
    talwyn::test::FakeDialogs dialogs;
    talwyn::test::FakeDesktop desktop;
    talwyn::app::MainWindow window({dialogs, desktop, config.filePath("option.ini")});
    window.show();
    const QString clip = QString::fromLocal8Bit(argv[1]);
    window.fields().T_Movie_PLayer_FileName = clip;

    std::vector<double> waits;
    for (int i = 0; i < 10; ++i) {
        // Stopping before each open and then processing events means every open starts from an
        // empty screen.
        window.player().Stop(true);
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        window.OpenPreview();
        // The loop waits for a picture for at most 5 s. An open that times out is still recorded,
        // at about 5000 ms.
        while (window.ui().screen->picture().isNull() && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        waits.push_back(clock.nsecsElapsed() / 1e6);
    }
    // With 10 waits, index 5 is the sixth smallest.
    std::sort(waits.begin(), waits.end());
    std::printf("first picture after opening: median %.1f ms, worst %.1f ms (10 opens)\n",
                waits[waits.size() / 2], waits.back());

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    window.PreviewPlay();
    QTimer::singleShot(10000, &application, &QCoreApplication::quit);
    application.exec();
    // CPU seconds per wall-clock second: 1.0 means one core fully busy, and 2.5 s of CPU over 10 s
    // gives 0.25.
    const double used = (cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
    std::printf("playing in the pane: %.2f of a core on average over 10 s (slider at %d of 200)\n",
                used, window.ui().slider->value());
    return 0;
}
