#pragma once
// Executes a page's operation records on a drawing surface. The conversion renders every page once
// on a surface without pixels before anything is written: that pass collects the page's text, fills
// the page state (rules, shapes, image placements, text-direction counters) and decides whether the
// page reads better turned. The writers render a page again on an image surface when they need a
// picture of it.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "content/glyph_record.h"
#include "content/graphics_state.h"
#include "platform/graphics/graphics.h"

class C_PDF_Document;
class C_PDF_OperationCache;
class C_PDF_PageContent;
class C_PDF_PageNode;
class C_PDF_PageState;
class C_PDF_ResourceCache;
struct C_PDF_GlyphPathRun;
struct C_PDF_ImageRecord;
struct C_PDF_Type3Glyph;
struct C_PDF_Operation;

// The glyphs of the page being collected, and the largest x and y seen (in whole units).
struct C_PDF_GlyphList {
  // A page shows at most this many glyph units for collection; what a file asks beyond it (a form
  // drawn over and over) is drawn but not collected, so that memory stays bounded.
  static constexpr size_t kMaxRecords = 1000000;
  int32_t maxX = -10000;
  int32_t maxY = -10000;
  std::vector<C_PDF_GlyphRecord> records;  // in showing order
  // Codes of composite fonts that nothing maps to a character: left out of the text.
  int64_t unmappedCodes = 0;
  // The small marks the page fills, for the page's text (see C_PDF_PageContent::dots).
  std::vector<C_PDF_PageBox> dots;
};

// One slot of the image caches: a sampled image and the pixels it was made from, by image serial.
struct C_PDF_SampledImage {
  std::unique_ptr<folio::platform::Bitmap> bitmap;
  std::vector<uint8_t> pixels;
};

// A picture placeholder for the page's text: where an image lies on the page (points, y down, the
// bottom edge where a glyph's baseline would stand), which part of it is visible and how it is turned.
struct C_PDF_PicturePlaceholder {
  float x = 0, y = 0, width = 0, height = 0;
  C_PDF_ImageRecord* record = nullptr;
  uint32_t colour = 0;
  uint32_t orientation = 0;  // 1 upright, 2 turned by a quarter, 3 upside down
  int32_t operation = 0;
  float crop[4] = {0, 0, 1, 1};  // left, top, width, height
  int32_t placementNumber = -1;
};

// The turn a page's text directions ask for: 0 (keep), 90, 180 or 270. `upright` counts glyphs
// reading normally, the others glyphs running at 90, 180 and 270 degrees; `vertical` those of
// vertical writing among the 270 (a page mostly of vertical writing is turned for it although
// some of its text stands upright: a caption, a running head, the page number).
int32_t VoteRotation(int32_t upright, int32_t at90, int32_t at180, int32_t at270, int32_t vertical = 0);

class C_PDF_PageInterpreterBase {
 public:
  virtual ~C_PDF_PageInterpreterBase() = default;
  // Renders the listed pages whose text is not collected yet; this system lists none, so this only
  // clears `noListedPageHasText`.
  virtual void AnalysePageList(void* operationList, uint8_t skipVectorPaint, uint8_t reanalyse);
  virtual bool RenderPage(int32_t pageNumber, uint8_t mode, folio::platform::Surface* surface, double dotsPerInch,
                          double twipsPerPixel, double pixelHeight, double pixelWidth, double zoom, uint8_t a,
                          uint8_t b, uint8_t skipText, uint8_t imagesOff, uint8_t e, uint8_t skipVectorPaint) = 0;

  C_PDF_Document* document = nullptr;
  C_PDF_PageContent* pageContent = nullptr;
  void* pageList = nullptr;
  uint8_t noListedPageHasText = 0;
};

class C_PDF_PageInterpreter : public C_PDF_PageInterpreterBase {
 public:
  static constexpr int32_t kImageSlots = 150000;
  // Forms drawn from forms deeper than this are not drawn: a form that draws itself must end.
  static constexpr int32_t kMaxFormDepth = 32;

