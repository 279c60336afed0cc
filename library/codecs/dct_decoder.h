#pragma once
// Decoder for DCTDecode streams: baseline and progressive Huffman JPEG, 8-bit samples, one to four
// components. The result is the image's samples, components interleaved, rows top to bottom.
#include <array>
#include <cstdint>
#include <vector>

// Clamps v (from -256 to 511) to 0..255 when looked up at index v + 256.
extern const std::array<uint8_t, 768> DctClipTable;

class C_PDF_DctDecoder {
 public:
  C_PDF_DctDecoder(const uint8_t* data, int32_t length);

  // Decodes the image into out, writing at most capacity bytes, and returns the count written.
  // Bad data ends the output early: a baseline image keeps its complete rows of MCUs; an image
  // that cannot be started, or that would not fit in capacity, gives 0.
  int32_t Decode(uint8_t* out, int32_t capacity);

  // What the last Decode cost: bytes of the whole-image coefficient store it allocated, and the
  // coefficient positions its scans walked (blocks times band width, summed over scans).
  int64_t StoreBytes() const { return storeBytes_; }
  int64_t ScanWork() const { return scanWork_; }

  struct HuffmanTable {
    // fast[peek of kFastBits bits] = (code length << 8) | symbol, 0 when the code is longer.
    std::array<uint16_t, 512> fast{};
    // fastAc[peek] = (value << 16) | (run << 8) | bits used, for an AC symbol whose code and
    // amplitude bits both lie in the peek; 0 otherwise.
    std::array<int32_t, 512> fastAc{};
    std::array<int32_t, 18> maxCode{};   // largest code of each length, -1 when none
    std::array<int32_t, 17> valueOffset{};  // symbol index minus first code, per length
    std::array<uint8_t, 256> symbols{};
    bool defined = false;
  };

 private:
  enum class Header { kScan, kEnd, kFailure };

  struct Component {
    int32_t id = 0;
    int32_t h = 1, v = 1;
    int32_t quantIndex = 0;
    int32_t dcPred = 0;
    int32_t dcTable = 0, acTable = 0;
    bool quantLatched = false;
    std::array<uint16_t, 64> quant{};
    // Blocks that hold samples (the extent of a non-interleaved scan) and the MCU-padded extent.
    int32_t blocksW = 0, blocksH = 0;
    int32_t bufBlocksW = 0, bufBlocksH = 0;
    std::vector<int16_t> coefs;  // whole image, 64 per block in natural order (multi-scan images)
    std::vector<uint8_t> rows;   // the samples of one MCU row
    int32_t rowStride = 0;
  };

  // Markers and segments.
  int32_t NextMarker();
  int32_t Byte() { return pos_ < length_ ? data_[pos_++] : -1; }
  int32_t Word();
  Header ReadHeaders();
  bool ReadFrame(bool progressive, int32_t segEnd);
  bool ReadHuffmanTables(int32_t segEnd);
  bool ReadQuantTables(int32_t segEnd);
  bool ReadScanHeader(int32_t segEnd);
  bool Prepare(int32_t capacity);
  void DecideColourTransform();

  // Entropy-coded data.
  void ResetBits();
  void FillBits();
  bool Overrun() const { return bitCount_ < padBits_; }
  int32_t DecodeSymbol(const HuffmanTable& table);
  int32_t GetBits(int32_t n);
  int32_t GetBit();
  void ResetRestartState();
  bool HandleRestart();
  bool DecodeBaselineBlock(Component& c, const uint16_t* quant, int32_t* block, int32_t& last);
  bool DecodeMcuRow();
  int64_t ScanCost() const;
  void DecodeScan();
  bool DecodeCoefBlock(Component& c, int16_t* block);

  // Samples.
  void TransformMcuRow(int32_t mcuRow);
  int32_t EmitMcuRow(int32_t mcuRow, uint8_t* out);

  const uint8_t* data_;
  int32_t length_;
  int32_t pos_ = 0;

  bool frameSeen_ = false;
  bool progressive_ = false;
  int32_t width_ = 0, height_ = 0;
  int32_t componentCount_ = 0;
  std::array<Component, 4> comps_;
  int32_t maxH_ = 1, maxV_ = 1;
  int32_t mcuWidth_ = 8, mcuHeight_ = 8;
  int32_t mcusX_ = 0, mcusY_ = 0;

  std::array<std::array<uint16_t, 64>, 4> quant_{};
  std::array<bool, 4> quantDefined_{};
  std::array<HuffmanTable, 4> dcTables_;
  std::array<HuffmanTable, 4> acTables_;

  // Current scan.
  std::array<int32_t, 4> scanComps_{};
  int32_t scanCount_ = 0;
  int32_t ss_ = 0, se_ = 63, ah_ = 0, al_ = 0;
  int32_t eobRun_ = 0;

  int32_t restartInterval_ = 0;
  int32_t restartCountdown_ = 0;
  int32_t expectedRestart_ = 0xD0;

  int32_t colourTransform_ = -1;
  bool gotJfif_ = false;
  bool gotAdobe_ = false;
  int32_t adobeTransform_ = 0;

  // Bit reader: bits are taken from the top of bits_; padBits_ counts the zero bits appended past
  // the end of the entropy-coded data, so consuming more than the real bits shows as an overrun.
  uint64_t bits_ = 0;
  int32_t bitCount_ = 0;
  int32_t padBits_ = 0;
  bool atMarker_ = false;

  std::vector<uint8_t> line_;  // one upsampled row per component

  int64_t storeBytes_ = 0;
  int64_t scanWork_ = 0;
  int64_t scanWorkLimit_ = 0;
};

// The DCTDecode stage: decodes in[0..inLength) into out (at most capacity bytes, followed by a zero
// byte when room is left) and sets outLength to the sample bytes written; 0 when nothing decodes.
void DecodeDct(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity);
