// Symbol dictionaries and text regions of the JBIG2 decoder.
#include <algorithm>

#include "codecs/decoder_input.h"
#include "codecs/jbig2_decoder.h"

namespace {
// Decodes JBIG2 symbol dictionaries and text regions from the shared DecoderInput, either with
// Huffman codes (huffman_) or arithmetic decoding (mq_). Both entry points parse their header, let
// GatherReferred collect symbols and custom tables from earlier segments, prepare the chosen
// reader and then decode. DecodeTextBitmap does the placing of symbols for a text region and also
// for a dictionary symbol built from several instances. A text region ends in ComposeRegion, while
// a dictionary is stored for later segments. Readers and contexts must be reset before the first
// value is decoded, because both decoders keep state between calls.
constexpr uint32_t kMaxSymbols = 1u << 20;  // far beyond real dictionaries; keeps the IAID table small
// Positions are clamped to this after each addition. One step adds at most about 2^34 (a 32-bit
// value times 8 strip rows), so the int64_t sums cannot overflow however many instances follow.
constexpr int64_t kPositionLimit = int64_t(1) << 40;
// Work units of one symbol instance (a few dozen arithmetic decisions, a placement): hostile instance
// counts stop after about a million.
constexpr uint64_t kInstanceCost = 1024;
// Work units a text region or symbol dictionary spends on each symbol it refers to before its own
// data: the symbols are gathered and their identifier code made (a Huffman code read and sorted, or
// the arithmetic identifier contexts cleared), about 100 ns each in a release build. A segment over
// a real dictionary of a few thousand symbols pays well under a percent of the budget; without the
// charge, a few hundred regions of 18 bytes each over one dictionary of a million symbols took
// minutes, since the bytes past a region read as 0xFF and can code every symbol's length.
constexpr uint64_t kReferredSymbolCost = 16;

// Smallest n with 2^n >= count, the bits needed to number count symbols: 5 gives 3, 8 gives 3, 9
// gives 4. Counts of 0 and 1 give 0. Callers keep count within kMaxSymbols, so the shift stays far
// below 64.
uint32_t CodeLengthFor(uint64_t count) {
  uint32_t n = 0;
  while ((uint64_t(1) << n) < count) ++n;
  return n;
}

int64_t ClampPosition(int64_t v) { return std::clamp(v, -kPositionLimit, kPositionLimit); }

// Hands out the Huffman table a selector names: one of the standard tables listed, or else the next
// custom table the segment refers to. A selector with no table left sets `missing`.
struct TablePicker {
  using Lines = std::vector<C_PDF_Jbig2HuffmanLine>;
  // Held by reference, so the vector must outlive the picker.
  const std::vector<const Lines*>& tables;
  // Shared by successive calls: custom tables are used up in the order of the calls, so reordering
  // the pick() calls of a segment assigns the wrong tables.
  size_t next = 0;
  bool missing = false;
  explicit TablePicker(const std::vector<const Lines*>& t) : tables(t) {}
  // The selector indexes the standard list, and any value past its end takes a custom table. With
  // {6, 7}, selector 1 gives standard table 7 and selector 3 gives the next custom one. After a
  // miss the result is null, so callers test `missing` once all picks are made and before using a
  // table.
  const Lines* operator()(int selector, std::initializer_list<int> standard) {
    if (selector < int(standard.size())) return &folio::StandardJbig2Table(*(standard.begin() + selector));
    if (next < tables.size()) return tables[next++];
    missing = true;
    return nullptr;
  }
};

// A zero-sized symbol is kept as an image without pixels; it places nothing.
std::unique_ptr<C_PDF_BilevelImage> EmptyImage() { return std::make_unique<C_PDF_BilevelImage>(0, 0, 0); }
}  // namespace

std::unique_ptr<C_PDF_BilevelImage> C_PDF_Jbig2Decoder::CopyImage(const C_PDF_BilevelImage& image,
                                                                  uint32_t segmentNumber) {
  // The pixel bytes plus a fixed 64 for the object are reported to Allocate before the copy is
  // made.
  int64_t bytes = int64_t(image.data.size()) + 64;
  Allocate(bytes);
  return image.Copy(segmentNumber);
}

