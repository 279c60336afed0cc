/*
 * Turns the packets of one JPEG 2000 tile into clipped integer samples, in three steps that must
 * run in order. SetUp derives the geometry and packet sequence from the coding parameters,
 * ReadPackets walks that sequence and records where each code-block's bytes lie, and Decode runs
 * entropy decoding, the inverse wavelet, the component transform and the level shift. The
 * compressed bytes are not copied while packets are read: chunks hold offsets into the input, so
 * ReadPackets and Decode must be given the same data pointer. Running totals in the JpxLimits
 * object bound the memory and work that a set of tiles can ask for.
 */
#include "codecs/jpx_tile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "codecs/jpx_code_block.h"
#include "codecs/jpx_wavelet.h"

namespace folio {
namespace {

// Caps on structure per image; real images stay far below them.
constexpr uint64_t kMaxCodeBlocks = uint64_t(1) << 21;
constexpr uint64_t kMaxPrecincts = uint64_t(1) << 18;
constexpr uint64_t kMaxPackets = uint64_t(1) << 22;
// Bit-planes a coefficient can carry in 32 bits with the sign and the midpoint bit.
constexpr int kMaxPlanes = 30;
// Marks a tag-tree node whose value has not been read; being the largest int32_t, it never
// compares below a threshold.
constexpr int32_t kUnknown = INT32_MAX;

// Rounds up, so 13 with e = 2 gives (13 + 3) >> 2 = 4. The sum is formed in 64 bits because a
// coordinate near 2^32 would wrap in 32.
uint32_t CeilDivPow2(uint64_t v, unsigned e) { return uint32_t((v + (uint64_t(1) << e) - 1) >> e); }
// The divisor must not be zero; SetUp rejects zero subsampling factors before it calls this.
uint32_t CeilDiv(uint64_t v, uint64_t d) { return uint32_t((v + d - 1) / d); }

// Packet-header bits: most significant first; a byte after 0xFF carries only 7 bits.
class HeaderBits {
 public:
  // Works on its own copy of the position; the caller's moves only when Finish succeeds.
  HeaderBits(const uint8_t* data, uint32_t pos, uint32_t end) : data_(data), pos_(pos), end_(end) {}
  bool Bit(uint32_t& bit) {
    if (count_ == 0) {
      if (pos_ >= end_) return false;
      // The bit count depends on the previous byte, so it must be chosen before last_ is replaced.
      // After 0xFF, a count of 7 skips the new byte's top bit.
      count_ = last_ == 0xFF ? 7 : 8;
      last_ = data_[pos_++];
    }
    --count_;
    bit = (last_ >> count_) & 1;
    return true;
  }
  // Accepts n from 0 (value 0) to 32. When the data runs out, value holds just the bits read so
  // far, so callers must drop it.
  bool Bits(int n, uint32_t& value) {
    value = 0;
    for (int i = 0; i < n; ++i) {
      uint32_t b;
      if (!Bit(b)) return false;
      value = (value << 1) | b;
    }
    return true;
  }
  // The header ends on a byte boundary; after a final 0xFF the encoder added one more byte
  // (its first bit stuffed), which belongs to the header too.
  bool Finish(uint32_t& pos) {
    // Unread bits of the current byte are padding and are dropped here, as pos_ already points
    // past that byte.
    if (last_ == 0xFF) {
      if (pos_ >= end_) return false;
      ++pos_;
    }
    pos = pos_;
    return true;
  }

