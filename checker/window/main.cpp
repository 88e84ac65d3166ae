/*
 * Hands the command line to program_entry and returns its exit code.
 */
#include "checker/window/program_entry.h"

int main(int argc, char** argv) {
    return checker::program_entry(argc, argv);
}
