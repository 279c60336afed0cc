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
  // Arrays and dictionaries nested deeper than this end the object being read: every array and
  // dictionary still open closes where it stands. (Ending only the innermost one let the next '['
  // open another: a megabyte of "[" in an object stream became half a million empty arrays.)
  static constexpr int kMaxNesting = 256;
  // Values (elements, dictionary keys and values, at every depth) one object may hold; reaching it
  // ends the object in the same way. The largest real objects hold a few hundred thousand: the
  // Kids of a 100,000-page document, the widths of 65,536 CIDs given one by one (three values
  // each). Each costs about 100 bytes, so an object stream that inflates to 24 MB of "[] " took
  // 840 MB and over a minute as objects; this keeps one object near 50 MB.
  static constexpr int32_t kMaxValues = 1 << 19;

  // maxValues replaces kMaxValues (for tests of the bound).
  explicit C_PDF_Lexer(C_PDF_ByteSource* source, int32_t maxValues = kMaxValues)
      : source_(source), maxValues_(maxValues) {}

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
  int32_t maxValues_;
  std::string strings_;  // where literal and hexadecimal strings are collected
  // Counts `count` values read into the current object; false (and the object ends) when they
  // would pass the value bound: they are then left out.
  bool CountValues(int32_t count);

  int depth_ = 0;
  int32_t values_ = 0;    // values read into the current object
  bool ended_ = false;    // a limit ended the current object: no more values are read into it
  bool badKey_ = false;  // a dictionary of the object being read had a key that is not a name
};
