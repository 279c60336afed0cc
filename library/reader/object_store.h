#pragma once
// The document's object fetcher: follows references to objects in the file and in object streams.
#include <cstdint>
#include <memory>
#include <set>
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
  // Fills `target` with object (number, generation), or throws C_PDF_Exception 1.
  void LoadObject(int32_t number, C_PDF_Object& target, int32_t generation, bool flag = false);
  // Copies `count` raw stream bytes that follow the "stream" keyword at the lexer position.
  void ReadStreamBytes(std::string& buffer, int32_t count);

  C_PDF_XRef* xref;
  C_PDF_Lexer* lexer;
  C_PDF_SecurityHandler* security;

 private:
  void LoadFromObjectStream(int32_t streamNumber, int32_t index, C_PDF_Object& target);
  void LoadFromFile(int32_t number, int32_t generation, int32_t offset, C_PDF_Object& target);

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
  };
  DecodedObjectStream cached_;
};
