/*
 * Tests how encrypted PDFs are opened with the empty user password, and how their streams and
 * strings are decrypted. Fixtures come from two places: files that the qpdf tool encrypts, and
 * small documents whose encryption dictionary, key and U value are computed here. Both are written
 * to temporary files and opened through Opened; the tests then read its result code, its handler
 * and the handler pointer in its store. Where qpdf is installed it acts as the independent
 * reference for keys and stream contents, and tests that depend on it entirely skip themselves
 * otherwise. The last test feeds random dictionaries and damaged files through the same path.
 */
#include "reader/security_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/internal_error.h"
#include "fixtures/pdf_builder.h"
#include "reader/byte_source.h"
#include "codecs/decode_scratch.h"
#include "reader/decode_stream.h"
#include "reader/exception.h"
#include "reader/lexer.h"
#include "reader/md5.h"
#include "reader/object_store.h"
#include "reader/rc4.h"
#include "reader/xref.h"
#include "fixtures/opened_pdf.h"
#include "fixtures/run_tool.h"

namespace {
using folio::test::Hex;
using folio::test::Opened;
using folio::test::PdfBuilder;

bool HaveQpdf() { return folio::test::HaveTool("qpdf"); }

std::string Capture(const std::string& command) { return folio::test::RunTool(command).output; }


// Overloads the pointer-and-length Hex brought in by the using declaration above, which the inner
// call resolves to.
std::string Hex(const std::string& s) { return Hex(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// A small document with a compressed and an uncompressed stream and a string-bearing link.
std::string PlainPdf() {
  // The references in these texts rely on objects being numbered from 1 in the order they are
  // added: catalog 1, page tree 2, page 3, streams 4 and 5, annotation 6. Inserting an object in
  // the middle means renumbering them.
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.AddObject(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R] /Annots [6 0 R] >>");
  // DecryptedStreamsMatchQpdfDecryptOracle searches for the text of this stream and the next one
  // literally, so a change here has to be made there too.
  b.AddStream("/Filter /FlateDecode", folio::test::Deflate("BT /F1 12 Tf 72 700 Td (first stream) Tj ET"));
  b.AddStream("", "q 1 0 0 1 0 0 cm Q % second stream, stored as is");
  b.AddObject("<< /Type /Annot /Subtype /Link /Rect [1 2 3 4] /A << /S /URI /URI (http://example.com/x) >> >>");
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

// Shared by QpdfEncrypt and WriteHandmade so that each fixture gets its own file name within a
// run.
int fileCounter = 0;

// qpdf's encryption of `plain` with the given --encrypt arguments; returns the path.
std::string QpdfEncrypt(const std::string& plain, const std::string& arguments, const std::string& more = "") {
  std::string name = "sec" + std::to_string(fileCounter++);
  std::string in = folio::test::WriteTempFile(name + "-plain.pdf", plain);
  // Drops the 10 characters of "-plain.pdf", so a path ending in sec0-plain.pdf gives one ending
  // in sec0-enc.pdf. A different suffix above needs a different count here.
  std::string out = in.substr(0, in.size() - 10) + "-enc.pdf";
  // qpdf refuses to write RC4 files unless weak crypto is allowed. General options in `more` must
  // come before --encrypt, because everything from there to the bare -- is read as encryption
  // arguments.
  std::string command =
      "qpdf --allow-weak-crypto " + more + " --encrypt " + arguments + " -- '" + in + "' '" + out + "'";
  // A failed command is recorded but does not stop the caller, which still receives the path and
  // goes on to open it.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

// qpdf's document key for `path` as hex, or "" when qpdf does not accept the empty user password.
std::string QpdfKey(const std::string& path) {
  std::string text = Capture("qpdf --show-encryption-key --show-encryption '" + path + "' 2>/dev/null");
  if (text.find("Supplied password is user password") == std::string::npos) return "";
  size_t at = text.find("Encryption key = ");
  if (at == std::string::npos) return "";
  at += std::strlen("Encryption key = ");
  // If no newline follows the key, find returns npos and the huge count makes substr take the rest
  // of the text.
  return text.substr(at, text.find('\n', at) - at);
}

// Only KeyBytes() bytes are shown, so a 40-bit key gives 10 hex digits, the same form as QpdfKey
// and Handmade::keyHex.
std::string KeyHex(const C_PDF_SecurityHandler& h) { return Hex(h.Key(), size_t(h.KeyBytes())); }

// Each case starts with the user password, the owner password and the key length in bits. The
// cases that deny one permission show that refusing either printing or modifying alone does not
// stop a file from opening; RefusesWhatItCannotOpen covers refusing both.
TEST(SecurityHandler, Rc4KeysMatchQpdfOracle) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  struct Case {
    const char* arguments;
    int version, revision, keyBytes;
  } cases[] = {
      {"'' owner 40", 1, 2, 5},
      {"'' owner 128 --use-aes=n", 2, 3, 16},
      // Printing refused, modifying allowed: still opens.
      {"'' owner 128 --use-aes=n --print=none", 2, 3, 16},
      {"'' owner 40 --modify=n", 1, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string path = QpdfEncrypt(PlainPdf(), c.arguments);
    Opened doc(path);
    ASSERT_EQ(doc.code, 0);
    ASSERT_TRUE(doc.security);
    // The store holds a plain pointer to the handler that the Opened object owns.
    EXPECT_EQ(doc.store->security, doc.security.get());
    EXPECT_EQ(doc.security->version, c.version);
    EXPECT_EQ(doc.security->revision, c.revision);
    EXPECT_EQ(doc.security->KeyBytes(), c.keyBytes);
    EXPECT_EQ(KeyHex(*doc.security), QpdfKey(path));
    EXPECT_FALSE(doc.security->dictionary) << "the encryption dictionary copy is freed after the check";
  }
}

TEST(SecurityHandler, DecryptedStreamsMatchQpdfDecryptOracle) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  for (const char* arguments : {"'' owner 40", "'' owner 128 --use-aes=n"}) {
    SCOPED_TRACE(arguments);
    std::string encrypted = QpdfEncrypt(PlainPdf(), arguments);
    std::string decrypted = encrypted + "-dec.pdf";
    ASSERT_EQ(std::system(("qpdf --decrypt '" + encrypted + "' '" + decrypted + "'").c_str()), 0);
    Opened enc(encrypted), dec(decrypted);
    ASSERT_EQ(enc.code, 0);
    ASSERT_EQ(dec.code, 0);
    // The reference file must open without a handler; otherwise both sides of the comparison would
    // pass through the code under test.
    ASSERT_FALSE(dec.security);
    // qpdf may renumber objects, so the streams are compared as sorted sets.
    std::vector<std::string> a = enc.DecodedStreams(), b = dec.DecodedStreams();
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    // Two equal sets could still be wrong in the same way, so the known plain texts are looked for
    // as well.
    EXPECT_NE(std::find(a.begin(), a.end(), "BT /F1 12 Tf 72 700 Td (first stream) Tj ET"), a.end());
    EXPECT_NE(std::find(a.begin(), a.end(), "q 1 0 0 1 0 0 cm Q % second stream, stored as is"), a.end());
  }
}

// Objects inside object streams come out of the decrypted object stream; the cross-reference
// stream itself is stored in the clear.
TEST(SecurityHandler, ObjectStreamsAndXRefStreamMatchQpdfOracle) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  for (const char* arguments : {"'' owner 40", "'' owner 128 --use-aes=n"}) {
    SCOPED_TRACE(arguments);
    // Generating object streams also makes qpdf write a cross-reference stream, so one file covers
    // both kinds of container.
    std::string path = QpdfEncrypt(PlainPdf(), arguments, "--object-streams=generate");
    Opened doc(path);
    ASSERT_EQ(doc.code, 0);
    int streams = 0, compressed = 0;
    bool sawXRef = false;
    // Iterates over a copy of the entries, so the loop does not depend on what Load does to the
    // table.
    for (const C_PDF_XRefEntry& e : std::vector<C_PDF_XRefEntry>(doc.xref->Entries())) {
      std::unique_ptr<C_PDF_Object> obj = doc.Load(e.number);
      if (e.objectStream) ++compressed;
      if (obj->type != kPdfStream) continue;
      ++streams;
      // Stays null for a stream without a /Type entry, hence the check before IsName.
      C_PDF_Object* type = nullptr;
      obj->Lookup("Type", type);
      if (type && type->IsName("XRef")) sawXRef = true;
      std::string expected = Capture("qpdf --show-object=" + std::to_string(e.number) +
                                     " --filtered-stream-data '" + path + "' 2>/dev/null");
      EXPECT_EQ(doc.Decode(obj.get()), expected) << "object " << e.number;
    }
    EXPECT_TRUE(sawXRef);
    EXPECT_GT(compressed, 0);
    // PlainPdf has two streams of its own, so a third shows that the containers made by qpdf were
    // visited too.
    EXPECT_GE(streams, 3);
    // The link's dictionary sits in an object stream and still resolves.
    std::unique_ptr<C_PDF_Object> catalog = doc.Load(1);
    C_PDF_Object* pages = nullptr;
    EXPECT_TRUE(catalog->Lookup("Pages", pages));
  }
}

// RC4 with the same key undoes itself, so a second decryption of the same data would turn the
// plain text back into stored bytes. Comparing repeated decodes exposes that.
TEST(SecurityHandler, StreamDecodedTwiceOrCopiedIsDecryptedOnce) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  Opened doc(QpdfEncrypt(PlainPdf(), "'' owner 128 --use-aes=n"));
  ASSERT_EQ(doc.code, 0);
  for (const C_PDF_XRefEntry& e : std::vector<C_PDF_XRefEntry>(doc.xref->Entries())) {
    std::unique_ptr<C_PDF_Object> obj = doc.Load(e.number);
    if (obj->type != kPdfStream) continue;
    std::string first = doc.Decode(obj.get());
    // Copied after the first decode, so the copy carries over whatever state that decode left in
    // the object.
    C_PDF_Object copy(*obj);
    EXPECT_EQ(doc.Decode(obj.get()), first);
    EXPECT_EQ(doc.Decode(&copy), first);
    EXPECT_NE(first, "<failed>");
  }
}

// Code 3 is for a user password that is not empty, 4 for encryption other than RC4 of up to 128
// bits, and 5 for files that deny both printing and modifying.
TEST(SecurityHandler, RefusesWhatItCannotOpen) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  struct Case {
    const char* arguments;
    int code;
  } cases[] = {
      {"user owner 128 --use-aes=n", 3},
      {"user owner 40", 3},
      {"'' owner 128 --use-aes=y", 4},
      {"'' owner 256", 4},
      {"'' owner 40 --print=n --modify=n", 5},
      {"'' owner 128 --use-aes=n --print=none --modify=none", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Opened doc(QpdfEncrypt(PlainPdf(), c.arguments));
    EXPECT_EQ(doc.code, c.code);
    // A refused handler leaves nothing attached to the store.
    ASSERT_TRUE(doc.store);
    EXPECT_EQ(doc.store->security, nullptr);
  }
}

// --- Documents with an encryption dictionary written here ---------------------------------------

constexpr uint8_t kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                              0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                              0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Describes one handmade encryption dictionary; the defaults give a 128-bit revision 3 document
// that opens. Nothing checks that the fields fit together, so a revision 2 case must set version,
// revision and bits itself. bits must be a multiple of 8 and at most 128, since the key buffers
// hold 16 bytes.
struct EncryptionSpec {
  int bits = 128;
  int revision = 3;
  int version = 2;
  int32_t p = -4;
  std::string id = std::string("0123456789abcdef");
};

// The document key and U value for the empty user password, as the published algorithms make
// them; qpdf checks the result in the oracle test below.
void DeriveKeyAndU(const EncryptionSpec& s, const std::string& o, uint8_t key[16], std::string& u) {
  const int n = s.bits / 8;
  folio::Md5 md5;
  // The padding bytes stand in for the empty password. The order of the updates matters: padding,
  // O, permissions, then ID.
  md5.Update(kPad, 32);
  // Reads exactly 32 bytes, so o must be at least that long.
  md5.Update(reinterpret_cast<const uint8_t*>(o.data()), 32);
  // Permissions are hashed low byte first: -4 gives FC FF FF FF.
  uint8_t p[4] = {uint8_t(s.p), uint8_t(uint32_t(s.p) >> 8), uint8_t(uint32_t(s.p) >> 16), uint8_t(uint32_t(s.p) >> 24)};
  md5.Update(p, 4);
  md5.Update(reinterpret_cast<const uint8_t*>(s.id.data()), s.id.size());
  md5.Final(key);
  // Each pass replaces the whole 16-byte buffer with the digest of its first n bytes; for 40 bits,
  // only 5 bytes go into each round. Revision 2 keeps the first digest as it is.
  if (s.revision >= 3)
    for (int i = 0; i < 50; ++i) folio::Md5Digest(key, size_t(n), key);
  if (s.revision >= 3) {
    uint8_t check[16];
    folio::Md5 m;
    m.Update(kPad, 32);
    m.Update(reinterpret_cast<const uint8_t*>(s.id.data()), s.id.size());
    m.Final(check);
    // Pass 0 uses the key unchanged, and the other 19 XOR every key byte with the pass number: a
    // byte 5A becomes 59 on pass 3. Each pass encrypts the result of the one before.
    for (int pass = 0; pass < 20; ++pass) {
      uint8_t k[16];
      for (int i = 0; i < n; ++i) k[i] = uint8_t(key[i] ^ pass);
      folio::Rc4Crypt(k, n, check, 16);
    }
    u.assign(reinterpret_cast<char*>(check), 16);
    // Only the first 16 bytes are computed; the zeros fill U up to its 32-byte length.
    u.append(16, '\0');
  } else {
    // Revision 2 has no ID and no repeated passes in U: it is simply the padding encrypted once
    // with the key.
    uint8_t check[32];
    std::memcpy(check, kPad, 32);
    folio::Rc4Crypt(key, n, check, 32);
    u.assign(reinterpret_cast<char*>(check), 32);
  }
}

struct Handmade {
  std::string dictionary;  // the Encrypt dictionary's text
  std::string trailerId;   // the trailer's /ID entry text ("" for none)
  // The first bits / 8 bytes of the derived key, which the handler is expected to arrive at.
  std::string keyHex;
};

Handmade MakeEncryption(const EncryptionSpec& s) {
  std::string o;
  // Any fixed 32 bytes would do, here 40, 43, 46 and so on up to 9D. With the empty user password,
  // O is only an input to the key hash.
  for (int i = 0; i < 32; ++i) o.push_back(char(0x40 + i * 3));
  uint8_t key[16];
  std::string u;
  DeriveKeyAndU(s, o, key, u);
  Handmade h;
  // Other tests edit this text by searching for pieces such as "/P -4", "/V 2" and "/Length 128",
  // so spacing and entry order are part of the contract. Hex strings keep arbitrary O and U bytes
  // free of escaping.
  h.dictionary = "<< /Filter /Standard /V " + std::to_string(s.version) + " /R " + std::to_string(s.revision) +
                 " /Length " + std::to_string(s.bits) + " /O <" + Hex(o) + "> /U <" + Hex(u) + "> /P " +
                 std::to_string(s.p) + " >>";
  h.trailerId = "/ID [<" + Hex(s.id) + "> <" + Hex(s.id) + ">]";
  h.keyHex = Hex(key, size_t(s.bits / 8));
  return h;
}

// A catalog, an empty page tree and the given encryption dictionary as object 3.
std::string PdfWithEncryption(const std::string& dictionary, const std::string& trailerId) {
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
  b.AddObject("<< /Type /Pages /Kids [] /Count 0 >>");
  b.AddObject(dictionary);
  // The /Encrypt reference relies on the dictionary being the third object added. An empty
  // trailerId gives a trailer without /ID.
  b.SetTrailer("/Root 1 0 R /Encrypt 3 0 R " + trailerId);
  return b.Build();
}

std::string WriteHandmade(const std::string& dictionary, const std::string& trailerId) {
  return folio::test::WriteTempFile("hand" + std::to_string(fileCounter++) + ".pdf",
                                    PdfWithEncryption(dictionary, trailerId));
}

TEST(SecurityHandler, ShortRevision3KeysAndLongIdsMatchQpdfOracle) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  // Revision 3 with keys under 128 bits hashes n key bytes per pass; the whole first ID string
  // goes into the key, however long.
  std::vector<EncryptionSpec> specs;
  // Key lengths of 5, 7, 12 and 16 bytes.
  for (int bits : {40, 56, 96, 128}) {
    EncryptionSpec s;
    s.bits = bits;
    specs.push_back(s);
  }
  EncryptionSpec longId;
  longId.id = std::string(40, 'x') + "\x01\x02";
  specs.push_back(longId);
  EncryptionSpec r2;
  r2.revision = 2;
  r2.version = 1;
  r2.bits = 40;
  r2.id = "a somewhat longer identifier, 45 bytes long..";
  specs.push_back(r2);
  for (const EncryptionSpec& s : specs) {
    SCOPED_TRACE(std::to_string(s.bits) + " bits, id " + std::to_string(s.id.size()) + " bytes");
    Handmade h = MakeEncryption(s);
    std::string path = WriteHandmade(h.dictionary, h.trailerId);
    // Checks the fixture before the handler. This agreement with qpdf also supports the tests
    // below that use MakeEncryption without running qpdf.
    ASSERT_EQ(QpdfKey(path), h.keyHex) << "qpdf does not read the fixture as intended";
    Opened doc(path);
    ASSERT_EQ(doc.code, 0);
    EXPECT_EQ(KeyHex(*doc.security), h.keyHex);
  }
}

TEST(SecurityHandler, PermissionsWrittenUnsignedReadAsTheirLow32Bits) {
  EncryptionSpec s;
  s.p = -4;
  Handmade h = MakeEncryption(s);
  std::string dictionary = h.dictionary;
  // 4294967292 is 2^32 - 4, whose low 32 bits are those of -4. O, U and ID stay the same, so the
  // file opens with the same key only if the value is reduced that way.
  dictionary.replace(dictionary.find("/P -4"), 5, "/P 4294967292");
  Opened doc(WriteHandmade(dictionary, h.trailerId));
  ASSERT_EQ(doc.code, 0);
  EXPECT_EQ(KeyHex(*doc.security), h.keyHex);
}

// The deciding bits are those with values 4 and 8, and one of them is enough. -9 clears only 8 and
// opens; -16 clears both and gives 5, as does 0xFFFFFFF3, although its two lowest bits are set.
// The key is derived anew for each value, so a refusal comes from the permissions and not from a U
// mismatch.
TEST(SecurityHandler, PermissionBits) {
  struct Case {
    int32_t p;
    int code;
  } cases[] = {{-4, 0}, {4, 0}, {8, 0}, {-9, 0}, {-3904, 5}, {-16 + 4, 0}, {0, 5}, {-16, 5}, {int32_t(0xFFFFFFF3), 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EncryptionSpec s;
    s.p = c.p;
    Handmade h = MakeEncryption(s);
    Opened doc(WriteHandmade(h.dictionary, h.trailerId));
    EXPECT_EQ(doc.code, c.code);
  }
}

TEST(SecurityHandler, BadEncryptionDictionariesGiveTheirCodes) {
  Handmade good = MakeEncryption(EncryptionSpec{});
  // Replaces the first occurrence only. A missing piece fails the test, because the unedited
  // dictionary would otherwise be tried under the wrong label.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string d = good.dictionary;
    size_t at = d.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) d.replace(at, from.size(), to);
    return d;
  };
  std::string shortO = good.dictionary.substr(0, good.dictionary.find("/O <") + 4) + "00112233>" +
                       good.dictionary.substr(good.dictionary.find("> /U"));
  std::string shortU = good.dictionary.substr(0, good.dictionary.find("/U <") + 4) + "0011>" +
                       good.dictionary.substr(good.dictionary.find("> /P"));
  // Code 2 marks a missing or unusable ID, O or U, 3 a key that does not fit U, and 4 an
  // unsupported scheme. The lengths 32 and 136 lie one byte outside the accepted range of 40 to
  // 128 bits. Changing /R 3 to /R 2 leaves a U made by the revision 3 method, so the key check
  // fails.
  struct Case {
    const char* what;
    std::string dictionary;
    std::string id;
    int code;
  } cases[] = {
      {"as made", good.dictionary, good.trailerId, 0},
      {"no ID", good.dictionary, "", 2},
      {"empty ID array", good.dictionary, "/ID []", 2},
      {"ID not an array", good.dictionary, "/ID (abc)", 2},
      {"short O", shortO, good.trailerId, 2},
      {"short U", shortU, good.trailerId, 2},
      {"no O", edited("/O <", "/Ox <"), good.trailerId, 2},
      {"V 4", edited("/V 2", "/V 4"), good.trailerId, 4},
      {"no V", edited("/V 2", "/W 2"), good.trailerId, 4},
      {"other filter", edited("/Standard", "/Adobe.PubSec"), good.trailerId, 4},
      {"no filter", edited("/Filter", "/Filtre"), good.trailerId, 4},
      {"Length 256", edited("/Length 128", "/Length 256"), good.trailerId, 4},
      {"Length 136", edited("/Length 128", "/Length 136"), good.trailerId, 4},
      {"Length 0", edited("/Length 128", "/Length 0"), good.trailerId, 4},
      {"Length 32", edited("/Length 128", "/Length 32"), good.trailerId, 4},
      {"wrong key for U", edited("/R 3", "/R 2"), good.trailerId, 3},
      {"Encrypt not a dictionary", "(Standard)", good.trailerId, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opened doc(WriteHandmade(c.dictionary, c.id));
    EXPECT_EQ(doc.code, c.code);
    if (c.code) {
      EXPECT_EQ(doc.store->security, nullptr);
    }
  }
}

TEST(SecurityHandler, DecryptStringCompactsUtf16) {
  Handmade h = MakeEncryption(EncryptionSpec{});
  Opened doc(WriteHandmade(h.dictionary, h.trailerId));
  ASSERT_EQ(doc.code, 0);
  // RC4 is its own inverse: decrypting the plain bytes gives the bytes a writer would store.
  const char plain[] = {char(254), char(255), 0, 'A', 0, 'B'};
  std::string stored(plain, sizeof plain);
  // The third argument selects the object whose key is used; both calls must pass the same one to
  // cancel out.
  doc.security->DecryptString(stored.data(), int32_t(stored.size()), 12, 0);
  // Had the encrypted bytes begun with the UTF-16 marker 254 255, the first call would have
  // compacted them as text and the round trip would prove nothing.
  ASSERT_FALSE(uint8_t(stored[0]) == 254 && uint8_t(stored[1]) == 255);
  doc.security->DecryptString(stored.data(), int32_t(stored.size()), 12, 0);
  // The marker and the high zero bytes are dropped in place, leaving "AB" and a terminating zero.
  // The std::string keeps its size of 6, so it is compared as a C string.
  EXPECT_STREQ(stored.c_str(), "AB");

  // Another object's key gives other bytes.
  std::string other(plain, sizeof plain);
  doc.security->DecryptString(other.data(), int32_t(other.size()), 12, 0);
  doc.security->DecryptString(other.data(), int32_t(other.size()), 13, 0);
  EXPECT_NE(std::string(other.c_str()), "AB");
}

// Random encryption dictionaries and damaged encrypted files: any outcome but a crash.
TEST(SecurityHandler, FuzzedEncryptionDictionariesNeverCrash) {
  // A fixed seed repeats the same draws on each run. Adding or removing a draw changes all the
  // cases after it.
  std::mt19937 rng(1107);
  // /Standard is listed twice so that more cases get past the filter check.
  const char* filters[] = {"/Standard", "/Standard", "/Other", "(Standard)", "1 0 R", "/Standard#20"};
  // In the generated file, 7 0 R names no object and 3 0 R is the encryption dictionary itself, so
  // missing and self-referring values are covered along with overflowing and mistyped ones.
  const char* numbers[] = {"1", "2", "3", "4", "0", "-1", "40", "128", "129", "256", "8", "41",
                           "4294967292", "99999999999999999999", "-2147483648", "2.5", "/Name", "null", "7 0 R", "3 0 R"};
  // Taking the table by reference keeps its array type, which std::size needs.
  auto pick = [&](auto& table) { return std::string(table[rng() % std::size(table)]); };
  auto randomString = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(char(rng() & 0xFF));
    return "<" + Hex(s) + ">";
  };
  // 31, 32 and 33 surround the 32 bytes that O and U need.
  const size_t lengths[] = {0, 1, 16, 31, 32, 33, 48, 127};
  for (int iteration = 0; iteration < 300; ++iteration) {
    std::string d = "<<";
    // Each entry is left out now and then: /Filter, /V, /O, /U and /P in about one case of eight,
    // /R in one of four and /Length in one of three.
    if (rng() % 8) d += " /Filter " + pick(filters);
    if (rng() % 8) d += " /V " + pick(numbers);
    if (rng() % 4) d += " /R " + pick(numbers);
    if (rng() % 3) d += " /Length " + pick(numbers);
    if (rng() % 8) d += " /O " + randomString(lengths[rng() % std::size(lengths)]);
    if (rng() % 8) d += " /U " + randomString(lengths[rng() % std::size(lengths)]);
    if (rng() % 8) d += " /P " + pick(numbers);
    d += " >>";
    std::string id;
    // Two of the five outcomes give a well-formed ID pair; the others give no ID, a single string
    // of varying length, or a reference to the encryption dictionary in place of an array.
    switch (rng() % 5) {
      case 0: break;
      case 1: id = "/ID [" + randomString(lengths[rng() % std::size(lengths)]) + "]"; break;
      case 2: id = "/ID 3 0 R"; break;
      default: id = "/ID [" + randomString(16) + " " + randomString(16) + "]"; break;
    }
    Opened doc(WriteHandmade(d, id));
    EXPECT_LT(doc.code, 1000) << d << " " << id;
    // A file that opens with a handler must have a key of at least 5 bytes, the 40-bit minimum.
    if (doc.code == 0 && doc.security) {
      EXPECT_GE(doc.security->KeyBytes(), 5);
    }
  }

