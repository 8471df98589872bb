#pragma once

#include <string>
#include <string_view>

// Text that came from outside (file names, and the engine's messages that quote them) as it may
// safely go to a terminal: a name can hold any byte but '/' and NUL, and an ESC or BEL in one
// would otherwise be obeyed by the terminal instead of shown.

namespace talwyn::cli {

// Every byte below 0x20, DEL, each byte of a C1 control (U+0080..U+009F) and each byte that is
// not part of well-formed UTF-8 becomes "\xNN" (two lowercase hex digits); a backslash becomes
// "\\", so what is shown reads back to exactly one name. Everything else, Chinese included, is
// left as it is.
std::string shownText(std::string_view bytes);

}  // namespace talwyn::cli