 private:
  const uint8_t* data_;
  uint32_t pos_, end_;
  uint32_t last_ = 0;
  int count_ = 0;
};

// Is the value of `leaf` below threshold? Reads the bits that decide it (B.10.2).
bool TagTreeDecode(JpxTagTree& tree, HeaderBits& bits, uint32_t leaf, int32_t threshold, bool& below) {
  // Each node keeps a lower bound and, once known, its value. Both persist between calls, so a
  // later call with a higher threshold resumes where the last one stopped and reads no bit twice.
  auto& nodes = tree.Nodes();
  int32_t path[40];
  int depth = 0;
  // Collects the nodes from leaf to root, since decoding has to run the other way. Halving 32-bit
  // dimensions gives at most 33 levels, so 40 entries suffice.
  for (int32_t n = int32_t(leaf); n >= 0 && depth < 40; n = nodes[n].parent) path[depth++] = n;
  int32_t low = 0;
  for (int i = depth - 1; i >= 0; --i) {
    JpxTagTree::Node& node = nodes[path[i]];
    // A parent holds the minimum of its children, so a child's bound can start at the parent's.
    if (low > node.low) node.low = low;
    else low = node.low;
    // A 0 bit raises the bound by one and a 1 bit fixes the value at the bound. With threshold 3,
    // the bits 0, 0, 1 give the value 2; the bits 0, 0, 0 stop at bound 3 with the value still
    // unknown.
    while (low < threshold && low < node.value) {
      uint32_t b;
      if (!bits.Bit(b)) return false;
      if (b) node.value = low;
      else ++low;
    }
    node.low = low;
  }
  below = nodes[leaf].value < threshold;
  return true;
}

// Prefix code for 1 to 164 passes: 0 is 1, 10 is 2, and 11 plus two bits is 3 to 5. If those two
// bits are both set, five more give 6 to 36, and if these are all set, seven more give 37 to 164.
// For example, 1111 00010 means 6 + 2 = 8.
bool ReadPassCount(HeaderBits& bits, uint32_t& passes) {
  uint32_t v;
  if (!bits.Bit(v)) return false;
  if (!v) return passes = 1, true;
  if (!bits.Bit(v)) return false;
  if (!v) return passes = 2, true;
  if (!bits.Bits(2, v)) return false;
  if (v < 3) return passes = 3 + v, true;
  if (!bits.Bits(5, v)) return false;
  if (v < 31) return passes = 6 + v, true;
  if (!bits.Bits(7, v)) return false;
  passes = 37 + v;
  return true;
}

// Returns 0 for both 0 and 1; 5 gives 2.
int FloorLog2(uint32_t v) {
  int r = 0;
  while (v >>= 1) ++r;
  return r;
}

}  // namespace

// Stores the levels one after another, leaves first in row order and the root last. A 5 x 3 tree
// has levels 5 x 3, 3 x 2, 2 x 1 and 1 x 1, 24 nodes in all; the leaf at x = 4, y = 2 gets parent
// 15 + 1 * 3 + 2 = 20.
void JpxTagTree::Init(uint32_t across, uint32_t down) {
  nodes_.clear();
  leaves_ = across * down;
  // A zero dimension stays zero when halved, so the loop below would never reach 1 x 1.
  if (leaves_ == 0) return;
  std::vector<std::pair<uint32_t, uint32_t>> levels;
  uint32_t w = across, h = down;
  size_t total = 0;
  for (;;) {
    levels.push_back({w, h});
    total += size_t(w) * h;
    if (w == 1 && h == 1) break;
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  // The root keeps parent -1, because the linking loop stops before the last level; that ends the
  // walk in TagTreeDecode.
  nodes_.assign(total, Node{kUnknown, 0, -1});
  size_t base = 0;
  for (size_t l = 0; l + 1 < levels.size(); ++l) {
    auto [lw, lh] = levels[l];
    size_t parentBase = base + size_t(lw) * lh;
    uint32_t pw = levels[l + 1].first;
    for (uint32_t y = 0; y < lh; ++y)
      for (uint32_t x = 0; x < lw; ++x)
        nodes_[base + size_t(y) * lw + x].parent = int32_t(parentBase + size_t(y / 2) * pw + x / 2);
    base = parentBase;
  }
}

}  // namespace folio

using folio::JpxChunk;
using folio::JpxPacket;

// Returns false for parameters the later steps cannot handle or when a limit is passed. The
// counters in limits are added to and not reset here, so they cover all tiles set up with the same
// object. Each count is checked before the matching allocation. setUp becomes true only at the
// very end, so Decode ignores a tile that failed here.
bool C_PDF_JpxTile::SetUp(folio::JpxLimits& limits) {
  maxLevels = 0;
  for (C_PDF_JpxTileComponent& tc : components) {
    // At most 32 levels keeps the 64-bit shifts below valid, and exponents adding up to 12 limit a
    // code-block to 4096 coefficients.
    if (tc.levels > 32 || tc.cbwExp > 10 || tc.cbhExp > 10 || tc.cbwExp + tc.cbhExp > 12) return false;
    // Zero factors would divide by zero, a zero precision would give a negative shift in Decode,
    // and an empty step list would make size() - 1 wrap.
    if (tc.dx == 0 || tc.dy == 0 || tc.precision == 0 || tc.steps.empty()) return false;
    maxLevels = std::max<int>(maxLevels, tc.levels);
    tc.x0 = folio::CeilDiv(x0, tc.dx);
    tc.y0 = folio::CeilDiv(y0, tc.dy);
    tc.x1 = folio::CeilDiv(x1, tc.dx);
    tc.y1 = folio::CeilDiv(y1, tc.dy);
    uint64_t area = uint64_t(tc.Width()) * tc.Height();
    limits.samples += area;
    if (limits.samples > limits.maxSamples) return false;
    const unsigned nl = tc.levels;
    tc.resolutions.assign(nl + 1, C_PDF_JpxResolution());
    for (unsigned r = 0; r <= nl; ++r) {
      C_PDF_JpxResolution& res = tc.resolutions[r];
      // Resolution 0 is the smallest and nl is full size: with nl = 5, a component 640 wide
      // starting at 0 is 640 >> 5 = 20 wide at resolution 0.
      const unsigned shift = nl - r;
      res.x0 = folio::CeilDivPow2(tc.x0, shift);
      res.y0 = folio::CeilDivPow2(tc.y0, shift);
      res.x1 = folio::CeilDivPow2(tc.x1, shift);
      res.y1 = folio::CeilDivPow2(tc.y1, shift);
      // With explicit precinct sizes, the low four bits are the width exponent and the high four
      // the height exponent, so 0x87 means 128 x 256. Otherwise precincts are 2^15 on each side.
      res.ppx = (tc.codingStyle & 1) ? (tc.precinctExp[r] & 0x0F) : 15;
      res.ppy = (tc.codingStyle & 1) ? (tc.precinctExp[r] >> 4) : 15;
      // Above resolution 0 the exponents are reduced by one for the sub-bands, and zero would wrap
      // to 255.
      if (r > 0 && (res.ppx == 0 || res.ppy == 0)) return false;
      if (res.x1 > res.x0 && res.y1 > res.y0) {
        // The precinct grid is anchored at coordinate 0, not at the tile. For x0 = 300, x1 = 900
        // and ppx = 8, the first index is 1 and the count is 4 - 1 = 3.
        res.precX0 = res.x0 >> res.ppx;
        res.precY0 = res.y0 >> res.ppy;
        res.precAcross = folio::CeilDivPow2(res.x1, res.ppx) - res.precX0;
        res.precDown = folio::CeilDivPow2(res.y1, res.ppy) - res.precY0;
      }
      uint64_t precincts = uint64_t(res.precAcross) * res.precDown;
      limits.precincts += precincts;
      if (limits.precincts > folio::kMaxPrecincts) return false;

      // Above resolution 0 a sub-band has half the resolution's scale, so a precinct spans half as
      // many coefficients in each direction.
      const uint8_t bandPpx = uint8_t(r > 0 ? res.ppx - 1 : res.ppx);
      const uint8_t bandPpy = uint8_t(r > 0 ? res.ppy - 1 : res.ppy);
      const int bandCount = r == 0 ? 1 : 3;
      res.bands.assign(bandCount, C_PDF_JpxSubBand());
      for (int b = 0; b < bandCount; ++b) {
        C_PDF_JpxSubBand& band = res.bands[b];
        // Bit 0 means high-pass horizontally and bit 1 high-pass vertically; 0 is the low-pass
        // band that only resolution 0 has.
        band.orientation = uint8_t(r == 0 ? 0 : b + 1);
        // Number of decompositions that lead to this band. Resolutions 0 and 1 both come from the
        // deepest one, nl, and the top resolution from the first.
        const unsigned nb = r == 0 ? nl : nl - r + 1;
        const uint64_t xo = (band.orientation & 1) ? (uint64_t(1) << (nb - 1)) : 0;
        const uint64_t yo = (band.orientation & 2) ? (uint64_t(1) << (nb - 1)) : 0;
        // High-pass bands start half a step later, hence the offset; the test keeps v - o from
        // wrapping. For 0 to 13 with nb = 1, the high-pass band gets ceil(12 / 2) = 6 columns,
        // which with the 7 low-pass ones make up the 13.
        auto bound = [nb](uint64_t v, uint64_t o) { return v > o ? folio::CeilDivPow2(v - o, nb) : 0u; };
        band.x0 = bound(tc.x0, xo);
        band.y0 = bound(tc.y0, yo);
        band.x1 = bound(tc.x1, xo);
        band.y1 = bound(tc.y1, yo);
        // A code-block may not be larger than its precinct's share of the band, so each block
        // belongs to exactly one precinct.
        band.cbwExp = std::min(tc.cbwExp, bandPpx);
        band.cbhExp = std::min(tc.cbhExp, bandPpy);
        // Where the band's coefficients sit in the component buffer before this level's transform.
        const C_PDF_JpxResolution* lower = r > 0 ? &tc.resolutions[r - 1] : nullptr;
        // High-pass bands lie to the right of or below the area of the next lower resolution.
        // Their orientation bits are set only when r > 0, so lower is not null where it is used.
        band.bufX = (band.orientation & 1) ? lower->Width() : 0;
        band.bufY = (band.orientation & 2) ? lower->Height() : 0;
        if (!band.Empty()) {
          band.cbX0 = band.x0 >> band.cbwExp;
          band.cbY0 = band.y0 >> band.cbhExp;
          band.cbAcross = folio::CeilDivPow2(band.x1, band.cbwExp) - band.cbX0;
          band.cbDown = folio::CeilDivPow2(band.y1, band.cbhExp) - band.cbY0;
        }
        uint64_t blocks = uint64_t(band.cbAcross) * band.cbDown;
        limits.codeBlocks += blocks;
        if (limits.codeBlocks > folio::kMaxCodeBlocks) return false;
        band.codeBlocks.assign(blocks, C_PDF_JpxCodeBlock());
        for (uint32_t j = 0; j < band.cbDown; ++j) {
          for (uint32_t i = 0; i < band.cbAcross; ++i) {
            C_PDF_JpxCodeBlock& cb = band.codeBlocks[size_t(j) * band.cbAcross + i];
            // Blocks on the band's edge are cut to the band. The far edges are computed in 64 bits
            // because the uncut edge can reach past 2^32.
            cb.x0 = std::max(band.x0, (band.cbX0 + i) << band.cbwExp);
            cb.y0 = std::max(band.y0, (band.cbY0 + j) << band.cbhExp);
            cb.x1 = uint32_t(std::min<uint64_t>(band.x1, uint64_t(band.cbX0 + i + 1) << band.cbwExp));
            cb.y1 = uint32_t(std::min<uint64_t>(band.y1, uint64_t(band.cbY0 + j + 1) << band.cbhExp));
          }
        }
        // Quantisation: exponent and mantissa of this sub-band's step.
        const size_t index = r == 0 ? 0 : 3 * (r - 1) + 1 + b;
        int exponent, mantissa;
        // Style 0 stores an exponent alone, style 1 one step from which all bands are derived, and
        // the rest a step per band. The bands are numbered 0 for resolution 0, 1 to 3 for
        // resolution 1, 4 to 6 for resolution 2, and so on; a list that is too short repeats its
        // last entry.
        if (tc.quantStyle == 0) {
          uint16_t v = tc.steps[std::min(index, tc.steps.size() - 1)];
          exponent = v >> 3;
          mantissa = 0;
        } else if (tc.quantStyle == 1) {
          // The derived exponent drops by one for each resolution above 1: a stored 10 becomes 8
          // at r = 3.
          exponent = (tc.steps[0] >> 11) - (r == 0 ? 0 : int(r) - 1);
          mantissa = tc.steps[0] & 0x7FF;
        } else {
          uint16_t v = tc.steps[std::min(index, tc.steps.size() - 1)];
          exponent = v >> 11;
          mantissa = v & 0x7FF;
        }
        // Upper bound on the bit-planes of any block in this band; DecodeBand subtracts the
        // block's own empty planes from it.
        band.magnitudeBits = tc.guardBits + exponent - 1;
        const int gain = band.orientation == 0 ? 0 : (band.orientation == 3 ? 2 : 1);
        // The gain widens the nominal range by one bit per high-pass direction. With precision 8,
        // gain 1, exponent 9 and mantissa 1024, the step is 1.5 * 2^0 = 1.5.
        band.step = float(std::ldexp(1.0 + mantissa / 2048.0, tc.precision + gain - exponent));
      }
      // Precincts and the code-blocks each one holds.
      res.precincts.assign(precincts, C_PDF_JpxPrecinct());
      for (uint32_t py = 0; py < res.precDown; ++py) {
        for (uint32_t px = 0; px < res.precAcross; ++px) {
          C_PDF_JpxPrecinct& prec = res.precincts[size_t(py) * res.precAcross + px];
          // Sized even for empty bands, because ReadPackets indexes precinct bands and resolution
          // bands with the same number.
          prec.bands.resize(bandCount);
          for (int b = 0; b < bandCount; ++b) {
            const C_PDF_JpxSubBand& band = res.bands[b];
            C_PDF_JpxPrecinct::Band& pb = prec.bands[b];
            if (band.Empty()) continue;
            const uint64_t sx0 = uint64_t(res.precX0 + px) << bandPpx;
            const uint64_t sy0 = uint64_t(res.precY0 + py) << bandPpy;
            const uint64_t sx1 = sx0 + (uint64_t(1) << bandPpx);
            const uint64_t sy1 = sy0 + (uint64_t(1) << bandPpy);
            const uint64_t bx1 = band.cbX0 + band.cbAcross, by1 = band.cbY0 + band.cbDown;
            // Turns the precinct's extent into code-block indices relative to the band's first
            // block. With bandPpx = 7, cbwExp = 6 and cbX0 = 1, precinct 1 spans 128 to 256, grid
            // blocks 2 to 4, and so cx0 = 1 and cx1 = 3. The clamp handles precincts reaching
            // beyond the band.
            pb.cx0 = uint32_t(std::clamp<uint64_t>(sx0 >> band.cbwExp, band.cbX0, bx1)) - band.cbX0;
            pb.cy0 = uint32_t(std::clamp<uint64_t>(sy0 >> band.cbhExp, band.cbY0, by1)) - band.cbY0;
            pb.cx1 = uint32_t(std::clamp<uint64_t>(sx1 >> band.cbwExp, band.cbX0, bx1)) - band.cbX0;
            pb.cy1 = uint32_t(std::clamp<uint64_t>(sy1 >> band.cbhExp, band.cbY0, by1)) - band.cbY0;
            if (pb.cx1 > pb.cx0 && pb.cy1 > pb.cy0) {
              pb.inclusion.Init(pb.cx1 - pb.cx0, pb.cy1 - pb.cy0);
              pb.zeroPlanes.Init(pb.cx1 - pb.cx0, pb.cy1 - pb.cy0);
            } else {
              // Empty in one direction means no blocks at all, so both ranges are closed and
              // ReadPackets skips the band.
              pb.cx1 = pb.cx0;
              pb.cy1 = pb.cy0;
            }
          }
        }
      }
    }
  }
  // The packet sequence of the progression order. Resolution levels a component lacks and
  // levels without precincts hold no packets.
  uint64_t total = 0;
  for (const C_PDF_JpxTileComponent& tc : components)
    for (const C_PDF_JpxResolution& res : tc.resolutions) total += uint64_t(res.precAcross) * res.precDown;
  total *= layers;
  limits.packets += total;
  // Every packet takes at least one byte, so a tile cannot hold many more packets than the data.
  if (limits.packets > folio::kMaxPackets || total > uint64_t(limits.inputLength) + 65536) return false;
  order.clear();
  order.reserve(total);
  struct Keyed {
    // Sort key, compared major first. Each progression packs its loop variables from the outermost
    // in the highest bits to the innermost in the lowest.
    uint64_t major, minor;
    JpxPacket packet;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(total);
  for (uint32_t c = 0; c < components.size(); ++c) {
    const C_PDF_JpxTileComponent& tc = components[c];
    for (uint32_t r = 0; r < tc.resolutions.size(); ++r) {
      const C_PDF_JpxResolution& res = tc.resolutions[r];
      const unsigned shift = tc.levels - r;
      for (uint32_t py = 0; py < res.precDown; ++py) {
        for (uint32_t px = 0; px < res.precAcross; ++px) {
          // The precinct's top-left on the reference grid, as position-driven orders visit it.
          // (A precinct starts inside its resolution level, so these stay below 2^41.)
          uint64_t gx = std::max<uint64_t>(x0, ((uint64_t(res.precX0 + px) << res.ppx) << shift) * tc.dx);
          uint64_t gy = std::max<uint64_t>(y0, ((uint64_t(res.precY0 + py) << res.ppy) << shift) * tc.dy);
          // Limits the positions to 32 bits so that they cannot spill into the neighbouring fields
          // of the keys.
          gx = std::min<uint64_t>(gx, UINT32_MAX);
          gy = std::min<uint64_t>(gy, UINT32_MAX);
          uint64_t pos = (gy << 32) | (gx & 0xFFFFFFFFu);
          uint32_t p = py * res.precAcross + px;
          for (uint32_t l = 0; l < layers; ++l) {
            Keyed k{0, 0, JpxPacket{uint16_t(l), uint8_t(r), uint16_t(c), p}};
            switch (progression) {
              case 0:  // LRCP
                k.major = (uint64_t(l) << 48) | (uint64_t(r) << 40) | (uint64_t(c) << 24);
                k.minor = p;
                break;
              case 1:  // RLCP
                k.major = (uint64_t(r) << 48) | (uint64_t(l) << 24) | c;
                k.minor = p;
                break;
              case 2:  // RPCL
                k.major = (uint64_t(r) << 56) | gy;
                k.minor = (gx << 32) | (uint64_t(c) << 16) | l;
                break;
              case 3:  // PCRL
                k.major = pos;
                k.minor = (uint64_t(c) << 32) | (uint64_t(r) << 16) | l;
                break;
              default:  // CPRL
                k.major = (uint64_t(c) << 48) | gy;
                k.minor = (gx << 32) | (uint64_t(r) << 16) | l;
                break;
            }
            keyed.push_back(k);
          }
        }
      }
    }
  }
  // The position-driven keys leave out the precinct number, so precincts clamped to the same
  // position tie; a stable sort keeps them in the ascending order in which they were pushed.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.major != b.major ? a.major < b.major : a.minor < b.minor;
  });
  for (const Keyed& k : keyed) order.push_back(k.packet);
  nextPacket = 0;
  setUp = true;
  return true;
}