// Lists the symbols of all referred dictionaries in order of reference; a symbol's index here is
// the identifier the coded data uses. The pointers are borrowed from the stored segments, which
// must outlive their use. Numbers that find no segment, and segments of other kinds, are passed
// over. False means only that there are too many symbols.
bool C_PDF_Jbig2Decoder::GatherReferred(const std::vector<uint32_t>& referred,
                                        std::vector<const C_PDF_BilevelImage*>& symbols, std::vector<const Lines*>& tables,
                                        C_PDF_Jbig2SymbolSet** lastDictionary) {
  std::vector<C_PDF_Jbig2SymbolSet*> dictionaries;
  uint64_t count = 0;
  for (uint32_t r : referred) {
    C_PDF_Jbig2StoredSegment* s = FindSegment(r);
    if (!s) continue;
    if (s->Kind() == 1) {
      dictionaries.push_back(static_cast<C_PDF_Jbig2SymbolSet*>(s));
      count += dictionaries.back()->symbols.size();
    } else if (s->Kind() == 3) {
      tables.push_back(&static_cast<C_PDF_Jbig2HuffmanTable*>(s)->lines);
    }
  }
  // Checked before the reserve and the charge, so an excessive count costs no memory or work.
  if (count > kMaxSymbols) return false;
  Charge(kReferredSymbolCost * count);
  symbols.reserve(size_t(count));
  for (C_PDF_Jbig2SymbolSet* d : dictionaries)
    for (const auto& sym : d->symbols) symbols.push_back(sym.get());
  // Left untouched when no dictionary is referred to, so the caller must initialise it.
  if (lastDictionary && !dictionaries.empty()) *lastDictionary = dictionaries.back();
  return true;
}

// Returns 1 for a value, 0 for out-of-band and -1 for an invalid Huffman code; arithmetic decoding
// yields only 1 or 0. `table` is dereferenced only for Huffman and `which` is used only for
// arithmetic, so Huffman-only calls may pass any context.
int C_PDF_Jbig2Decoder::DecodeTextValue(bool huffman, const Lines* table, IntegerContext which, int32_t& value) {
  if (!huffman) return DecodeInteger(which, value) ? 1 : 0;
  switch (folio::DecodeJbig2Huffman(huffman_, *table, value)) {
    case folio::Jbig2HuffmanResult::kValue: return 1;
    case folio::Jbig2HuffmanResult::kOutOfBand: return 0;
    default: return -1;
  }
}

