/*
 * Checks the MD5 and RC4 code against fixed vectors, an outside tool and itself. Digests are
 * turned into hex and compared with known values, then with what md5sum prints for the same random
 * bytes. RC4 is compared with known keystreams, then shown to undo itself and to give the same
 * bytes whole or in pieces. The generators have fixed seeds, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/opened_pdf.h"
#include "reader/md5.h"
#include "reader/rc4.h"

namespace {
using folio::test::Hex;

std::string Md5Hex(const std::string& text) {
  uint8_t d[16];
  folio::Md5Digest(reinterpret_cast<const uint8_t*>(text.data()), text.size(), d);
  return Hex(d, 16);
}

TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

// Lengths around the 56- and 64-byte padding boundaries, fed in uneven pieces, against md5sum.
TEST(Md5, IncrementalMatchesMd5sumOracle) {
  if (std::system("md5sum --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "md5sum not installed";
  std::mt19937 rng(1321);
  // MD5 appends one 0x80 byte and an 8-byte length, so 55 bytes just fill a 64-byte block (55 + 1
  // + 8) and 56 need a second one; 119 and 120 are the same pair one block later.
  for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 70000u}) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    const std::string path = folio::test::WriteTempFile("md5_input.bin", data);
    FILE* pipe = popen(("md5sum '" + path + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    const std::string expected(line, 32);

    folio::Md5 md5;
    size_t pos = 0;
    while (pos < length) {
      // A piece has 0 to 69 bytes, so empty updates, partial blocks and pieces longer than a block
      // can all occur.
      const size_t piece = std::min<size_t>(length - pos, rng() % 70);
      md5.Update(reinterpret_cast<const uint8_t*>(data.data()) + pos, piece);
      pos += piece;
    }
    uint8_t d[16];
    md5.Final(d);
    EXPECT_EQ(Hex(d, 16), expected) << length;
    EXPECT_EQ(Md5Hex(data), expected) << length;
    md5.Init();  // reusable after Init
    md5.Update(reinterpret_cast<const uint8_t*>(data.data()), length);
    md5.Final(d);
    EXPECT_EQ(Hex(d, 16), expected) << length;
  }
}

// RFC 6229, keystream at offset 0 for the keys 0x01 0x02 ... of 40 to 128 bits.
TEST(Rc4, Rfc6229KeystreamAtOffsetZero) {
  struct Case {
    int keyBytes;
    const char* keystream;
  } cases[] = {
      {5, "b2396305f03dc027ccc3524a0a1118a8"},  {7, "293f02d47f37c9b633f2af5285feb46b"},
      {8, "97ab8a1bf0afb96132f2f67258da15a8"},  {10, "ede3b04643e586cc907dc21851709902"},
      {16, "9ac7cc9a609d1ef7b2932899cde41b97"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> key(c.keyBytes);
    for (int i = 0; i < c.keyBytes; ++i) key[i] = static_cast<uint8_t>(i + 1);
    // RC4 XORs its keystream into the buffer, so crypting zeros leaves the keystream itself.
    uint8_t data[16] = {};
    folio::Rc4Crypt(key.data(), c.keyBytes, data, sizeof data);
    EXPECT_EQ(Hex(data, 16), c.keystream) << c.keyBytes * 8 << " bits";
  }
}

TEST(Rc4, CryptIsItsOwnInverseAndStreams) {
  std::mt19937 rng(6229);
  for (int keyLength : {1, 5, 16, 21, 256}) {
    std::vector<uint8_t> key(keyLength);
    for (auto& k : key) k = static_cast<uint8_t>(rng());
    std::vector<uint8_t> plain(1000);
    for (auto& p : plain) p = static_cast<uint8_t>(rng());
    std::vector<uint8_t> whole = plain;
    folio::Rc4Crypt(key.data(), keyLength, whole.data(), whole.size());
    // A cipher that changed nothing would pass the inverse check below, so a difference is
    // required first.
    EXPECT_NE(whole, plain);
    // The same keystream when crypted in pieces.
    std::vector<uint8_t> pieces = plain;
    // One object serves the whole loop because it holds the position in the keystream; a new one
    // per piece would start again at offset 0.
    folio::Rc4 rc4(key.data(), keyLength);
    for (size_t pos = 0; pos < pieces.size();) {
      const size_t n = std::min<size_t>(pieces.size() - pos, rng() % 50);
      rc4.Crypt(pieces.data() + pos, n);
      pos += n;
    }
    EXPECT_EQ(pieces, whole) << keyLength;
    // The key is set up afresh here, so the same keystream is XORed in a second time and cancels
    // out.
    folio::Rc4Crypt(key.data(), keyLength, whole.data(), whole.size());
    EXPECT_EQ(whole, plain) << keyLength;
  }
}

}  // namespace
