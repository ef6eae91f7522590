/*
 * Hands the process's arguments to runProgram and returns its status.
 */
#include "entry/entry.h"

int main(int argc, char** argv) { return zcurve::runProgram(argc, argv); }