// Places symbol instances strip by strip. The caller must have prepared the reader and contexts.
// Broken or exhausted data ends decoding early and returns what has been drawn so far; null means
// only that the image could not be made.
std::unique_ptr<C_PDF_BilevelImage> C_PDF_Jbig2Decoder::DecodeTextBitmap(const TextParams& p) {
  auto image = MakeImage(0, p.width, p.height);
  if (!image) return nullptr;
  image->Clear(p.defaultPixel);
  const auto& symbols = *p.symbols;
  const int64_t strips = int64_t(1) << p.logStrips;
  int32_t v;
  if (DecodeTextValue(p.huffman, p.dt, kIADT, v) != 1) return image;
  // The initial value is negated. With strips of 4 rows, a first value of 2 gives -8, and a
  // following strip delta of 3 then moves stripT to 4.
  int64_t stripT = -int64_t(v) * strips;
  int64_t firstS = 0;
  uint64_t instances = 0;
  while (instances < p.instances) {
    Charge(kInstanceCost);
    // Bytes past the end read as 0xFF and can still decode to values, so running out has to be
    // tested for separately.
    if (InputExhausted()) return image;
    if (DecodeTextValue(p.huffman, p.dt, kIADT, v) != 1) return image;
    stripT = ClampPosition(stripT + int64_t(v) * strips);
    if (DecodeTextValue(p.huffman, p.fs, kIAFS, v) != 1) return image;
    // Each strip's start is relative to the start of the previous strip, not to where that strip's
    // last symbol ended; hence firstS is kept apart from curS.
    firstS = ClampPosition(firstS + v);
    int64_t curS = firstS;
    // The first instance takes its position from firstS, so the S delta is read only from the
    // second on. Only an out-of-band delta ends the strip normally.
    for (bool first = true;; first = false) {
      if (!first) {
        int r = DecodeTextValue(p.huffman, p.ds, kIADS, v);
        if (r < 0) return image;
        if (r == 0) break;  // end of strip
        curS = ClampPosition(curS + int64_t(v) + p.dsOffset);
      }
      // Tested after the delta is read, because the last strip still carries its out-of-band end
      // mark once all instances are placed.
      if (instances >= p.instances) return image;  // more instances than announced
      Charge(kInstanceCost);
      if (InputExhausted()) return image;
      int64_t curT = 0;
      // In strips one row high the offset within the strip can only be 0, so none is coded.
      if (strips != 1) {
        if (p.huffman) {
          curT = huffman_.ReadBits(p.logStrips);
        } else {
          if (!DecodeInteger(kIAIT, v)) return image;
          curT = v;
        }
      }
      int64_t t = ClampPosition(stripT + curT);
      uint32_t id;
      if (!p.huffman) {
        id = DecodeSymbolId(p.codeLength);
      } else if (p.symbolCodes) {
        if (folio::DecodeJbig2Huffman(huffman_, *p.symbolCodes, v) != folio::Jbig2HuffmanResult::kValue)
          return image;
        id = uint32_t(v);
      } else {
        // Without a symbol code table, as for aggregate symbols in a dictionary, identifiers are
        // plain fixed-length numbers.
        id = huffman_.ReadBits(int(std::min<uint32_t>(p.codeLength, 32)));
      }
      int ri = 0;
      if (p.refine) {
        if (p.huffman) {
          ri = huffman_.ReadBit();
        } else {
          if (!DecodeInteger(kIARI, v)) return image;
          ri = v != 0;
        }
      }
      // An identifier outside the list leaves bitmap null instead of stopping, so the instance's
      // remaining fields are still read.
      const C_PDF_BilevelImage* bitmap = id < symbols.size() ? symbols[id] : nullptr;
      std::unique_ptr<C_PDF_BilevelImage> refined;
      if (ri) {
        int32_t rdw, rdh, rdx, rdy, rsize = 0;
        if (DecodeTextValue(p.huffman, p.rdw, kIARDW, rdw) != 1 || DecodeTextValue(p.huffman, p.rdh, kIARDH, rdh) != 1 ||
            DecodeTextValue(p.huffman, p.rdx, kIARDX, rdx) != 1 || DecodeTextValue(p.huffman, p.rdy, kIARDY, rdy) != 1)
          return image;
        uint32_t start = 0;
        if (p.huffman) {
          if (DecodeTextValue(true, p.rsize, kIARDW, rsize) != 1) return image;
          huffman_.Reset();
          // Taken after the Huffman reader is reset and before mq_ starts, so that rsize is
          // counted from the first byte of the refinement data.
          start = DecoderInput.position;
          mq_.Start();
        }
        if (bitmap) {
          int64_t w = int64_t(bitmap->width) + rdw, h = int64_t(bitmap->height) + rdh;
          // Half the size change, rounded down for negative values too: rdw = 3 gives 1 and rdw =
          // -3 gives -(4 / 2) = -2, where plain division would give -1. Widening to int64_t first
          // keeps the negation of INT32_MIN from overflowing.
          int64_t dx = (rdw >= 0 ? rdw / 2 : -((-int64_t(rdw) + 1) / 2)) + int64_t(rdx);
          int64_t dy = (rdh >= 0 ? rdh / 2 : -((-int64_t(rdh) + 1) / 2)) + int64_t(rdy);
          if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) return image;
          refined = DecodeRefinementBitmap(int32_t(w), int32_t(h), p.rtemplate, false, *bitmap, dx, dy, p.rat);
          if (!refined) return image;
          bitmap = refined.get();
        }
        if (p.huffman) {
          // The refinement's bytes are counted; the next code starts after them.
          uint64_t end = uint64_t(start) + uint32_t(rsize);
          DecoderInput.position = end > UINT32_MAX ? UINT32_MAX : uint32_t(end);
          huffman_.Reset();
        }
      }
      ++instances;
      if (!bitmap) continue;  // an unknown symbol places nothing
      const int64_t w = bitmap->width, h = bitmap->height;
      // curS advances by the symbol's extent less one, before placing when the reference corner is
      // on the far side and after placing otherwise. With curS = 20 and w = 10, a right corner
      // gives s = 29 and x = 29 - 10 + 1 = 20; a left corner places at x = 20 and then moves curS
      // to 29. Both end at 29.
      if (!p.transposed && (p.refCorner == 2 || p.refCorner == 3)) curS += w - 1;
      if (p.transposed && (p.refCorner == 0 || p.refCorner == 2)) curS += h - 1;
      int64_t s = curS, x, y;
      // Corner values: 0 bottom left, 1 top left, 2 bottom right, 3 top right.
      bool right = p.refCorner == 2 || p.refCorner == 3, bottom = p.refCorner == 0 || p.refCorner == 2;
      if (!p.transposed) {
        // S runs along x and T along y; the transposed branch swaps them.
        x = right ? s - w + 1 : s;
        y = bottom ? t - h + 1 : t;
      } else {
        x = right ? t - w + 1 : t;
        y = bottom ? s - h + 1 : s;
      }
      // Work grows with the symbol's area, so large symbols placed many times use up the budget
      // sooner.
      Charge(1 + uint64_t(w * h) / 64);
      image->Combine(*bitmap, x, y, p.op);
      if (!p.transposed && (p.refCorner == 1 || p.refCorner == 0)) curS += w - 1;
      if (p.transposed && (p.refCorner == 1 || p.refCorner == 3)) curS += h - 1;
      curS = ClampPosition(curS);
    }
  }
  return image;
}

