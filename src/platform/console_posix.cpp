#include "platform/console.h"

ConsoleSetup::ConsoleSetup() = default;

ConsoleSetup::~ConsoleSetup() = default;
