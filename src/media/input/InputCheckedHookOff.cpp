/*
 * For builds without the test hook: inputChecked does nothing.
 */
#include "media/input/InputCheckedHook.h"

namespace talwyn::media {

void inputChecked(const std::string&) {}

}  // namespace talwyn::media
