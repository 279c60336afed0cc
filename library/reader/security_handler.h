#pragma once
// The password-based standard security handler with RC4 (versions 1 and 2, revisions 2 and 3).
// Only the empty user password is tried; the handler then decrypts stream data and strings.
#include <cstdint>
#include <memory>
#include <vector>

#include "reader/object.h"

class C_PDF_Trailer;
class C_PDF_ObjectStore;

class C_PDF_SecurityHandler {
 public:
  static constexpr int kMaxKeyBytes = 16;

  // Attaches itself to `store` (store->security = this), reads the encryption dictionary `encrypt`
  // (the trailer's Encrypt value, resolved through the store) and accepts the document only when
  // the empty user password opens it. `password` is not used. Throws C_PDF_Exception 2 (no ID, or
  // O / U too short), 3 (password needed), 4 (not the standard handler, V other than 1 or 2, key
  // length outside 40..128 bits) or 5 (neither printing nor modifying permitted); on a throw the
  // store is left without a handler.
  C_PDF_SecurityHandler(C_PDF_Trailer* trailer, const C_PDF_Object* encrypt, C_PDF_ObjectStore* store,
                        const char* password = nullptr);
  // Detaches from the store, so it must be destroyed before the store.
  ~C_PDF_SecurityHandler();
  C_PDF_SecurityHandler(const C_PDF_SecurityHandler&) = delete;
  C_PDF_SecurityHandler& operator=(const C_PDF_SecurityHandler&) = delete;

  // Derives the document key from `password` (padded to 32 bytes), O, P and the first ID string.
  // Throws C_PDF_Exception 2 without an ID.
  void ComputeKey(const uint8_t* password, int32_t passwordLength);
  // Derives the key, sets `permitted` unless skipPermissions, and tests the key against U.
  bool CheckUserPassword(const uint8_t* password, int32_t passwordLength, bool skipPermissions);
  // Decrypts the stream's raw bytes in place with its object's key, once: the object is marked.
  void DecryptStream(C_PDF_Object* stream);
  // Decrypts `length` bytes in place with the key of object (number, generation). A result that
  // starts with 254 255 is compacted to the low byte of each UTF-16 unit, followed by a zero byte.
  void DecryptString(char* text, int32_t length, int32_t number, int32_t generation);

  // The n-byte document key (n = keyLength / 8), for tests and diagnostics.
  const uint8_t* Key() const { return key; }
  int32_t KeyBytes() const { return keyLength / 8; }

  C_PDF_Trailer* trailer;
  std::unique_ptr<C_PDF_Object> dictionary;  // freed once the password is accepted
  C_PDF_ObjectStore* store;
  uint8_t key[kMaxKeyBytes] = {};
  int32_t keyLength = 40;  // bits
  int32_t revision = 0;
  int32_t version = 0;
  uint8_t permitted = 0;

  // Borrowed from `dictionary`, valid during construction only.
  const C_PDF_Object* Filter = nullptr;
  const C_PDF_Object* SubFilter = nullptr;
  const C_PDF_Object* V = nullptr;
  const C_PDF_Object* Length = nullptr;
  const C_PDF_Object* CF = nullptr;
  const C_PDF_Object* StmF = nullptr;
  const C_PDF_Object* StrF = nullptr;
  const C_PDF_Object* R = nullptr;
  const C_PDF_Object* O = nullptr;
  const C_PDF_Object* U = nullptr;
  const C_PDF_Object* P = nullptr;

 private:
  void Construct();
  // Fills `objectKey` for (number, generation); returns its length (n + 5, at most 16).
  int32_t ObjectKey(int32_t number, int32_t generation, uint8_t objectKey[kMaxKeyBytes]) const;
  // Direct values of entries that a writer stored as indirect objects.
  const C_PDF_Object* Entry(const char* name);

  bool keyReady_ = false;
  const C_PDF_Object* firstId_ = nullptr;  // set by ComputeKey
  std::vector<std::unique_ptr<C_PDF_Object>> resolved_;
};
