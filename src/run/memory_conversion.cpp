#include "run/memory_conversion.h"

#include "ansi/line_scanner.h"
#include "pcb/pcb_writer.h"
#include "run/conversion_run.h"
#include "screen/screen_grid.h"
#include "textio/input_buffer.h"
#include "textio/text_console.h"
#include "textio/text_file.h"

namespace kromatix {

void ConvertInMemory(LineView ansi, LineView columnAnswer, MemoryConversion& result) {
  InitScreen();
  LineText answers(columnAnswer);
  answers += '\n';
  InputBuffer answerInput;
  OpenInputMemory(answerInput, answers, "answers");
  OpenMemoryConsole(console, answerInput);
  console.output.swap(result.console);
  console.output.clear();

  TextFile ansiFile;
  TextFile pcbFile;
  OpenMemoryForReading(ansiFile, ansi);
  CreateMemoryForWriting(pcbFile);
  pcbFile.output.swap(result.pcb);
  pcbFile.output.clear();

  const bool artCut = ScanAnsiFile(ansiFile);
  result.rowCount = ReportLineCount(artCut);
  WritePcbFile(pcbFile, result.rowCount);

  result.pcb.swap(pcbFile.output);
  result.console.swap(console.output);
  console.input = nullptr;
}

}  // namespace kromatix