  C_PDF_PageInterpreter(C_PDF_OperationCache* cache, C_PDF_Document* document, void* pageList,
                        uint8_t freeTypeFlag);
  ~C_PDF_PageInterpreter() override;
  C_PDF_PageInterpreter(const C_PDF_PageInterpreter&) = delete;
  C_PDF_PageInterpreter& operator=(const C_PDF_PageInterpreter&) = delete;

  // Renders page `pageNumber` (1-based) on `surface`, or, when it is null, on the interpreter's
  // own surface without pixels (the analysis pass). `a`, `b` and `e` are not read. False when the
  // document cannot supply the page or its operations (nothing is rendered then).
  bool RenderPage(int32_t pageNumber, uint8_t mode, folio::platform::Surface* surface, double dotsPerInch,
                  double twipsPerPixel, double pixelHeight, double pixelWidth, double zoom, uint8_t a, uint8_t b,
                  uint8_t skipText, uint8_t imagesOff, uint8_t e, uint8_t skipVectorPaint) override;
  // Executes one record.
  void ExecuteOperation(const C_PDF_Operation& op);
  // Executes a chain of records in order (a page's, or a form's inside it). A glyph procedure's
  // built path runs (`runs`, `runCount`, in the chain's order) stand for the records they were
  // built from whenever the path is empty where they begin; the records count as executed.
  void ExecuteOperationChain(const C_PDF_Operation* first, const C_PDF_GlyphPathRun* runs = nullptr,
                             size_t runCount = 0);

  // The value of a named resource of the page (a font, XObject, colour space or ExtGState), or
  // null when no resource defines the name: the operator naming it then does nothing.
  // `kind` (a C_PDF_ResourceEntry kind) keeps a value of another kind from being taken for the one
  // the operator wants.
  void* LookupResource(const char* name, uint8_t deviceNames, uint8_t xobjectsOnly, uint8_t kind = 0);

  // The sampled image in slot `serial`, or null (empty slot, or a serial beyond the caches).
  C_PDF_SampledImage* CachedImage(int32_t serial);
  // Keeps `image` in slot `serial`; false (and the image is dropped) beyond the caches' slots.
  bool StoreImage(int32_t serial, std::shared_ptr<C_PDF_SampledImage> image);
  // Bytes the sampled images of one page may hold together (pixels and their premultiplied copy
  // for drawing). A page scanned at 600 dpi samples to at most 16 M pixels, 128 MiB with its copy;
  // a page that paints one image 400 times at as many sizes would otherwise hold 400 samples
  // (3.8 GB at 50 dpi). Images past the budget are not drawn.
  static constexpr int64_t kMaxSampledImageBytes = int64_t(256) << 20;
  // Pixels one rendering may sample, as a multiple of its page's pixels plus an allowance: images
  // on a page cover it a few times at most (a scan and its mask, overlapping photos), while a page
  // painting one image at 400 sizes would sample 400 pages' worth. Images past it are not drawn.
  static constexpr int64_t kSampledPagesPerRendering = 8;
  static constexpr int64_t kSampledPixelAllowance = int64_t(4) << 20;
  // The sample of `record` at most fitWidth x fitHeight pixels (painted with `maskColor` when it is
  // a mask), shared by every painting of the image at that size on the page; made and kept when
  // the page's budget allows, else null.
  std::shared_ptr<C_PDF_SampledImage> SampleForPainting(C_PDF_ImageRecord* record, int32_t fitWidth,
                                                        int32_t fitHeight, uint32_t maskColor);
  int64_t SampledImageBytes() const { return sampledBytes_; }
  // Lowers the sampling budgets (tests reach them with a few small images): `bytes` replaces
  // kMaxSampledImageBytes, `pixels` the pixels each later rendering may sample; a negative value
  // leaves that budget as it is.
  void SetSampleBudgets(int64_t bytes, int64_t pixels);
  // Empties both image caches.
  void ReleaseImageCaches();