// Can be called once per stretch of tile data: nextPacket carries the place in the sequence over
// to the next call. Returns true when either the data or the sequence is used up, and false on
// damage, in which case the chunks already linked stay usable.
bool C_PDF_JpxTile::ReadPackets(const uint8_t* data, uint32_t& pos, uint32_t end) {
  struct Contribution {
    C_PDF_JpxCodeBlock* cb;
    uint32_t length;
    uint16_t segment;
    uint16_t passes;
  };
  std::vector<Contribution> contributions;
  while (pos < end && nextPacket < order.size()) {
    // Advances before parsing, so a packet that fails is not tried again.
    const JpxPacket packet = order[nextPacket++];
    C_PDF_JpxTileComponent& tc = components[packet.component];
    C_PDF_JpxResolution& res = tc.resolutions[packet.resolution];
    C_PDF_JpxPrecinct& prec = res.precincts[packet.precinct];
    // The six-byte start-of-packet marker segment is optional even when the style allows it, so it
    // is skipped only where its code is found.
    if ((codingStyle & 2) && end - pos >= 6 && data[pos] == 0xFF && data[pos + 1] == 0x91) pos += 6;
    folio::HeaderBits bits(data, pos, end);
    // The header gives the lengths for all blocks before any body byte, so they are queued here
    // and given offsets once the header has ended.
    contributions.clear();
    uint32_t present;
    if (!bits.Bit(present)) return false;
    if (present) {
      for (size_t b = 0; b < res.bands.size(); ++b) {
        C_PDF_JpxSubBand& band = res.bands[b];
        C_PDF_JpxPrecinct::Band& pb = prec.bands[b];
        const uint32_t across = pb.cx1 - pb.cx0;
        for (uint32_t cy = pb.cy0; cy < pb.cy1; ++cy) {
          for (uint32_t cx = pb.cx0; cx < pb.cx1; ++cx) {
            C_PDF_JpxCodeBlock& cb = band.codeBlocks[size_t(cy) * band.cbAcross + cx];
            // Must match the row order in which JpxTagTree::Init lays out its leaves.
            const uint32_t leaf = (cy - pb.cy0) * across + (cx - pb.cx0);
            bool included;
            // After its first inclusion a block spends one bit per packet. Before that, the tag
            // tree holds the layer of first inclusion, and asking whether it is below layer + 1
            // tells whether that layer has been reached.
            if (cb.seen) {
              uint32_t v;
              if (!bits.Bit(v)) return false;
              included = v != 0;
            } else if (!folio::TagTreeDecode(pb.inclusion, bits, leaf, packet.layer + 1, included)) {
              return false;
            }
            if (!included) continue;
            if (!cb.seen) {
              // Raises the threshold until the value falls below it, so a value of 3 is found at
              // threshold 4. Values above 74 are refused, which also ends the loop on long runs of
              // zero bits.
              int32_t threshold = 1;
              for (;; ++threshold) {
                bool below;
                if (!folio::TagTreeDecode(pb.zeroPlanes, bits, leaf, threshold, below)) return false;
                if (below) break;
                if (threshold > 74) return false;
              }
              cb.zeroBitPlanes = uint8_t(threshold - 1);
              cb.seen = true;
            }
            uint32_t passes;
            if (!folio::ReadPassCount(bits, passes)) return false;
            for (;;) {
              uint32_t v;
              if (!bits.Bit(v)) return false;
              if (!v) break;
              // The length width only grows and is kept in the block, so later packets build on
              // it.
              if (++cb.lblock > 32) return false;
            }
            // One length per codeword segment that this packet adds to.
            uint32_t first = cb.passes;
            uint32_t last = first + passes;
            // The pass total over all layers is kept in 16 bits.
            if (last > 0xFFFF) return false;
            while (first < last) {
              uint32_t segment = folio::JpxSegmentOfPass(tc.cbStyle, first);
              uint32_t n = 1;
              while (first + n < last && folio::JpxSegmentOfPass(tc.cbStyle, first + n) == segment) ++n;
              // The length field widens with the passes it covers: lblock 3 and 5 passes give 3 +
              // 2 = 5 bits, for lengths up to 31.
              int lengthBits = cb.lblock + folio::FloorLog2(n);
              if (lengthBits > 32) return false;
              uint32_t length;
              if (!bits.Bits(lengthBits, length)) return false;
              contributions.push_back({&cb, length, uint16_t(segment), uint16_t(n)});
              first += n;
            }
            cb.passes = uint16_t(last);
          }
        }
      }
    }
    if (!bits.Finish(pos)) return false;
    if ((codingStyle & 4) && end - pos >= 2 && data[pos] == 0xFF && data[pos + 1] == 0x92) pos += 2;
    // Bodies follow in the order in which their lengths were read. A body cut short ends the
    // reading, but the ones before it are already linked.
    for (const Contribution& c : contributions) {
      if (c.length > end - pos) return false;
      if (c.length > 0 || c.passes > 0) {
        if (chunks.size() >= INT32_MAX) return false;
        int32_t index = int32_t(chunks.size());
        // Chunks of all blocks share one vector and form a list per block in layer order. Links
        // are indices with -1 as the end, since growing the vector would invalidate pointers.
        chunks.push_back(JpxChunk{pos, c.length, -1, c.segment, c.passes});
        if (c.cb->lastChunk >= 0) chunks[c.cb->lastChunk].next = index;
        else c.cb->firstChunk = index;
        c.cb->lastChunk = index;
      }
      pos += c.length;
    }
  }
  return true;
}

