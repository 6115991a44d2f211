/*
 * Hands the command line to app_main and returns its result as the exit code.
 */
#include "app/startup.h"

int main(int argc, char *argv[]) {
    return orvimet::app_main(argc, argv);
}
