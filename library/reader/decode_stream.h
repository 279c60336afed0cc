#pragma once
// Turns a stream object's raw bytes into plain bytes: decryption, then every filter of its Filter
// entry in order, the stages alternating between the two scratch buffers.
#include <cstdint>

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

// Decodes an inline image's bytes with its Filter and DecodeParms values; takes ownership of all
// three (any may be null).
int32_t DecodeInlineImage(C_PDF_ObjectStore* store, uint8_t** out, uint8_t* data, int32_t length,
                          C_PDF_Object* filter, C_PDF_Object* parameters);
