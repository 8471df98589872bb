/*
 * Holds one process-wide hook under a mutex; inputChecked copies it under the lock and calls it
 * outside, so a hook may run while another thread replaces it.
 */
#include "media/input/InputCheckedHook.h"

#include <mutex>

namespace talwyn::media {
namespace {

std::mutex mutex;
std::function<void(const std::string&)> checkedHook;

}  // namespace

void inputChecked(const std::string& path) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(mutex);
        hook = checkedHook;
    }
    if (hook) {
        hook(path);
    }
}

void setInputCheckedHook(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex);
    checkedHook = std::move(hook);
}

}  // namespace talwyn::media