namespace {

// Entropy-decodes every code-block of a sub-band and puts its dequantised coefficients in place.
template <class T>
void DecodeBand(C_PDF_JpxTile& tile, C_PDF_JpxTileComponent& tc, C_PDF_JpxSubBand& band,
                const uint8_t* data, folio::JpxCodeBlockDecoder& decoder, std::vector<int32_t>& values,
                std::vector<uint8_t>& bytes, T* out) {
  const size_t stride = tc.Width();
  std::vector<folio::JpxSegment> segments;
  for (C_PDF_JpxCodeBlock& cb : band.codeBlocks) {
    // A block that no packet included keeps the zeros DecodeComponent filled in.
    if (cb.firstChunk < 0) continue;
    const uint32_t w = cb.x1 - cb.x0, h = cb.y1 - cb.y0;
    if (w == 0 || h == 0) continue;
    // Gather each segment's bytes: a segment may span several layers' contributions.
    bytes.clear();
    // Holds an offset rather than a pointer because bytes may still move as it grows; pointers are
    // taken once all chunks are gathered.
    struct Span {
      size_t start;
      uint32_t length, passes;
    };
    std::vector<Span> spans;
    int32_t lastSegment = -1;
    for (int32_t i = cb.firstChunk; i >= 0; i = tile.chunks[i].next) {
      const folio::JpxChunk& chunk = tile.chunks[i];
      // Each segment ends with two 0xFF bytes of padding for the entropy decoders' look-ahead;
      // a segment continued by a later layer loses its padding first.
      if (int32_t(chunk.segment) != lastSegment) {
        spans.push_back({bytes.size(), 0, 0});
        lastSegment = chunk.segment;
      } else {
        bytes.resize(bytes.size() - 2);
      }
      bytes.insert(bytes.end(), data + chunk.offset, data + chunk.offset + chunk.length);
      bytes.push_back(0xFF);
      bytes.push_back(0xFF);
      spans.back().length += chunk.length;
      spans.back().passes += chunk.passes;
    }
    segments.clear();
    for (const Span& s : spans) segments.push_back({bytes.data() + s.start, s.length, s.passes});
    const int planes = band.magnitudeBits - cb.zeroBitPlanes;
    // Too many planes for 32 bits: the block is skipped and its coefficients stay zero.
    if (planes > folio::kMaxPlanes) continue;
    values.resize(size_t(w) * h);
    decoder.Decode(w, h, band.orientation, tc.cbStyle, planes - 1, segments, values.data());
    T* dst = out + size_t(band.bufY + cb.y0 - band.y0) * stride + (band.bufX + cb.x0 - band.x0);
    const int32_t* src = values.data();
    if constexpr (std::is_same_v<T, float>) {
      // Decoded values carry one extra low bit for the midpoint, which the factor 0.5 removes:
      // with step 1.5, a 7 becomes 5.25.
      const float scale = band.step * 0.5f;
      for (uint32_t y = 0; y < h; ++y, dst += stride, src += w)
        for (uint32_t x = 0; x < w; ++x) dst[x] = float(src[x]) * scale;
    } else {
      // Dividing drops the midpoint bit and rounds towards zero, so -7 becomes -3; a right shift
      // would give -4.
      for (uint32_t y = 0; y < h; ++y, dst += stride, src += w)
        for (uint32_t x = 0; x < w; ++x) dst[x] = src[x] / 2;
    }
  }
}

// Places the coefficients of all bands first, then rebuilds one resolution at a time in the same
// buffer. The order must ascend because each level's low-pass input is the result of the level
// before. The parity of x0 and y0 tells the wavelet whether a line starts with a low-pass or a
// high-pass sample.
template <class T>
void DecodeComponent(C_PDF_JpxTile& tile, C_PDF_JpxTileComponent& tc, const uint8_t* data, std::vector<T>& buf,
                     folio::JpxCodeBlockDecoder& decoder, std::vector<int32_t>& values, std::vector<uint8_t>& bytes) {
  buf.assign(size_t(tc.Width()) * tc.Height(), T(0));
  if (buf.empty()) return;
  for (C_PDF_JpxResolution& res : tc.resolutions)
    for (C_PDF_JpxSubBand& band : res.bands)
      if (!band.Empty()) DecodeBand(tile, tc, band, data, decoder, values, bytes, buf.data());
  std::vector<T> scratch;
  for (size_t r = 1; r < tc.resolutions.size(); ++r) {
    const C_PDF_JpxResolution& res = tc.resolutions[r];
    const C_PDF_JpxResolution& lower = tc.resolutions[r - 1];
    if constexpr (std::is_same_v<T, float>) {
      folio::JpxInverse97(buf.data(), tc.Width(), res.Width(), res.Height(), lower.Width(), lower.Height(),
                          res.x0 & 1, res.y0 & 1, scratch);
    } else {
      folio::JpxInverse53(buf.data(), tc.Width(), res.Width(), res.Height(), lower.Width(), lower.Height(),
                          res.x0 & 1, res.y0 & 1, scratch);
    }
  }
}

}  // namespace

