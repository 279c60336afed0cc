#pragma once
// The JBIG2Decode filter: turns embedded-organisation JBIG2 segments (the globals' segments first)
// into the one-bit page image, 0 meaning black, rows of (width + 7) / 8 bytes.
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/bilevel_image.h"
#include "codecs/jbig2_huffman.h"
#include "codecs/jbig2_stored_segment.h"
#include "codecs/mq_decoder.h"

class C_PDF_Jbig2Decoder {
 public:
  C_PDF_Jbig2Decoder();
  virtual ~C_PDF_Jbig2Decoder();

  // Writes at most `capacity` bytes to out and sets outLength. Bad data ends the output early; only
  // memory exhaustion (std::bad_alloc) leaves by an exception.
  void Decode(uint8_t* out, int32_t& outLength, const uint8_t* in, uint32_t inLength, const uint8_t* globals,
              uint32_t globalsLength, int32_t capacity);

  // What the last Decode cost: image bytes taken from the allocation budget, work units charged,
  // and input bytes read while looking for the ends of generic regions of unknown length.
  int64_t AllocatedBytes() const { return allocationBudget_ - allocationLeft_; }
  uint64_t WorkSpent() const { return workLimit_ - workLeft_; }
  uint64_t MarkerScanBytes() const { return markerScanBytes_; }

 private:
  struct Stop {};  // ends segment reading; the page is written as it stands
  struct RegionInfo {
    int32_t width = 0, height = 0, x = 0, y = 0;
    int op = 0;
    uint32_t rawY = 0, rawHeight = 0;
  };
  using Lines = std::vector<C_PDF_Jbig2HuffmanLine>;
  struct TextParams {
    bool huffman = false, refine = false, transposed = false;
    int32_t width = 0, height = 0;
    uint32_t instances = 0;
    int logStrips = 0, defaultPixel = 0, op = 0, refCorner = 0, dsOffset = 0, rtemplate = 0;
    const std::vector<const C_PDF_BilevelImage*>* symbols = nullptr;
    uint32_t codeLength = 0;
    const Lines* symbolCodes = nullptr;  // none: raw fields of codeLength bits
    const Lines *fs = nullptr, *ds = nullptr, *dt = nullptr, *rdw = nullptr, *rdh = nullptr, *rdx = nullptr,
                *rdy = nullptr, *rsize = nullptr;
    int32_t rat[4] = {-1, -1, -1, -1};
  };
  enum IntegerContext { kIADH, kIADW, kIAEX, kIAAI, kIADT, kIAIT, kIAFS, kIADS, kIARDX, kIARDY, kIARDW, kIARDH, kIARI };

  void ReadSegments();
  bool FindGenericRegionEnd(uint32_t dataStart, uint32_t& length, uint32_t& rows);
  void ReadPageInformation();
  void ComposeRegion(std::unique_ptr<C_PDF_BilevelImage> image, const RegionInfo& info, bool immediate,
                     uint32_t segmentNumber);
  void GrowStripedPage(const RegionInfo& info);
  C_PDF_Jbig2StoredSegment* FindSegment(uint32_t number);
  void Store(std::unique_ptr<C_PDF_Jbig2StoredSegment> segment);
  bool ReadRegionInfo(RegionInfo& info);
  static bool ReadSignedBytes(int32_t* out, int count);
  // A cleared-to-nothing image of width x height after charging `work` units for filling it; null
  // when the size is empty or beyond the capacity. Stop when a budget runs out.
  std::unique_ptr<C_PDF_BilevelImage> MakeImage(uint32_t segmentNumber, int64_t width, int64_t height,
                                                uint64_t work = 0);
  void Charge(uint64_t units);
  void Allocate(int64_t bytes);  // takes bytes from the allocation budget (Stop when it runs out)
  // True once the readers have gone well past the segment's bytes: Huffman-coded loops end there.
  static bool InputExhausted();

