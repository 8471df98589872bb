#include "app/TestHooks.h"

// A build without tests carries no hooks: the environment cannot steer the program.

namespace talwyn::app {

TestHooks::TestHooks(MainWindow& window) : window_(window) {}

void TestHooks::selectProfile() {}

void TestHooks::writeRows() {}

void TestHooks::startConverting() {}

void TestHooks::reportPaths(const QString&) {}

}  // namespace talwyn::app
