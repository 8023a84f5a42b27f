#include "ansi/sauce_record.h"

namespace kromatix {

namespace {

// Offsets into the record; numbers are little-endian.
inline constexpr size_t kDataType = 94;
inline constexpr size_t kFileType = 95;
inline constexpr size_t kTypeInfo1 = 96;
inline constexpr size_t kFlags = 105;

inline constexpr uint8_t kCharacterArt = 1;
inline constexpr uint8_t kIceColoursFlag = 0x01;

uint8_t Byte(LineView record, size_t at) { return static_cast<uint8_t>(record[at]); }

// The character art file types whose first number is a width in columns:
// ASCII, ANSi, ANSiMation, PCBoard, Avatar and TundraDraw (RIP script
// gives pixels, HTML and source none).
bool WidthInColumns(uint8_t fileType) {
  return fileType == 0 || fileType == 1 || fileType == 2 || fileType == 4 || fileType == 5 || fileType == 8;
}

}  // namespace

SauceRecord ReadSauceRecord(LineView trailer) {
  SauceRecord record;
  if (trailer.size() < kSauceRecordSize) return record;
  const LineView bytes = trailer.substr(trailer.size() - kSauceRecordSize);
  if (!bytes.starts_with("SAUCE00")) return record;
  record.present = true;
  record.dataType = Byte(bytes, kDataType);
  record.fileType = Byte(bytes, kFileType);
  if (record.dataType == kCharacterArt && WidthInColumns(record.fileType)) {
    record.width = static_cast<uint16_t>(Byte(bytes, kTypeInfo1) | Byte(bytes, kTypeInfo1 + 1) << 8);
  }
  record.iceColours = record.dataType == kCharacterArt && (Byte(bytes, kFlags) & kIceColoursFlag) != 0;
  return record;
}

int DrawnWidth(const SauceRecord& record) { return record.present ? record.width : 0; }

}  // namespace kromatix
