/*
 * Copies argv's pointers but not its strings, so those must outlive the result, and leaves texts
 * empty.
 */
#include "textio/system/program_arguments.h"

namespace kromatix {

void ReadProgramArguments(int argc, char** argv, const OptionTable&, ProgramArguments& arguments) {
  arguments.texts.clear();
  arguments.pointers.assign(argv, argv + argc);
  arguments.pointers.push_back(nullptr);
  arguments.count = argc;
}

}  // namespace kromatix
