/*
 * Turns the options' choice into the action after a batch. A stop by the user always gives
 * Nothing, and shutting down needs at least one converted file, so choice 1 with converted 0 gives
 * Nothing.
 */
#include "conversion/AfterCompletion.h"

namespace talwyn::conversion {

AfterCompletion AfterCompletionFor(int choice, bool stoppedByUser, int converted) {
    if (stoppedByUser) {
        return AfterCompletion::Nothing;
    }
    switch (choice) {
        case 0:
            return AfterCompletion::OpenFolder;
        case 1:
            return converted > 0 ? AfterCompletion::ShutDown : AfterCompletion::Nothing;
        case 2:
            return AfterCompletion::PlaySound;
        default:
            return AfterCompletion::Nothing;
    }
}

}  // namespace talwyn::conversion
