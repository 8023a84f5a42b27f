#include "run/command_run.h"

#include "run/batch_run.h"
#include "run/command_line.h"
#include "run/conversion_run.h"
#include "textio/system/descriptor_io.h"
#include "textio/system/failure_stop.h"
#include "textio/console/text_console.h"

namespace kromatix {

int RunCommand(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (line.mode == RunMode::Dialogue) return RunDialogue();
  if (line.mode == RunMode::Help) return WriteAll(1, kUsageText) ? 0 : kWriteFailure;
  if (line.mode == RunMode::Version) return WriteAll(1, kVersionText) ? 0 : kWriteFailure;
  if (line.mode == RunMode::UsageError) {
    // The refused option or value is shown as a name is: on a terminal no
    // byte of it acts as a control.
    TextConsole console;
    OpenConsole(console);
    console.dropsUndelivered = true;
    WriteMessageLine(console, "kromatix: " + line.usageError);
    WriteMessageLine(console, "Try 'kromatix --help'.");
    return kUsageFailure;
  }
  return RunBatch(line);
}

}  // namespace kromatix
