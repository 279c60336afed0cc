#pragma once
// The document's object fetcher: follows references to objects in the file and in object streams.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reader/lexer.h"
#include "reader/object.h"

class C_PDF_XRef;
class C_PDF_SecurityHandler;

class C_PDF_ObjectStore {
 public:
  C_PDF_ObjectStore(C_PDF_XRef* xref, C_PDF_Lexer* lexer, C_PDF_SecurityHandler* security);
  ~C_PDF_ObjectStore();
  C_PDF_ObjectStore(const C_PDF_ObjectStore&) = delete;
  C_PDF_ObjectStore& operator=(const C_PDF_ObjectStore&) = delete;

  // A reference is loaded; any other object is deep-copied. The caller owns the result.
  // Throws C_PDF_Exception 1 when a referenced object is missing or its header does not match.
  C_PDF_Object* Resolve(const C_PDF_Object* object, bool flag = false);
  std::unique_ptr<C_PDF_Object> ResolveOwned(const C_PDF_Object* object) {
    return std::unique_ptr<C_PDF_Object>(Resolve(object));
  }
  // Fills `target` with object (number, generation), or throws C_PDF_Exception 1. An object that no
  // section lists, or whose listed place holds another object, is looked for by the object scan.
  void LoadObject(int32_t number, C_PDF_Object& target, int32_t generation, bool flag = false);
  // Fills `target` with whatever object has its header at file offset `offset`; false when no
  // "number generation obj" header stands there.
  bool LoadObjectAt(int32_t offset, C_PDF_Object& target);
  // Loads nested inside loads (a Length, Filter or object stream that is itself a reference) go no
  // deeper than this: a chain of them ends as a missing object, never on the stack's end.
  static constexpr int kMaxDepth = 32;
  // Bytes compared while looking for "endstream" (work counter).
  int64_t EndstreamSearchBytes() const { return endstreamSearched_; }
  // Copies `count` raw stream bytes that follow the "stream" keyword at the lexer position.
  void ReadStreamBytes(std::string& buffer, int32_t count);

  C_PDF_XRef* xref;
  C_PDF_Lexer* lexer;
  C_PDF_SecurityHandler* security;

 private:
  // Object `number`, listed at pair `index` of the stream's table. Throws C_PDF_Exception 1 when
  // neither that pair nor any other of the table is the object's.
  void LoadFromObjectStream(int32_t streamNumber, int32_t index, int32_t number, C_PDF_Object& target);
  void LoadFromFile(int32_t number, int32_t generation, int32_t offset, C_PDF_Object& target);
  // Start of the first "endstream" at or after `from`, or -1. Answers are remembered as ranges
  // known to hold none before their hit, so many streams without one never rescan the same bytes.
  int32_t FindEndstream(int32_t from);

  int depth_ = 0;
  int resolvingLength_ = 0;  // loads made to read a stream's Length
  // start -> the first "endstream" at or after start (-1: none up to the end of the file).
  std::map<int32_t, int32_t> endstreamAfter_;
  int64_t endstreamSearched_ = 0;

  // Objects being loaded right now: a Length or an object stream that leads back to one of them
  // would never end, so it is refused as a missing object.
  std::set<std::pair<int32_t, int32_t>> loading_;

  // The last decoded object stream and its (number, offset) table, so that consecutive objects of
  // one stream are not decoded again for each.
  struct DecodedObjectStream {
    int32_t number = -1;
    std::vector<uint8_t> data;
    int32_t first = 0;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    int32_t tablePosition = -1;  // where reading the pairs table goes on
    bool tableEnded = false;
    // Object number -> offset over the whole table, made the first time a listed pair holds
    // another object than the one asked for (the first pair of a number counts).
    std::unordered_map<int32_t, int32_t> offsetByNumber;
    bool indexed = false;
  };
  // Fills the decoded stream's offsetByNumber once.
  static void IndexByNumber(DecodedObjectStream& stream);
  DecodedObjectStream cached_;
};

namespace folio {
// Loads a reference, or copies a direct value without the siblings that follow it: reading the
// elements of an array one by one this way costs what the array holds, not its square.
std::unique_ptr<C_PDF_Object> ResolveOne(C_PDF_ObjectStore* store, const C_PDF_Object& value);
// ResolveOne for an element that may be damaged: a reference that cannot be read gives null.
std::unique_ptr<C_PDF_Object> TryResolveOne(C_PDF_ObjectStore* store, const C_PDF_Object& value);
// A copy of one value without its following siblings.
std::unique_ptr<C_PDF_Object> CopyOne(const C_PDF_Object& source);
// Resolves `value` (as the store's Resolve does); a value that cannot be read, or no value, gives
// null, so that a damaged object costs only itself.
std::unique_ptr<C_PDF_Object> TryResolve(C_PDF_ObjectStore* store, const C_PDF_Object* value);
}  // namespace folio