  // Enters a form for drawing: false (and nothing entered) when forms are nested too deep.
  bool EnterForm();
  void LeaveForm() { --formDepth; }

  // Paints an image or form record: a form runs its operations inside the page; an image is sampled
  // once per page (by painting order), placed on the first pass and drawn into the unit square.
  void PaintXObject(C_PDF_ImageRecord* record, const char* name, uint8_t inlineImage);
  // Draws the normal appearance of every annotation the page lists for drawing, after the page's
  // own content, each as a form placed on the annotation's rectangle and started from the page's
  // initial graphics state. Their text joins the page's text like any other.
  void DrawAnnotationAppearances();
  // Hands a picture placeholder to the page's text.
  void AddPicturePlaceholder(const C_PDF_PicturePlaceholder& placeholder);
  // Type 3 glyph procedures: how deep glyphs may nest (a glyph that shows its own font), and how
  // many operations glyph procedures may run on one page.
  static constexpr int32_t kMaxGlyphDepth = 4;
  static constexpr int64_t kMaxGlyphWorkPerPage = 4000000;
  // Runs a glyph procedure: saves the graphics state, prepends the font matrix to the world
  // transform (the state's matrix follows it), executes the operations and restores the state.
  // False, and nothing run, when glyphs are nested too deep or the page's glyph work is spent.
  // The procedure's built path runs, when given, are taken in place of building their paths again.
  bool RunGlyphProcedure(const C_PDF_Operation* chain, const double fontMatrix[6],
                         const std::vector<C_PDF_GlyphPathRun>* pathRuns = nullptr);
  // Shows a Type 3 glyph at the origin of the surface's transform: from a coverage kept for the
  // rendering when the glyph only fills (see C_PDF_ParsedGlyphProcedure::fillsOnly) and nothing
  // but its pixels could come of running it, else by running its procedure.
  void ShowType3Glyph(const C_PDF_Type3Glyph& glyph, const double fontMatrix[6]);
  // A glyph's coverage is kept per procedure, device matrix and position to a quarter pixel (so a
  // glyph shows at most an eighth of a pixel from where its procedure would draw it), while the
  // rendering lasts and these budgets allow; past them glyphs run their procedures. A page of
  // text in a Type 3 font shows a hundred glyphs at one or two sizes: at 600 dpi their coverages
  // at every quarter-pixel position take about 10 MB, at 150 dpi under 1 MB. A glyph whose
  // coverage would have more pixels than here is never kept (a glyph of 1,000 x 1,000 pixels is a
  // 170-point heading at 600 dpi); a page of thousands of distinct large glyphs would otherwise
  // keep gigabytes.
  static constexpr int64_t kMaxGlyphCoverageBytes = int64_t(32) << 20;
  static constexpr int64_t kMaxGlyphCoveragePixels = int64_t(1) << 20;
  // The coverages the rendering kept (the last one, once it ended) and their bytes.
  int64_t GlyphCoverageBytes() const { return glyphCoverageBytes_; }
  int32_t GlyphCoverageCount() const { return glyphCoveragesKept_; }
  // Replaces kMaxGlyphCoverageBytes (tests reach it with a few small glyphs).
  void SetGlyphCoverageBudget(int64_t bytes) { glyphCoverageBudget_ = bytes; }
  // Work glyph procedures may put into rasterising their fills and strokes in one rendering with
  // pixels, in edge-rows: each painting costs the device rows every edge of its path crosses inside
  // the clip, one more per edge, and a sixteenth of the pixels of its box there (the rasteriser
  // steps an edge through a row in about the time it fills sixteen pixels). An outlined glyph of 40
  // edges costs a few hundred at 600 dpi: a page of 3,000 such glyphs that are not drawn from kept
  // coverages takes about 2 M. Edges that cross one another cost the rasteriser far more per row
  // (a fifth of a microsecond): a page showing a glyph of 2,000 crossing edges 20,000 times would
  // take 40 seconds at 50 dpi, and this budget a second. Paintings past it are not drawn (the text
  // is collected all the same).
  static constexpr int64_t kMaxGlyphFillWork = int64_t(4) << 20;
  int64_t glyphFillWorkLeft = kMaxGlyphFillWork;

