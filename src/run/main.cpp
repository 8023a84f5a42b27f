#include "run/command_run.h"

int main(int argc, char** argv) { return kromatix::RunCommand(argc, argv); }
