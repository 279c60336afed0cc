#pragma once
// Turns the bytes of a byte source into PDF objects, one complete object per call.
//
// Position convention: every read first advances the position and then fetches the byte there, so
// to read from offset X a caller sets `position` to X - 1. After an object the position rests on its
// last byte (the byte that ended a bare token is given back).
#include <climits>
#include <cstdint>
#include <string>

#include "reader/byte_source.h"
#include "reader/object.h"

class C_PDF_Lexer {
 public:
  // Arrays and dictionaries nested deeper than this end as bad data.
  static constexpr int kMaxNesting = 256;

  explicit C_PDF_Lexer(C_PDF_ByteSource* source) : source_(source) {}

  // Clears `target` and reads the next object into it. False when the data ends before an object
  // begins, or inside a literal string. An object holding a dictionary whose key is not a name is
  // read as null. detectReferences turns "n g R" into a reference; rawName is
  // the name reader's mode.
  bool ReadObject(C_PDF_Object& target, bool detectReferences = false, bool rawName = false);

  // Advances the position and fetches that byte; false past the end of the data.
  bool ReadByte(uint8_t& c) {
    if (position == INT32_MAX) return false;
    ++position;
    return source_->GetByte(c, position);
  }
  bool PeekByte(int32_t at, uint8_t& c) const { return source_->GetByte(c, at); }
  C_PDF_ByteSource* Source() const { return source_; }

  static bool IsWhite(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
  static bool IsDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '{' || c == '}' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '/' || c == '%';
  }

  int32_t position = -1;  // offset of the last byte read
  // Literal strings starting FE FF are text strings in a document's objects, but character codes
  // in a content stream: set for content, they keep their bytes.
  bool keepStringBytes = false;

 private:
  bool ReadValue(C_PDF_Object& target, bool detectReferences, bool rawName);
  bool ReadName(C_PDF_Object& target);
  bool ReadArray(C_PDF_Object& target);
  bool ReadDictionary(C_PDF_Object& target);
  bool ReadLiteralString(C_PDF_Object& target);
  bool ReadHexString(C_PDF_Object& target);
  void ReadBareToken(C_PDF_Object& target, uint8_t first);
  void DetectReference(C_PDF_Object& target);

  C_PDF_ByteSource* source_;
  std::string strings_;  // where literal and hexadecimal strings are collected
  int depth_ = 0;
  bool badKey_ = false;  // a dictionary of the object being read had a key that is not a name
};
