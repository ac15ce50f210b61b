/*
 * Starts the application with the program's settings; main returns 0 if start_application returns.
 */
#include "startup.hpp"

int main() {
    zorvel::start_application(zorvel::program_settings());
}
