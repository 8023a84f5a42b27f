#include "run/memory_conversion.h"

#include "run/art_conversion.h"
#include "textio/input_buffer.h"
#include "textio/text_console.h"
#include "textio/text_file.h"

namespace kromatix {

void ConvertInMemory(LineView ansi, LineView columnAnswer, MemoryConversion& result, int16_t rows) {
  LineText answers(columnAnswer);
  answers += '\n';
  InputBuffer answerInput;
  OpenInputMemory(answerInput, answers, "answers");
  OpenMemoryConsole(userConsole, answerInput);
  userConsole.output.swap(result.console);
  userConsole.output.clear();

  TextFile ansiFile;
  TextFile pcbFile;
  OpenMemoryForReading(ansiFile, ansi);
  CreateMemoryForWriting(pcbFile);
  pcbFile.output.swap(result.pcb);
  pcbFile.output.clear();

  ConversionChoices choices;
  choices.rows = rows;
  result.rowCount = ConvertArt(ansiFile, pcbFile, choices).rowCount;

  result.pcb.swap(pcbFile.output);
  result.console.swap(userConsole.output);
  userConsole.input = nullptr;
}

}  // namespace kromatix