void C_PDF_JpxTile::Decode(const uint8_t* data, folio::JpxLimits& limits) {
  if (!setUp || decoded) return;
  // Set before the work starts, so a second call returns at once and cannot shift the samples
  // twice.
  decoded = true;
  uint64_t area = 0;
  for (const C_PDF_JpxTileComponent& tc : components) area += uint64_t(tc.Width()) * tc.Height();
  // A tile with no data, or one that would exceed the buffer allowance for this input length, is
  // only marked flat and allocates no samples.
  if (chunks.empty() || limits.bufferedSamples + area > folio::JpxMaxBufferedSamples(limits.inputLength)) {
    flat = true;
    return;
  }
  limits.bufferedSamples += area;
  folio::JpxCodeBlockDecoder decoder;
  std::vector<int32_t> values;
  std::vector<uint8_t> bytes;
  for (C_PDF_JpxTileComponent& tc : components) {
    // Wavelet 1 is the reversible integer path and fills samples; the others use floats in real.
    if (tc.wavelet == 1) DecodeComponent(*this, tc, data, tc.samples, decoder, values, bytes);
    else DecodeComponent(*this, tc, data, tc.real, decoder, values, bytes);
  }

  // Inverse component transform: only on three equal-sized first components.
  bool transform = mct == 1 && components.size() >= 3;
  for (int c = 1; transform && c < 3; ++c) {
    // Matching wavelets matter as well as sizes: otherwise one component would have its values in
    // samples and another in real, and the loops below would index an empty vector.
    transform = components[c].Width() == components[0].Width() && components[c].Height() == components[0].Height() &&
                components[c].wavelet == components[0].wavelet;
  }
  if (transform) {
    const size_t n = size_t(components[0].Width()) * components[0].Height();
    if (components[0].wavelet == 1) {
      int32_t* y0 = components[0].samples.data();
      int32_t* y1 = components[1].samples.data();
      int32_t* y2 = components[2].samples.data();
      // Undoes the reversible transform: with 100, -20 and 30, green is 100 - (10 >> 2) = 98, red
      // 30 + 98 = 128 and blue -20 + 98 = 78.
      for (size_t i = 0; i < n; ++i) {
        // Wrapping arithmetic: damaged data may hold any value, and it is clipped below.
        int32_t g = int32_t(uint32_t(y0[i]) - uint32_t(int32_t(uint32_t(y1[i]) + uint32_t(y2[i])) >> 2));
        int32_t r = int32_t(uint32_t(y2[i]) + uint32_t(g));
        int32_t b = int32_t(uint32_t(y1[i]) + uint32_t(g));
        y0[i] = r;
        y1[i] = g;
        y2[i] = b;
      }
    } else {
      float* y = components[0].real.data();
      float* cb = components[1].real.data();
      float* cr = components[2].real.data();
      for (size_t i = 0; i < n; ++i) {
        // All three results are computed before any is stored, because they overwrite their own
        // inputs.
        float r = y[i] + 1.402f * cr[i];
        float g = y[i] - 0.34413f * cb[i] - 0.71414f * cr[i];
        float b = y[i] + 1.772f * cb[i];
        y[i] = r;
        cb[i] = g;
        cr[i] = b;
      }
    }
  }
  // Level shift and clipping to the component's range.
  for (C_PDF_JpxTileComponent& tc : components) {
    // For 8 bits, unsigned samples are raised by 128 and limited to 0 to 255; signed ones are not
    // shifted and are limited to -128 to 127.
    const int32_t shift = tc.isSigned ? 0 : int32_t(1) << (tc.precision - 1);
    const int32_t lo = tc.isSigned ? -(int32_t(1) << (tc.precision - 1)) : 0;
    const int32_t hi = tc.isSigned ? (int32_t(1) << (tc.precision - 1)) - 1 : (int32_t(1) << tc.precision) - 1;
    if (tc.wavelet == 1) {
      // The sum is formed in 64 bits so that it cannot overflow before it is clamped.
      for (int32_t& v : tc.samples) v = std::clamp<int64_t>(int64_t(v) + shift, lo, hi);
    } else {
      tc.samples.resize(tc.real.size());
      const float flo = float(lo), fhi = float(hi);
      if (tc.precision <= 20) {
        // Adding and removing 1.5 * 2^23 rounds to the nearest integer (ties to even) without a
        // library call, exact for magnitudes below 2^22.
        const float magic = 12582912.0f;
        for (size_t i = 0; i < tc.real.size(); ++i) {
          // Clamping first keeps the value inside the range where the trick is exact. For
          // instance, 2.5 rounds to 2 and 3.5 to 4.
          float v = std::clamp(tc.real[i] + float(shift), flo, fhi);
          tc.samples[i] = int32_t((v + magic) - magic);
        }
      } else {
        for (size_t i = 0; i < tc.real.size(); ++i) {
          float v = std::clamp(tc.real[i] + float(shift), flo, fhi);
          tc.samples[i] = int32_t(std::lrint(v));
        }
      }
      // Swapping with an empty vector releases the memory, which clear() would keep; from here on
      // samples holds the result for both wavelets.
      std::vector<float>().swap(tc.real);
    }
  }
}
