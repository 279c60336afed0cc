/*
 * Derives the document's file key from the encryption dictionary and the trailer's ID, then
 * decrypts streams and strings with RC4. The constructor registers the handler with the store,
 * reads the entries, derives the key, checks it against U and frees everything but the key data.
 * Only then can the decrypt calls do work, each hashing the file key with an object's number and
 * generation. Failures surface as numbered exceptions: 2 for malformed entries, 3 for a failed
 * password check, 4 for an unsupported scheme, 5 for refused permissions.
 */
#include "reader/security_handler.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "reader/exception.h"
#include "reader/md5.h"
#include "reader/object_store.h"
#include "reader/rc4.h"
#include "reader/xref.h"

namespace {

// The standard handler's password padding.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The bytes a string object really holds: its length, never past its buffer.
std::string_view StringBytes(const C_PDF_Object* o) {
  if (!o || o->type != kPdfString || o->length <= 0) return {};
  return std::string_view(o->text.data(), std::min(size_t(o->length), o->text.size()));
}

// The low 32 bits of an integer's text, as a signed value: writers that print P unsigned
// (4294963392 for -3904) mean the same flags as those that print it signed.
int32_t Low32Bits(const C_PDF_Object* o) {
  if (!o) return 0;
  const std::string& t = o->text;
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  uint32_t value = 0;
  // Unsigned arithmetic wraps modulo 2^32, so long numbers keep their low bits. Text without
  // digits gives 0, and reading stops at the first other character.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) value = value * 10u + uint32_t(t[i] - '0');
  if (negative) value = 0u - value;
  return int32_t(value);
}

}  // namespace

C_PDF_SecurityHandler::C_PDF_SecurityHandler(C_PDF_Trailer* t, const C_PDF_Object* encrypt, C_PDF_ObjectStore* s,
                                             const char* /*password: only the empty one is tried*/)
    : trailer(t), store(s) {
  // Objects loaded during construction can already reach this handler through the store; until
  // keyReady_ is set, the decrypt calls leave their data alone.
  if (store) store->security = this;
  try {
    if (encrypt) dictionary.reset(store ? store->Resolve(encrypt) : new C_PDF_Object(*encrypt));
    Construct();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the store's pointer is cleared here or
    // it would dangle.
    if (store && store->security == this) store->security = nullptr;
    throw;
  }
}

C_PDF_SecurityHandler::~C_PDF_SecurityHandler() {
  if (store && store->security == this) store->security = nullptr;
}

const C_PDF_Object* C_PDF_SecurityHandler::Entry(const char* name) {
  C_PDF_Object* v = nullptr;
  if (!dictionary) return nullptr;
  dictionary->Lookup(name, v);
  if (v && v->type == kPdfReference && store) {
    // resolved_ owns the loaded object; the returned pointer is good until Construct clears that
    // list.
    resolved_.emplace_back(store->Resolve(v));
    return resolved_.back().get();
  }
  return v;
}

void C_PDF_SecurityHandler::Construct() {
  Filter = Entry("Filter");
  SubFilter = Entry("SubFilter");
  V = Entry("V");
  Length = Entry("Length");
  CF = Entry("CF");
  StmF = Entry("StmF");
  StrF = Entry("StrF");
  R = Entry("R");
  O = Entry("O");
  U = Entry("U");
  P = Entry("P");

  if (!Filter || !Filter->IsName("Standard")) throw C_PDF_Exception{4};
  if (!V) throw C_PDF_Exception{4};
  version = V->ToInteger();
  if (version != 1 && version != 2) throw C_PDF_Exception{4};
  if (!CheckUserPassword(nullptr, 0, false)) throw C_PDF_Exception{3};

  // These pointers may lead into dictionary or resolved_, both freed next. ObjectKey needs only
  // key and keyLength.
  Filter = SubFilter = V = Length = CF = StmF = StrF = R = O = U = P = nullptr;
  firstId_ = nullptr;
  resolved_.clear();
  dictionary.reset();
  if (!permitted) throw C_PDF_Exception{5};
}

void C_PDF_SecurityHandler::ComputeKey(const uint8_t* password, int32_t passwordLength) {
  keyReady_ = false;
  uint8_t padded[32];
  // A null password counts as empty, so the padding fills all 32 bytes; a 5-byte password would be
  // followed by the first 27.
  int32_t used = std::clamp<int32_t>(password ? passwordLength : 0, 0, 32);
  if (used) std::memcpy(padded, password, size_t(used));
  std::memcpy(padded + used, kPadding, size_t(32 - used));

  keyLength = Length ? Length->ToInteger() : 40;
  revision = R ? R->ToInteger() : 0;
  // The key buffer holds 16 bytes and RC4 needs at least one.
  if (keyLength < 40 || keyLength > 128) throw C_PDF_Exception{4};
  // Length is in bits: the default 40 gives 5 key bytes, 128 gives 16.
  const int32_t n = keyLength / 8;

  std::string_view owner = StringBytes(O);
  if (owner.size() < 32) throw C_PDF_Exception{2};

  const C_PDF_Object* id = trailer ? trailer->ID : nullptr;
  if (id && id->type == kPdfReference && store) {
    resolved_.emplace_back(store->Resolve(id));
    id = resolved_.back().get();
  }
  const C_PDF_Object* firstId = id && id->type == kPdfArray ? id->child.get() : nullptr;
  if (!firstId || firstId->type != kPdfString) throw C_PDF_Exception{2};
  // Kept for CheckUserPassword, which hashes the same ID string again under revision 3.
  firstId_ = firstId;
  std::string_view idBytes = StringBytes(firstId);

  const int32_t p = Low32Bits(P);
  // Least significant byte first whatever the host's byte order: -3904 becomes C0 F0 FF FF.
  const uint8_t pBytes[4] = {uint8_t(p), uint8_t(uint32_t(p) >> 8), uint8_t(uint32_t(p) >> 16),
                             uint8_t(uint32_t(p) >> 24)};
  folio::Md5 md5;
  md5.Update(padded, 32);
  md5.Update(reinterpret_cast<const uint8_t*>(owner.data()), 32);
  md5.Update(pBytes, 4);
  md5.Update(reinterpret_cast<const uint8_t*>(idBytes.data()), idBytes.size());
  uint8_t digest[folio::Md5::kDigestSize];
  md5.Final(digest);
  if (revision == 3) {
    // Each pass hashes only the n key bytes of the previous digest.
    for (int pass = 0; pass < 50; ++pass) folio::Md5Digest(digest, size_t(n), digest);
  }
  std::memcpy(key, digest, sizeof key);
  keyReady_ = true;
}

