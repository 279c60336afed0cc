#pragma once
// Content-stream parsing: tokens from the lexer, operands on a stack, every recognised operator
// turned into one operation record of the list under construction.
#include <cstdint>
#include <memory>

class C_PDF_MemorySource;
class C_PDF_OperationCache;
class C_PDF_PageNode;

// A list holds at most this many records: what a content stream has beyond them is dropped, so a
// small compressed stream cannot make the parse allocate gigabytes of records.
constexpr int32_t kMaxOperationsPerList = 1000000;
// The elements of all the arrays one list records (TJ) together: elements past them are dropped,
// for the same reason (one array of millions of numbers inflates from a few kilobytes).
constexpr int64_t kMaxArrayElementsPerList = 2000000;

// Parses one content stream into a new list left in the cache's `listUnderConstruction`.
// sourceFlag 0: the decoded contents of the cache's current page node; 1: `source`, which the parse
// takes over. `pageNode` goes to the list (null for forms and glyph procedures). Failures inside
// are absorbed: the list keeps whatever records were made.
void RunContentStream(C_PDF_OperationCache* cache, uint8_t sourceFlag, std::unique_ptr<C_PDF_MemorySource> source,
                      C_PDF_PageNode* pageNode);

// Runs the recorder of `keyword` when it names an operator (appending one record, or none for Qq);
// false for any other word.
bool DispatchContentOperator(C_PDF_OperationCache* cache, const char* keyword);

// The operator an opcode stands for ("?" for none).
const char* OperatorName(int32_t opcode);