  // Text objects: the text matrix, the line matrix and the matrix of the glyph being shown
  // (row-major 3x3, PDF's row-vector convention), and the copies BT saves and ET restores.
  double textMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double lineMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double renderMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double savedTextMatrices[27] = {};

  // Marked content open on the page (BMC and BDC not yet ended by EMC) and the outermost span of
  // it that carries an ActualText: that text stands for every glyph shown inside the span, nested
  // spans and text objects included. Its characters are given out one to a glyph; what is left at
  // the span's end goes with the last glyph given one.
  void BeginMarkedContent(const C_PDF_Operation& op);
  void EndMarkedContent();
  // The units the glyph being shown takes from the open ActualText (`n` of them, none once all
  // are given out); false when no ActualText is open.
  bool TakeActualText(char16_t* units, int32_t& n);
  int32_t markedDepth = 0;
  int32_t actualTextDepth = -1;  // the depth of the span whose text is given out; -1: none
  std::u16string actualText;
  size_t actualTextGiven = 0;
  size_t actualTextRecord = size_t(-1);  // the glyph record of the last unit given; -1: none yet

  // Ends the current path after a painting operator: applies a pending clip (W or W*) to the
  // surface and empties the path.
  void EndPath();

  // Whether cm keeps the state's matrix in double precision (vectors written as shapes).
  bool vectorsAsShapes = false;

  C_PDF_GlyphList* glyphList = nullptr;  // owned while text is collected
  double pixelHeight = 0.0;
  double pixelWidth = 0.0;
  double zoom = 1.0;
  C_PDF_OperationCache* operationCache;
  C_PDF_PageNode* pageNode = nullptr;
  double pixelsPerPoint = 0.0;
  double dotsPerInch = 0.0;
  double twipsPerPixel = 0.0;
  uint8_t inGlyphProcedure = 0;
  std::unique_ptr<folio::platform::Graphics> graphics;
  C_PDF_PathBuilder currentPath;
  // The sampled images and their pixels by image serial, growing up to kImageSlots.
  std::vector<std::shared_ptr<C_PDF_SampledImage>> sampledImages;
  int32_t imageSerial = 0;
  int32_t cachedPageNumber = -1;
  int32_t operationIndex = 0;
  int32_t lastPlaceholderOperation = -1;
  uint8_t countVectorShapes = 1;
  uint8_t countImages = 1;
  uint8_t clipPendingNonzero = 0;
  uint8_t clipPendingEvenOdd = 0;
  uint8_t clippingTextShown = 0;  // text shown in render modes 4 to 7 since BT
  uint8_t cachedMode = 0;
  uint8_t skipText = 0;
  uint8_t imagesOff = 0;
  uint8_t skipVectorPaint = 0;
  int32_t formDepth = 0;
  int32_t glyphDepth = 0;  // glyph procedures running inside each other
  int64_t glyphWork = 0;   // operations run by glyph procedures on this page
  // Codes and array numbers one rendering's text operators go through: text past them shows
  // nothing (a string of millions of codes inflates from a few kilobytes).
  static constexpr int64_t kMaxShownPerRendering = 250000;
  int64_t shownWork = 0;
  // Device pixels glyph bitmaps and outlines may cover in one rendering: this many times the page's
  // pixels, and kMinGlyphPixels at least. Dense text covers its page about twice over, overprinted
  // text a few times; a page showing one large cached glyph 250,000 times would otherwise composite
  // a hundred billion pixels. Glyphs past the budget are not drawn; their text is collected all
  // the same.
  static constexpr int64_t kGlyphPixelsPerPagePixel = 16;
  static constexpr int64_t kMinGlyphPixels = int64_t(16) << 20;
  int64_t glyphPixelsLeft = kMinGlyphPixels;
  // Points one rendering's painted curves may be flattened to. A map with 100,000 curves flattens
  // to a few hundred thousand at a point's precision; 100,000 curves reaching far off the page
  // would take 1,024 points each (4.9 GB with the shapes and the drawing made of them). Past it,
  // curves are painted as the lines to their end points.
  static constexpr int64_t kMaxCurvePointsPerRendering = 1000000;
  int64_t curvePoints = kMaxCurvePointsPerRendering;  // left of the budget
  std::vector<std::unique_ptr<C_PDF_GraphicsState>> savedStates;
  std::unique_ptr<C_PDF_GraphicsState> currentState;
  C_PDF_ResourceCache* resourceCache = nullptr;
  std::unique_ptr<std::vector<std::string>> pageFontNames;
  const C_PDF_Operation* currentOperation = nullptr;

