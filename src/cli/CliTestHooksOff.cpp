#include "cli/CliTestHooks.h"

// A build without tests carries no hooks: the environment cannot steer the tool.

namespace talwyn::cli {

void CliTestHooks::install(media::Converter&) {}

}  // namespace talwyn::cli
