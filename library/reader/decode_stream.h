#pragma once
// Turns a stream object's raw bytes into plain bytes: decryption, then every filter of its Filter
// entry in order, the stages alternating between the two scratch buffers.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codecs/decode_scratch.h"
#include "reader/object.h"

class C_PDF_ObjectStore;

// Bounds on one stream's filter chain: more stages than this, or more bytes produced by all its
// stages together than the second bound, fail the decoding (-1).
constexpr int kMaxFilterStages = 32;
constexpr int64_t kMaxBytesAcrossStages = int64_t(kDecodeScratchCapacity) * 3 / 2;

// Returns the number of decoded bytes and stores in *out a new buffer (new[]) of exactly that many
// bytes, owned by the caller; -1 on failure (an unsupported filter, a failed Flate stage, a failed
// sole JBIG2 stage). The stream's raw bytes are decrypted in place the first time only.
int32_t DecodeStream(uint8_t** out, C_PDF_Object* stream, C_PDF_ObjectStore* store, uint8_t noDecrypt);

// The first `maxBytes` decoded bytes of a stream (fewer when it holds fewer), for a reader that can
// use no more: a stream whose one filter is FlateDecode without a predictor is inflated only that
// far; any other is decoded as DecodeStream does and cut. False when decoding fails.
bool DecodeStreamPrefix(std::vector<uint8_t>& out, C_PDF_Object* stream, C_PDF_ObjectStore* store, int32_t maxBytes);

// Decoded bytes in memory from malloc (a scratch buffer may be handed over in it).
struct C_PDF_FreeBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using C_PDF_DecodedBytes = std::unique_ptr<uint8_t[], C_PDF_FreeBytes>;

// From this many decoded bytes on, DecodeStreamTaken hands the scratch buffer over instead of
// copying it: a content stream of tens of megabytes would otherwise be held twice and copied once.
// A copy this large is always fresh memory (the C library maps blocks of 32 MiB and more on their
// own); a smaller one often reuses memory freed before, while a taken scratch buffer is replaced
// by a fresh one, so below it copying costs less.
constexpr int32_t kTakeScratchBytes = 32 << 20;

// As DecodeStream (with decryption), into `out` (null on failure, else room for one byte more
// than the count returned). A result of `takeFrom` bytes or more is the scratch buffer it was
// decoded in, taken over.
int32_t DecodeStreamTaken(C_PDF_DecodedBytes& out, C_PDF_Object* stream, C_PDF_ObjectStore* store,
                          int32_t takeFrom = kTakeScratchBytes);

// Decodes an inline image's bytes with its Filter and DecodeParms values; takes ownership of all
// three (any may be null).
int32_t DecodeInlineImage(C_PDF_ObjectStore* store, uint8_t** out, uint8_t* data, int32_t length,
                          C_PDF_Object* filter, C_PDF_Object* parameters);
