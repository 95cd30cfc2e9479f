#include "platform/console.h"

ConsoleSetup::ConsoleSetup() : previous_output_code_page_(0) {}

ConsoleSetup::~ConsoleSetup() = default;
