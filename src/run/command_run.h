#pragma once

namespace kromatix {

// The whole program: the dialogue without arguments, otherwise what the
// command line asks for. Returns the exit status.
int RunCommand(int argc, char** argv);

}  // namespace kromatix
