/*
 * Reads TALWYN_TEST_HOLD_AT at install. When it holds a task number and a path, a stage hook is
 * set on the converter that, at that task's first packet, pauses it once and writes a marker line
 * to the path.
 */
#include "cli/CliTestHooks.h"

#include "media/Converter.h"

#include <QByteArray>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

namespace talwyn::cli {

void CliTestHooks::install(media::Converter& converter) {
    const QByteArray hold = qgetenv("TALWYN_TEST_HOLD_AT");
    const qsizetype colon = hold.indexOf(':');
    bool number = false;
    // A missing colon, an empty number part or a non-number leaves number false and installs
    // nothing; "3:x" holds task 3 and writes to x.
    const int held = colon > 0 ? hold.left(colon).toInt(&number) : -1;
    if (!number || held < 0) {
        return;
    }
    const std::string marker = hold.mid(colon + 1).toStdString();
    auto reached = std::make_shared<std::atomic<bool>>(false);
    converter.setStageHook([&converter, held, marker, reached](int task, media::TaskStage stage) {
        // exchange lets only the first matching call go on, even if the stage is reported again or
        // from several threads.
        if (task != held || stage != media::TaskStage::Packet || reached->exchange(true)) {
            return;
        }
        // Paused first: the task cannot end before the stop, which ends the pause as well.
        converter.Pause();
        // On a FIFO, open waits until the test opens it for reading. Without O_TRUNC, an existing
        // file has only its start overwritten.
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const char line[] = "held\n";
            [[maybe_unused]] const ssize_t written = ::write(fd, line, sizeof line - 1);
            ::close(fd);
        }
    });
}

}  // namespace talwyn::cli