// Reads the region header, builds the symbol identifier code if Huffman is used, then decodes and
// composes the region. A header, table or code that cannot be read leaves the page untouched,
// whereas damage in the instance data still composes the part decoded.
void C_PDF_Jbig2Decoder::TextRegion(uint32_t number, bool immediate, const std::vector<uint32_t>& referred) {
  RegionInfo info;
  uint16_t flags, hflags = 0;
  if (!ReadRegionInfo(info) || !DecoderInput.ReadU16(flags)) return;
  TextParams p;
  p.huffman = flags & 1;
  p.refine = (flags >> 1) & 1;
  p.logStrips = (flags >> 2) & 3;
  p.refCorner = (flags >> 4) & 3;
  p.transposed = (flags >> 6) & 1;
  p.op = (flags >> 7) & 3;
  p.defaultPixel = (flags >> 9) & 1;
  p.dsOffset = (flags >> 10) & 0x1F;
  // The offset is a signed five-bit field: 0x1F becomes -1 and 0x10 becomes -16.
  if (p.dsOffset & 0x10) p.dsOffset -= 32;
  p.rtemplate = (flags >> 15) & 1;
  if (p.huffman && !DecoderInput.ReadU16(hflags)) return;
  // Adaptive pixel positions are present only for refinement template 0; reading them otherwise
  // would shift all later fields.
  if (p.refine && p.rtemplate == 0 && !ReadSignedBytes(p.rat, 4)) return;
  if (!DecoderInput.ReadU32(p.instances)) return;

  std::vector<const C_PDF_BilevelImage*> symbols;
  std::vector<const Lines*> tables;
  if (!GatherReferred(referred, symbols, tables)) return;
  p.symbols = &symbols;
  p.codeLength = CodeLengthFor(symbols.size());
  p.width = info.width;
  p.height = info.height;

  Lines symbolCodes;
  if (p.huffman) {
    // The picks follow the order in which custom tables are assigned: fs, ds, dt, rdw, rdh, rdx,
    // rdy, rsize.
    TablePicker pick(tables);
    p.fs = pick(hflags & 3, {6, 7});
    p.ds = pick((hflags >> 2) & 3, {8, 9, 10});
    p.dt = pick((hflags >> 4) & 3, {11, 12, 13});
    p.rdw = pick((hflags >> 6) & 3, {14, 15});
    p.rdh = pick((hflags >> 8) & 3, {14, 15});
    p.rdx = pick((hflags >> 10) & 3, {14, 15});
    p.rdy = pick((hflags >> 12) & 3, {14, 15});
    p.rsize = pick((hflags >> 14) & 1, {1});
    if (pick.missing) return;

    // The symbol identifiers' own code, itself coded with run codes.
    huffman_.Reset();
    Lines runCodes(35);
    for (int i = 0; i < 35; ++i) {
      // rangeLength stays 0, so each line stands for exactly one value, its own index.
      runCodes[size_t(i)].rangeLow = i;
      runCodes[size_t(i)].prefixLength = huffman_.ReadBits(4);
    }
    if (!folio::AssignJbig2PrefixCodes(runCodes)) return;
    std::vector<uint32_t> lengths;
    lengths.reserve(symbols.size());
    while (lengths.size() < symbols.size()) {
      // Lengths coded by the bytes past the segment (read as 0xFF) are no code at all.
      if (InputExhausted()) return;
      int32_t code;
      if (folio::DecodeJbig2Huffman(huffman_, runCodes, code) != folio::Jbig2HuffmanResult::kValue) return;
      uint32_t repeat = 0, length = 0;
      // Codes 0 to 31 are a length for one symbol. Code 32 repeats the previous length 3 to 6
      // times, 33 gives 3 to 10 zero lengths and 34 gives 11 to 138. For example, code 33 followed
      // by bits 010 adds five zeros.
      if (code < 32) {
        repeat = 1, length = uint32_t(code);
      } else if (code == 32) {
        // There is no previous length to repeat at the start.
        if (lengths.empty()) return;
        repeat = 3 + huffman_.ReadBits(2), length = lengths.back();
      } else if (code == 33) {
        repeat = 3 + huffman_.ReadBits(3);
      } else {
        repeat = 11 + huffman_.ReadBits(7);
      }
      // A run reaching past the last symbol is cut off, so lengths ends with exactly one entry per
      // symbol.
      for (uint32_t i = 0; i < repeat && lengths.size() < symbols.size(); ++i) lengths.push_back(length);
    }
    symbolCodes.resize(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
      symbolCodes[i].rangeLow = int32_t(i);
      symbolCodes[i].prefixLength = lengths[i];
    }
    if (!folio::AssignJbig2PrefixCodes(symbolCodes)) return;
    // Points at a local, which stays alive until DecodeTextBitmap has returned.
    p.symbolCodes = &symbolCodes;
    huffman_.Reset();
  } else {
    ResetIntegerContexts(p.codeLength);
    mq_.Start();
  }
  if (p.refine) ResetRefinementContexts(p.rtemplate, nullptr);
  auto image = DecodeTextBitmap(p);
  ComposeRegion(std::move(image), info, immediate, number);
}