  // Records the image placements of one page may add for clip outlines (each about 64 bytes). An
  // image under a round clip adds about four records a pixel row of the clip (a few thousand, so
  // the budget takes some 80 of them); 2,000 paintings under a clip of 5,000 separate squares
  // would add 40 million (1.5 GB), and finding their chains would cost the square of the squares
  // each time. Paintings past the budget are placed without an outline.
  static constexpr int64_t kMaxPlacementRecords = 250000;
  // An image's clip outline follows at most this many chains of scan rectangles; a rectangle that
  // continues none of them is left out. Finding a rectangle's chain tests every chain, so the count
  // keeps a clip of thousands of separate rectangles from costing their square per painting. The
  // clips of real pages (rounded corners, a circle, a few windows) make a handful of chains.
  static constexpr int32_t kMaxPlacementChains = 256;
  int64_t placementRecords = 0;

  // Images belong in the page picture even when a rendering switches images off.
  uint8_t imagesToBackground = 0;
  // Set when an inline image was painted, or turned text drawn into a picture rendering: the page
  // needs a page picture. The writers clear it before each page picture.
  uint8_t picturePainted = 0;
  // The placeholders of the rendering that placed the page's images, in painting order.
  std::vector<C_PDF_PicturePlaceholder> picturePlaceholders;
  // Operations all forms of one rendering may run together: a fixed allowance plus twice the
  // operations of every distinct form run, so forms that paint one another many times over end in
  // time linear in their size.
  static constexpr int64_t kFormOperationAllowance = 100000;
  // Shadings one rendering paints at most, the pixels they cover together (in pages' worth), and
  // the side of the grid each is sampled on.
  static constexpr int32_t kMaxShadingPaints = 256;
  static constexpr int64_t kShadingPagesPerRendering = 16;
  static constexpr int32_t kShadingSide = 256;
  // Soft masks one rendering makes at most (each a page of pixels while it is made and a page of
  // coverage after); masks past them paint what they mask plainly.
  static constexpr int32_t kMaxSoftMasks = 8;
  // The pixels painted through soft masks together, in pages' worth, a rendering: past them what a
  // mask covers is painted plainly.
  static constexpr int64_t kMaskedPagesPerRendering = 16;
  // The device boxes of the fills one rendering paints, together, in pages' worth: a page filling
  // itself tens of thousands of times over costs seconds. Fills past it are not drawn.
  static constexpr int64_t kFilledPagesPerRendering = 2000;
  // The same for the images one rendering draws (each drawn through its interpolation, dearer a
  // pixel than a fill): a page drawing a large image a hundred thousand times costs tens of seconds.
  static constexpr int64_t kImagePagesPerRendering = 200;
  // Images a page gives pictures of their own at most (a page painting an image a hundred thousand
  // times would write as many pictures); the page's picture shows the rest.
  static constexpr size_t kMaxOwnPictures = 2000;
  // The box of `points` through `m`: left, top, right, bottom.
  static void BoundsThrough(const folio::platform::Matrix& m, std::span<const folio::platform::PointF> points,
                            double box[4]);
  // The corners of the unit square, which an image fills.
  static std::span<const folio::platform::PointF> UnitSquare();
  int64_t formOperations = 0;
  int64_t formOperationBudget = kFormOperationAllowance;
  std::unordered_set<const C_PDF_ImageRecord*> formsRun;
  // A Q inside a form does not restore beyond the states saved before the form began.
  size_t formStateFloor = 0;
  std::vector<const C_PDF_ImageRecord*> runningForms;
  // Operations inside forms get numbers of their own, as a page's operations do (set while
  // annotation appearances are drawn): a form's own background then hides no text it shows on top.
  uint8_t numberFormOperations = 0;

