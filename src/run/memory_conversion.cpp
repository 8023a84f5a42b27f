/*
 * Runs one conversion on memory-backed files, lending the result's two buffers to the console and
 * the PCB file meanwhile.
 */
#include "run/memory_conversion.h"

#include "run/art_conversion.h"
#include "textio/system/input_buffer.h"
#include "textio/console/text_console.h"
#include "textio/files/text_file.h"

namespace kromatix {

void ConvertInMemory(LineView ansi, LineView columnAnswer, MemoryConversion& result, int16_t rows) {
  LineText answers(columnAnswer);
  answers += '\n';
  InputBuffer answerInput;
  OpenInputMemory(answerInput, answers, "answers");
  // The console's buffer is the result's, reused from run to run.
  TextConsole console;
  OpenMemoryConsole(console, answerInput);
  console.output.swap(result.console);
  // The swap also brought in the previous run's text, which must go before new output.
  console.output.clear();

  TextFile ansiFile;
  TextFile pcbFile;
  OpenMemoryForReading(ansiFile, ansi);
  CreateMemoryForWriting(pcbFile);
  pcbFile.output.swap(result.pcb);
  pcbFile.output.clear();

  ConversionChoices choices;
  choices.rows = rows;
  result.rowCount = ConvertArt(ansiFile, pcbFile, choices, console).rowCount;

  // Until these swaps the new bytes sit only in locals, which end with this call.
  result.pcb.swap(pcbFile.output);
  result.console.swap(console.output);
}

}  // namespace kromatix
