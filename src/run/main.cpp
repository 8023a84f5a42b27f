/*
 * Reads the arguments into an object local to main, so the pointers handed on last the whole run.
 */
#include "run/command_line.h"
#include "run/command_run.h"
#include "textio/system/program_arguments.h"

int main(int argc, char** argv) {
  kromatix::ProgramArguments arguments;
  kromatix::ReadProgramArguments(argc, argv, {kromatix::kShortOptions, kromatix::kOptions}, arguments);
  return kromatix::RunCommand(arguments.count, arguments.pointers.data());
}