 private:
  void PaintForm(C_PDF_ImageRecord* record);
  // Places an image on the first pass (steps of outline and placeholder); true when it may be drawn.
  bool PlaceImage(C_PDF_ImageRecord* record, uint8_t inlineImage);
  // Whether an image painted now gets a picture of its own (a placeholder): more than
  // kPlaceholderSide samples and points a side.
  static constexpr int32_t kPlaceholderSide = 20;
  bool GetsOwnPicture(const C_PDF_ImageRecord& record);
  // Whether the page may give the image painted now a picture of its own: at most kMaxOwnPictures.
  bool WithinOwnPictures();
  // Whether the image painted now lets the page show through onto something painted under it (see
  // C_PDF_PageState::seeThroughImages): decided while the page's text is collected, looked up after.
  bool ShowsWhatIsUnder(const C_PDF_ImageRecord& record);
  // The box (device pixels) of something painted that is not white paper; past kMaxPaintedBoxes
  // the page counts as painted everywhere.
  void NotePainted(double x0, double y0, double x1, double y1);
  // The current path's box through the transform, `pad` device pixels wider on each side; a
  // stroke's segments one by one, where it has at most kMostNotedSegments points.
  void NotePaintedPath(double pad, bool stroke);
  static constexpr size_t kMostNotedSegments = 64;

  static constexpr size_t kMaxPaintedBoxes = 4096;
  static constexpr int64_t kMaxPaintedChecks = int64_t(1) << 22;  // box comparisons a rendering
  std::vector<folio::platform::RectF> paintedBoxes_;
  bool paintedEverywhere_ = false;
  int64_t paintedChecksLeft_ = kMaxPaintedChecks;
  int32_t underSerial_ = -1;  // the image painting whose boxes ShowsWhatIsUnder last looked over

  // Sets up one rendering; false when the page or its operations cannot be had.
  bool BeginPage(int32_t pageNumber, uint8_t mode, folio::platform::Surface* surface);
  void EndPage();
  // Frees what one rendering made on the surface (graphics, path, font names).
  void ReleaseRendering();

