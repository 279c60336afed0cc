#pragma once
// One PDF value. Arrays keep their elements as a chain of siblings under `child`; dictionaries and
// streams keep their entries, in file order with duplicates, as a chain under `entries`.
// An object owns its children, its entries and every sibling after it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum : int32_t {
  kPdfNone = 0,
  kPdfBoolean = 1,
  kPdfNumber = 2,
  kPdfString = 3,
  kPdfName = 4,
  kPdfArray = 5,
  kPdfDictionary = 6,
  kPdfStream = 7,
  kPdfNull = 8,
  kPdfReference = 9,
  kPdfKeyword = 10,
  kPdfEndDictionary = 101,
  kPdfEndArray = 102,
};

struct C_PDF_DictEntry;

struct C_PDF_Object {
  int32_t number = -1;      // object number; for a reference, the referenced number
  int32_t generation = -1;  // generation; for a reference, the referenced generation
  int32_t type = kPdfNone;
  int32_t length = -1;      // meaningful bytes in `text`; -1 when there are none
  // A stream's raw bytes have been decrypted in place: decoding it again must not decrypt twice.
  bool decrypted = false;
  // Token text, string bytes or a stream's raw data. Always followed by a zero byte (std::string),
  // so text.c_str() reads as a C string; a compacted UTF-16 string holds an earlier zero.
  std::string text;
  std::unique_ptr<C_PDF_Object> next;      // following element of the same array
  std::unique_ptr<C_PDF_Object> child;     // first element of an array
  std::unique_ptr<C_PDF_DictEntry> entries;

  C_PDF_Object() = default;
  // Deep copy: also copies every sibling that follows the source.
  C_PDF_Object(const C_PDF_Object& other);
  C_PDF_Object& operator=(const C_PDF_Object& other);
  ~C_PDF_Object();

  // Frees children, entries and the following siblings; type 0, length -1. Number, generation and
  // text stay, so the object can be read into again.
  void Clear();
  // First entry whose key is `key` (byte for byte); a miss stores null. Returns whether it was found.
  bool Lookup(std::string_view key, C_PDF_Object*& value) const;
  // The number: a real when the text holds '.', else the text's integer value.
  double ToNumber() const;
  // The C runtime's integer reading of the text (saturating).
  int32_t ToInteger() const;

  const char* Text() const { return text.c_str(); }
  bool IsName(std::string_view name) const { return type == kPdfName && std::string_view(text.c_str()) == name; }
  bool IsKeyword(std::string_view word) const { return type == kPdfKeyword && text == word; }
  bool IsDictionary() const { return type == kPdfDictionary || type == kPdfStream; }
  // Sets text and length together.
  void SetText(std::string_view bytes) {
    text.assign(bytes.data(), bytes.size());
    length = static_cast<int32_t>(bytes.size());
  }
  // Appends an element to an array (at the end of the child chain).
  void AppendChild(std::unique_ptr<C_PDF_Object> element);
  // Appends an entry at the end of the entry list.
  void AppendEntry(std::unique_ptr<C_PDF_Object> key, std::unique_ptr<C_PDF_Object> value);

 private:
  void CopyFrom(const C_PDF_Object& other);
};

struct C_PDF_DictEntry {
  std::unique_ptr<C_PDF_Object> key;  // a name
  std::unique_ptr<C_PDF_Object> value;
  std::unique_ptr<C_PDF_DictEntry> next;

  C_PDF_DictEntry() = default;
  // Copies key, value and the rest of the list.
  C_PDF_DictEntry(const C_PDF_DictEntry& other);
  C_PDF_DictEntry& operator=(const C_PDF_DictEntry&) = delete;
  ~C_PDF_DictEntry();
};