bool C_PDF_SecurityHandler::CheckUserPassword(const uint8_t* password, int32_t passwordLength,
                                              bool skipPermissions) {
  // Must come first: it sets the key, keyLength, revision and firstId_ that the check below reads.
  ComputeKey(password, passwordLength);
  // Either bit is enough. -4 ends in FC and passes; -3904 ends in C0, has neither, and makes
  // Construct throw 5.
  if (!skipPermissions) permitted = (Low32Bits(P) & (4 | 8)) != 0;

  std::string_view user = StringBytes(U);
  if (user.size() < 32) throw C_PDF_Exception{2};
  const int32_t n = keyLength / 8;

  if (revision == 3) {
    std::string_view idBytes = StringBytes(firstId_);
    folio::Md5 md5;
    md5.Update(kPadding, 32);
    md5.Update(reinterpret_cast<const uint8_t*>(idBytes.data()), idBytes.size());
    uint8_t check[folio::Md5::kDigestSize];
    md5.Final(check);
    folio::Rc4Crypt(key, n, check, sizeof check);
    // With the plain-key pass above this makes 20 encryptions, each of these under the key with
    // every byte XORed by the pass number.
    for (int pass = 1; pass <= 19; ++pass) {
      uint8_t passKey[kMaxKeyBytes];
      for (int32_t i = 0; i < n; ++i) passKey[i] = uint8_t(key[i] ^ pass);
      folio::Rc4Crypt(passKey, n, check, sizeof check);
    }
    // Only the first 16 bytes of U count here; the other revisions compare all 32.
    return std::memcmp(check, user.data(), sizeof check) == 0;
  }
  uint8_t check[32];
  std::memcpy(check, kPadding, sizeof check);
  folio::Rc4Crypt(key, n, check, sizeof check);
  return std::memcmp(check, user.data(), sizeof check) == 0;
}

int32_t C_PDF_SecurityHandler::ObjectKey(int32_t number, int32_t generation, uint8_t objectKey[kMaxKeyBytes]) const {
  const int32_t n = keyLength / 8;
  // Three low bytes of the number, two of the generation: object 300, generation 0 gives 2C 01 00
  // 00 00.
  uint8_t salt[5] = {uint8_t(number), uint8_t(uint32_t(number) >> 8), uint8_t(uint32_t(number) >> 16),
                     uint8_t(generation), uint8_t(uint32_t(generation) >> 8)};
  folio::Md5 md5;
  md5.Update(key, size_t(n));
  md5.Update(salt, sizeof salt);
  uint8_t digest[folio::Md5::kDigestSize];
  md5.Final(digest);
  // A 5-byte file key yields a 10-byte object key; from 11 bytes up the result stays at 16.
  const int32_t length = std::min(n + 5, int32_t(kMaxKeyBytes));
  std::memcpy(objectKey, digest, size_t(length));
  return length;
}

void C_PDF_SecurityHandler::DecryptStream(C_PDF_Object* stream) {
  // Nothing is decrypted before the key exists (an object stream read while the handler is
  // being built), and nothing twice.
  if (!stream || stream->decrypted || !keyReady_) return;
  // Set before the early returns below, so skipped streams count as done too. A second RC4 pass
  // would scramble the data again.
  stream->decrypted = true;
  // Cross-reference streams are written in the clear.
  C_PDF_Object* type = nullptr;
  stream->Lookup("Type", type);
  if (type && type->IsName("XRef")) return;
  const size_t length = stream->length <= 0 ? 0 : std::min(size_t(stream->length), stream->text.size());
  if (length == 0) return;
  uint8_t objectKey[kMaxKeyBytes];
  int32_t keyBytes = ObjectKey(stream->number, stream->generation, objectKey);
  folio::Rc4Crypt(objectKey, keyBytes, reinterpret_cast<uint8_t*>(stream->text.data()), length);
}

void C_PDF_SecurityHandler::DecryptString(char* text, int32_t length, int32_t number, int32_t generation) {
  if (!text || length <= 0 || !keyReady_) return;
  uint8_t objectKey[kMaxKeyBytes];
  int32_t keyBytes = ObjectKey(number, generation, objectKey);
  folio::Rc4Crypt(objectKey, keyBytes, reinterpret_cast<uint8_t*>(text), size_t(length));
  // After a big-endian UTF-16 mark, only the low byte of each pair is kept, packed to the front:
  // FE FF 00 41 00 42 becomes "AB". The length is passed by value, so the terminator alone marks
  // the new end.
  if (length >= 2 && uint8_t(text[0]) == 254 && uint8_t(text[1]) == 255) {
    int32_t k = 0;
    for (int32_t i = 3; i < length; i += 2) text[k++] = text[i];
    text[k] = '\0';
  }
}