  // Executors of the operator groups that are filled in with text showing, colour, painting and
  // images. Until then each does what the interpreter does with an operator it does not execute.
  void ExecuteTextObject(const C_PDF_Operation& op);    // BT ET
  void ExecuteTextFont(const C_PDF_Operation& op);      // Tf
  void ExecuteTextPosition(const C_PDF_Operation& op);  // Td TD Tm T*
  void ExecuteTextShow(const C_PDF_Operation& op);      // Tj ' " TJ
  // Shows one TJ array (or one string of Tj, ' and ").
  void ShowTextArray(const C_PDF_Operation& op, int stringSlot);
  void ExecuteColor(const C_PDF_Operation& op);         // CS cs SC SCN sc scn G g RG rg K k
  void ExecutePaint(const C_PDF_Operation& op);         // S s f F f* B B* b b* n
  // The stroke and fill steps of the painting operators; each ends the path when asked.
  void StrokeCurrentPath(bool endPath);
  void FillCurrentPath(folio::platform::FillMode mode, bool endPath);
  // Hands the current path to rule extraction in both directions.
  void ExtractPathRules(bool fill);
  // Inside a glyph procedure on a surface with pixels, takes the rasterising work of painting the
  // current path (widened by `margin` device pixels on every side) from glyphFillWorkLeft; false,
  // and the budget spent, when it does not fit: the painting is then not drawn.
  bool SpendGlyphFillWork(double margin);
  // The coverage of a glyph that only fills and builds a path, at device matrix `world` (the
  // surface's with the font matrix) with its origin at the quarter-pixel position
  // (phaseX, phaseY) / 4 from a device pixel, drawn by its procedure on a coverage image; false
  // when it is too large or past the budget.
  struct GlyphCoverage;
  bool MakeGlyphCoverage(const C_PDF_Type3Glyph& glyph, const double fontMatrix[6], const folio::platform::Matrix& world,
                         int phaseX, int phaseY, GlyphCoverage& out);
  void ExecuteInlineImage(const C_PDF_Operation& op);   // BI
  void ExecuteXObject(const C_PDF_Operation& op);       // Do
  // sh: an axial or radial shading over the clip, into a surface with pixels.
  void PaintShading(const C_PDF_Operation& op);
  int32_t shadingPaintsLeft_ = kMaxShadingPaints;
  double shadingPixelsLeft_ = 0;
  // Soft masks: the coverage of the state's mask on this rendering's surface, made by rendering its
  // group (null when it cannot be made or the rendering has made its most); the painting
  // operations that go through it.
  folio::platform::Surface* SoftMaskCoverage(C_PDF_SoftMask& mask);
  static bool PaintsThroughMask(int32_t opcode);
  std::vector<std::shared_ptr<C_PDF_SoftMask>> madeMasks_;  // this rendering's, in the order made
  folio::platform::Surface* pictureSurface_ = nullptr;      // this rendering's surface with pixels
  bool renderingMask_ = false;                              // while a mask's group is rendered
  bool inMaskedOperation_ = false;
  double maskedPixelsLeft_ = 0;
  double filledPixelsLeft_ = 0;
  // Takes the device box of the current path (cut to the surface) from filledPixelsLeft_; false,
  // and the budget spent, when it does not fit.
  bool SpendFillArea();
  double imagePixelsLeft_ = 0;
  // The same for the unit square under the current transform (an image) and imagePixelsLeft_.
  bool SpendImageArea();
  // Turns the glyph records of the first rendering into the page's text items and frees them.
  void CollectPageText();

  std::unique_ptr<folio::platform::Surface> geometrySurface_;  // the analysis pass's surface
  // The page's distinct samples (image, size, mask colour) and the bytes they hold.
  std::map<std::tuple<const C_PDF_ImageRecord*, int32_t, int32_t, uint32_t>, std::shared_ptr<C_PDF_SampledImage>>
      samples_;
  int64_t sampledBytes_ = 0;
  int64_t sampledPixelsLeft_ = 0;  // of this rendering's budget
  int64_t sampledByteBudget_ = kMaxSampledImageBytes;
  int64_t sampledPixelBudget_ = -1;  // per rendering; -1: from the rendering's page pixels
  // Whether this rendering's surface has pixels. A rendering without them samples no image: the
  // bitmap would never be drawn, and the first rendering that draws it samples it then.
  bool drawsPixels_ = false;
  const C_PDF_Operation* pageOperations_ = nullptr;            // the first record of the page

  // The coverage of a Type 3 glyph at one device matrix and quarter-pixel position: its top left
  // pixel from the pixel the glyph's origin lies in, and the image.
  struct GlyphCoverage {
    int32_t left = 0, top = 0;
    std::unique_ptr<folio::platform::Surface> mask;
  };
  struct GlyphCoverageKey {
    const void* procedure;
    float m11, m12, m21, m22;
    int32_t phaseX, phaseY;
    auto operator<=>(const GlyphCoverageKey&) const = default;
  };
  std::map<GlyphCoverageKey, GlyphCoverage> glyphCoverages_;
  int64_t glyphCoverageBytes_ = 0;
  int32_t glyphCoveragesKept_ = 0;
  int64_t glyphCoverageBudget_ = kMaxGlyphCoverageBytes;
};