  // Segment procedures.
  bool SymbolDictionary(uint32_t number, const std::vector<uint32_t>& referred);
  void TextRegion(uint32_t number, bool immediate, const std::vector<uint32_t>& referred);
  void PatternDictionary(uint32_t number, uint32_t dataLength);
  void HalftoneRegion(uint32_t number, bool immediate, const std::vector<uint32_t>& referred);
  // rows: the row count that ends a region of unknown length (0xFFFFFFFF: the height stands).
  void GenericRegion(uint32_t number, bool immediate, uint32_t dataLength, uint32_t rows = 0xFFFFFFFF);
  void RefinementRegion(uint32_t number, bool immediate, const std::vector<uint32_t>& referred);
  void CodeTable(uint32_t number);

  // Building blocks.
  void ResetGenericContexts(int templ, const C_PDF_MqContextTable* previous);
  void ResetRefinementContexts(int templ, const C_PDF_MqContextTable* previous);
  void ResetIntegerContexts(uint32_t codeLength);
  bool DecodeInteger(IntegerContext which, int32_t& value);  // false: out of band
  uint32_t DecodeSymbolId(uint32_t codeLength);
  std::unique_ptr<C_PDF_BilevelImage> DecodeGenericBitmap(int32_t width, int32_t height, bool mmr, int templ,
                                                          bool tpgdon, const C_PDF_BilevelImage* skip,
                                                          const int32_t* at, int64_t mmrLength);
  void DecodeGenericArithmetic(C_PDF_BilevelImage& image, int templ, bool tpgdon, const C_PDF_BilevelImage* skip,
                               const int32_t* at);
  std::unique_ptr<C_PDF_BilevelImage> DecodeRefinementBitmap(int32_t width, int32_t height, int templ, bool tpgron,
                                                             const C_PDF_BilevelImage& reference, int64_t dx,
                                                             int64_t dy, const int32_t* at);
  std::unique_ptr<C_PDF_BilevelImage> DecodeTextBitmap(const TextParams& p);
  // The symbols of the dictionaries among `referred` in order, and the code tables among them, after
  // charging the work of each symbol; false when they are more than a segment may refer to. The last
  // dictionary goes to lastDictionary when given.
  bool GatherReferred(const std::vector<uint32_t>& referred, std::vector<const C_PDF_BilevelImage*>& symbols,
                      std::vector<const Lines*>& tables, C_PDF_Jbig2SymbolSet** lastDictionary = nullptr);
  // 1: a value, 0: out of band, -1: no code matched.
  int DecodeTextValue(bool huffman, const Lines* table, IntegerContext which, int32_t& value);
  std::unique_ptr<C_PDF_BilevelImage> CopyImage(const C_PDF_BilevelImage& image, uint32_t segmentNumber);

  uint32_t pageWidth_ = 0;
  uint32_t pageHeight_ = 0;
  uint32_t currentPageHeight_ = 0;
  int pageDefaultPixel_ = 0;
  int pageDefaultOperator_ = 0;
  std::unique_ptr<C_PDF_BilevelImage> pageImage_;
  std::vector<std::unique_ptr<C_PDF_Jbig2StoredSegment>> segments_;
  C_PDF_MqDecoder mq_;
  C_PDF_MqContextTable genericContexts_{2};
  C_PDF_MqContextTable refinementContexts_{2};
  C_PDF_MqContextTable integerContexts_[13];
  C_PDF_MqContextTable symbolIdContexts_{2};
  folio::Jbig2BitReader huffman_;

  int64_t capacity_ = 0;
  int64_t allocationBudget_ = 0;
  int64_t allocationLeft_ = 0;  // bytes of images the whole decode may still allocate
  uint64_t workLimit_ = 0;
  uint64_t workLeft_ = 0;       // pixels and steps the whole decode may still spend

  // The last search for the end marker of a generic region: where it started and the marker it
  // found (kNoMarker: none before the end of the input).
  static constexpr uint64_t kNoMarker = UINT64_MAX;
  uint64_t markerSearchFrom_ = kNoMarker;
  uint64_t markerAt_ = kNoMarker;
  uint64_t markerScanBytes_ = 0;
};
