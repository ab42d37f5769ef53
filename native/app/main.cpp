/*
 * Process entry point; the status from run_application() becomes the exit code.
 */
#include "app/application.h"

int main() { return zt::run_application(); }