// Decodes the new symbols by height class, then the export flags, and stores the set only at the
// very end; any failure returns false with nothing stored.
bool C_PDF_Jbig2Decoder::SymbolDictionary(uint32_t number, const std::vector<uint32_t>& referred) {
  uint16_t flags;
  if (!DecoderInput.ReadU16(flags)) return false;
  const bool huffman = flags & 1, refagg = (flags >> 1) & 1;
  const int dhSel = (flags >> 2) & 3, dwSel = (flags >> 4) & 3, bmSel = (flags >> 6) & 1, aggSel = (flags >> 7) & 1;
  const bool contextUsed = (flags >> 8) & 1, contextRetained = (flags >> 9) & 1;
  const int templ = (flags >> 10) & 3, rtempl = (flags >> 12) & 1;
  int32_t at[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int32_t rat[4] = {0, 0, 0, 0};
  if (!huffman && !ReadSignedBytes(at, templ == 0 ? 8 : 2)) return false;
  if (refagg && rtempl == 0 && !ReadSignedBytes(rat, 4)) return false;
  uint32_t numExported, numNew;
  if (!DecoderInput.ReadU32(numExported) || !DecoderInput.ReadU32(numNew)) return false;

  // Input symbols first, then each new symbol as soon as it is decoded, so later symbols can refer
  // to earlier ones by index.
  std::vector<const C_PDF_BilevelImage*> all;
  std::vector<const Lines*> tables;
  C_PDF_Jbig2SymbolSet* inputDictionary = nullptr;
  if (!GatherReferred(referred, all, tables, &inputDictionary)) return false;
  const uint64_t numInput = all.size();
  const uint64_t total = numInput + numNew;
  if (total > kMaxSymbols) return false;
  // Counts the new symbols not yet decoded as well, so identifiers keep one width throughout the
  // dictionary.
  const uint32_t codeLength = CodeLengthFor(total);

  const Lines *dhTable = nullptr, *dwTable = nullptr, *bmTable = nullptr, *aggTable = nullptr;
  if (huffman) {
    TablePicker pick(tables);
    dhTable = pick(dhSel, {4, 5});
    dwTable = pick(dwSel, {2, 3});
    bmTable = pick(bmSel, {1});
    aggTable = pick(aggSel, {1});
    if (pick.missing) return false;
    huffman_.Reset();
  } else {
    // Contexts carry over only from the last dictionary referred to; without one they start
    // afresh.
    ResetGenericContexts(templ, contextUsed && inputDictionary ? inputDictionary->genericContexts.get() : nullptr);
    ResetIntegerContexts(codeLength);
    mq_.Start();
  }
  if (refagg)
    ResetRefinementContexts(rtempl, contextUsed && inputDictionary ? inputDictionary->refinementContexts.get() : nullptr);

  // Owns the new symbols while `all` points at them. Growing the vector moves the pointers but not
  // the images, so the entries in `all` stay valid.
  std::vector<std::unique_ptr<C_PDF_BilevelImage>> fresh;
  int64_t classHeight = 0;
  int32_t v;
  while (fresh.size() < numNew) {
    Charge(64);
    if (InputExhausted()) return false;
    if (DecodeTextValue(huffman, dhTable, kIADH, v) != 1) return false;
    // A negative delta must leave a positive height: from 5, -4 gives 1 and -5 is rejected.
    if (v < 0 && -int64_t(v) >= classHeight) return false;
    classHeight += v;
    if (classHeight > INT32_MAX) return false;
    // Widths are deltas within a height class and restart at 0 for each one.
    int64_t symbolWidth = 0, totalWidth = 0;
    std::vector<int32_t> widths;
    for (;;) {
      int r = DecodeTextValue(huffman, dwTable, kIADW, v);
      if (r < 0) return false;
      if (r == 0) break;
      if (fresh.size() + widths.size() >= numNew) return false;  // more symbols than announced
      if (v < 0 && -int64_t(v) >= symbolWidth) return false;
      symbolWidth += v;
      if (symbolWidth > INT32_MAX) return false;
      totalWidth += symbolWidth;
      Charge(64);
      if (InputExhausted()) return false;
      // Here only the widths are coded per symbol; the pixels of the whole class follow as one
      // collective bitmap, cut up after the loop.
      if (huffman && !refagg) {
        widths.push_back(int32_t(symbolWidth));
        continue;
      }
      std::unique_ptr<C_PDF_BilevelImage> symbol;
      if (symbolWidth == 0 || classHeight == 0) {
        if (!refagg) {
          symbol = EmptyImage();
          fresh.push_back(std::move(symbol));
          all.push_back(fresh.back().get());
          continue;
        }
      }
      if (!refagg) {
        symbol = DecodeGenericBitmap(int32_t(symbolWidth), int32_t(classHeight), false, templ, false, nullptr, at, -1);
      } else {
        if (DecodeTextValue(huffman, aggTable, kIAAI, v) != 1 || v < 1) return false;
        // A single instance has a short form: an identifier and an offset, with the symbol's size
        // already known. Larger counts are decoded as a small text region.
        if (v == 1) {
          uint32_t id;
          int32_t rdx, rdy, size = 0;
          if (huffman) {
            id = huffman_.ReadBits(int(codeLength));
            if (DecodeTextValue(true, &folio::StandardJbig2Table(15), kIARDX, rdx) != 1 ||
                DecodeTextValue(true, &folio::StandardJbig2Table(15), kIARDY, rdy) != 1 ||
                DecodeTextValue(true, &folio::StandardJbig2Table(1), kIARDX, size) != 1)
              return false;
            huffman_.Reset();
          } else {
            id = DecodeSymbolId(codeLength);
            if (!DecodeInteger(kIARDX, rdx) || !DecodeInteger(kIARDY, rdy)) return false;
          }
          // Rejects symbols not yet decoded, which the identifier's width allows. With 3 input and
          // 2 new symbols, identifiers have 3 bits, but the first new symbol may use only 0 to 2.
          if (id >= all.size()) return false;
          uint32_t start = DecoderInput.position;
          if (huffman) mq_.Start();
          symbol = DecodeRefinementBitmap(int32_t(symbolWidth), int32_t(classHeight), rtempl, false, *all[id], rdx,
                                          rdy, rat);
          if (huffman) {
            // Continues after the counted bytes, however many the refinement decoder consumed. The
            // sum is made in 64 bits and capped, so it cannot wrap back to an earlier position.
            uint64_t end = uint64_t(start) + uint32_t(size);
            DecoderInput.position = end > UINT32_MAX ? UINT32_MAX : uint32_t(end);
            huffman_.Reset();
          }
        } else {
          TextParams tp;
          tp.huffman = huffman;
          tp.refine = true;
          tp.width = int32_t(symbolWidth);
          tp.height = int32_t(classHeight);
          tp.instances = uint32_t(v);
          // Instances may use the input symbols and the new ones finished so far.
          tp.symbols = &all;
          tp.codeLength = codeLength;
          tp.refCorner = 1;
          tp.rtemplate = rtempl;
          std::copy(rat, rat + 4, tp.rat);
          tp.fs = &folio::StandardJbig2Table(6);
          tp.ds = &folio::StandardJbig2Table(8);
          tp.dt = &folio::StandardJbig2Table(11);
          tp.rdw = tp.rdh = tp.rdx = tp.rdy = &folio::StandardJbig2Table(15);
          tp.rsize = &folio::StandardJbig2Table(1);
          symbol = DecodeTextBitmap(tp);
        }
      }
      if (!symbol) return false;
      fresh.push_back(std::move(symbol));
      all.push_back(fresh.back().get());
    }
    if (huffman && !refagg) {
      // The size in bytes of the collective bitmap's coded data; 0 means that its rows follow
      // uncompressed.
      if (DecodeTextValue(true, bmTable, kIADH, v) != 1) return false;
      huffman_.Reset();
      std::unique_ptr<C_PDF_BilevelImage> collective;
      if (totalWidth > 0 && classHeight > 0) {
        if (v == 0) {
          collective = MakeImage(0, totalWidth, classHeight);
          if (!collective) return false;
          for (int32_t y = 0; y < collective->height; ++y) {
            uint8_t* row = collective->Row(y);
            for (int32_t i = 0; i < collective->rowBytes; ++i) row[i] = DecoderInput.ByteOrFF();
          }
        } else {
          collective = DecodeGenericBitmap(int32_t(std::min<int64_t>(totalWidth, INT32_MAX)), int32_t(classHeight),
                                           true, 0, false, nullptr, at, uint32_t(v));
          if (!collective) return false;
        }
      }
      int64_t x = 0;
      for (int32_t w : widths) {
        std::unique_ptr<C_PDF_BilevelImage> symbol;
        if (w == 0 || classHeight == 0) {
          symbol = EmptyImage();
        } else {
          symbol = MakeImage(0, w, classHeight);
          if (!symbol) return false;
          symbol->Clear(0);
          // Shifting the collective bitmap left by x brings this symbol's columns to 0. With
          // widths 5 and 7, the second symbol is drawn from x = -5, and the image's own width cuts
          // off the rest.
          symbol->Combine(*collective, -x, 0, 4);
        }
        x += w;
        fresh.push_back(std::move(symbol));
        all.push_back(fresh.back().get());
      }
    }
  }

  // Export flags: runs alternate between symbols left out and symbols exported.
  auto set = std::make_unique<C_PDF_Jbig2SymbolSet>(number);
  uint64_t index = 0;
  bool exporting = false;
  for (uint64_t guard = 0; index < total; ++guard) {
    // Zero-length runs do not advance index, so the number of runs is bounded; with total = 3, the
    // twelfth is refused.
    if (guard > 2 * total + 4) return false;
    Charge(16);
    if (DecodeTextValue(huffman, &folio::StandardJbig2Table(1), kIAEX, v) != 1 || v < 0) return false;
    // A run longer than what remains is cut short, keeping index within total.
    uint64_t run = std::min<uint64_t>(uint64_t(v), total - index);
    if (exporting) {
      for (uint64_t i = index; i < index + run && set->symbols.size() < numExported; ++i) {
        if (i < numInput) {
          // Input symbols still belong to their own dictionaries, so they are copied.
          set->symbols.push_back(CopyImage(*all[i], number));
        } else {
          // New symbols are moved out. As index only grows, none is reached twice, so an emptied
          // entry is not used again.
          set->symbols.push_back(std::move(fresh[i - numInput]));
        }
      }
    }
    index += run;
    exporting = !exporting;
  }
  if (!huffman && contextRetained) {
    // Taken after the export flags, once all arithmetic decoding of this dictionary is done.
    set->genericContexts = std::make_unique<C_PDF_MqContextTable>(genericContexts_);
    if (refagg) set->refinementContexts = std::make_unique<C_PDF_MqContextTable>(refinementContexts_);
  }
  Store(std::move(set));
  return true;
}
