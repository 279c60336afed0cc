#pragma once
// The conversion template: a small XML file that sets the conversion switches (its Options section)
// and the table-line fields of the document being converted (its ExcelParams section).
//
//   <Template>
//     <ExcelParams><YHLine1>12</YHLine1><KVLines>2</KVLines><aVLines>10 20</aVLines>...</ExcelParams>
//     <Options><UseOCR>2</UseOCR><Margins>0.5</Margins><SmartVectGr>1</SmartVectGr>...</Options>
//   </Template>
//
// Element names are compared with A to Z case-blind; the first of several equal names counts; a
// missing or empty element leaves its value as it was, and so does a value out of its range.
#include <cstdint>
#include <string>

class C_PDF_DocumentRoot;

// Reads the template at `path` (relative to the current folder) into the switches and, when a
// document is given, into its table-line fields. A file that is missing, not well formed or not a
// Template is reported to the user and changes nothing: the result is false.
bool ReadConversionTemplate(const std::string& path, C_PDF_DocumentRoot* document);

// Split blank-separated entries of `text` into `list`, at most `count` of them: the first empty
// entry (two blanks in a row, a leading blank, the end) stops the split, and `count` becomes the
// number of entries stored. `list` has room for `count` entries. Both always return true.
bool SplitToNumbers(const std::string& text, int32_t& count, int32_t* list);
bool SplitToStrings(const std::string& text, int32_t& count, std::string* list);