  // Returns instead of skipping, since the first half has already run and its result should count.
  if (!HaveQpdf()) return;
  std::string bytes;
  {
    std::string path = QpdfEncrypt(PlainPdf(), "'' owner 128 --use-aes=n");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  for (int iteration = 0; iteration < 200; ++iteration) {
    std::string mutated = bytes;
    // Every fourth file is cut to a random length, which can be 0; the loop below tests for that
    // before taking a remainder by the size.
    if (iteration % 4 == 0) mutated.resize(rng() % mutated.size());
    // Writes 1 to 8 random bytes; positions can repeat and a byte can happen to keep its value.
    int flips = 1 + int(rng() % 8);
    for (int i = 0; i < flips && !mutated.empty(); ++i) mutated[rng() % mutated.size()] = char(rng() & 0xFF);
    // One name serves all iterations, as the previous Opened is gone by the time the next file is
    // written.
    std::string path = folio::test::WriteTempFile("fuzz.pdf", mutated);
    Opened doc(path);
    // Internal error 8 (a dictionary key that is not a name) is the lexer's answer to some damage.
    if (doc.code || !doc.xref) continue;
    // These two exception types are accepted answers to damaged data. Anything else thrown leaves
    // the test body and fails the test.
    try {
      doc.DecodedStreams();
    } catch (const C_PDF_Exception&) {
    } catch (const C_InternalError&) {
    }
  }
}

}  // namespace
