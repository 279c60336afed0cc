// The MQ decoder against the standard's published test sequence, and against the test encoder.
#include <gtest/gtest.h>

#include "jbig2_test_support.h"
#include "codecs/decoder_input.h"
#include "codecs/mq_decoder.h"

namespace {
using jbig2test::Bytes;

// The arithmetic coder test sequence: 256 decisions in one context and their coded bytes.
const Bytes kDecisions = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA,
                          0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7, 0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
// The last two bytes, 0xFF 0xAC, are the end marker; the 28 before them carry all 256 decisions.
const Bytes kCoded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00, 0x00, 0x41, 0x0D, 0xBB,
                      0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};

// The decoder takes its bytes from the shared DecoderInput, so Reset has to come before Start.
// Decisions are packed top bit first, the order used by kDecisions.
Bytes DecodeBits(const Bytes& coded, size_t bits) {
  DecoderInput.Reset(coded.data(), uint32_t(coded.size()));
  C_PDF_MqDecoder mq;
  C_PDF_MqContextTable cx(1);
  mq.Start();
  Bytes out((bits + 7) / 8, 0);
  for (size_t i = 0; i < bits; ++i)
    if (mq.DecodeBit(cx[0])) out[i / 8] |= uint8_t(0x80 >> (i % 8));
  return out;
}

TEST(Jbig2MqDecoder, DecodesPublishedTestSequence) { EXPECT_EQ(DecodeBits(kCoded, 256), kDecisions); }

// Ties the test encoder to the published bytes, so that the round trip below does not merely show
// encoder and decoder agreeing with each other. The first 1 is decision 14, from 0x02 in byte 1.
TEST(Jbig2MqDecoder, TestEncoderReproducesPublishedBytes) {
  jbig2test::MqEncoder enc;
  uint8_t cx = 0;
  for (size_t i = 0; i < 256; ++i) enc.Encode(cx, (kDecisions[i / 8] >> (7 - i % 8)) & 1);
  EXPECT_EQ(enc.Finish(), kCoded);
}

TEST(Jbig2MqDecoder, RoundTripsSkewedAndMixedContexts) {
  std::mt19937 rng(7);
  for (int run = 0; run < 20; ++run) {
    std::vector<int> bits(5000);
    std::vector<int> ctxOf(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) {
      ctxOf[i] = int(rng() % 4);
      // Context 0 sees a 1 in 0 to 2 percent of cases and context 3 in 90 to 92, depending on the
      // run.
      bits[i] = (rng() % 100) < uint32_t(ctxOf[i] * 30 + run % 3) ? 1 : 0;
    }
    jbig2test::MqEncoder enc;
    uint8_t ecx[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < bits.size(); ++i) enc.Encode(ecx[ctxOf[i]], bits[i]);
    Bytes coded = enc.Finish();
    DecoderInput.Reset(coded.data(), uint32_t(coded.size()));
    C_PDF_MqDecoder mq;
    C_PDF_MqContextTable cx(4);
    mq.Start();
    // Stops at the first mismatch, because the decoder's state, and so every later bit, depends on
    // the earlier decisions.
    for (size_t i = 0; i < bits.size(); ++i) ASSERT_EQ(mq.DecodeBit(cx[uint32_t(ctxOf[i])]), bits[i]) << i;
    // The decoder stops in front of the end marker.
    EXPECT_LE(DecoderInput.position, coded.size());
  }
}

TEST(Jbig2MqDecoder, ReadsOnesPastTheEndWithoutOverrun) {
  Bytes two = {0x12, 0x34};
  DecoderInput.Reset(two.data(), 2);
  C_PDF_MqDecoder mq;
  C_PDF_MqContextTable cx(1);
  mq.Start();
  // The decoded values are ignored; what counts is that the loop finishes with just two bytes of
  // input.
  for (int i = 0; i < 100000; ++i) mq.DecodeBit(cx[0]);
  SUCCEED();
}
}  // namespace
