/*
 * Checks how the resource cache shares, resolves and drops what pages read from their resources.
 * The document tests open the same two-page PDF from a temporary file and ask for a page with its
 * resources, which fills the document's cache. Sharing is checked by comparing pointers, since a
 * shared record is the very same object. Where memory load matters, a fake reader replaces the
 * system's for the length of the test.
 */
#include "content/resource_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/internal_error.h"
#include "fixtures/pdf_builder.h"
#include "reader/document.h"
#include "reader/page_node.h"
#include "reader/page_tree.h"

using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

// Percent of memory in use that FakeStatus reports. It keeps its value between tests of one
// process and must not exceed 100, or the unsigned subtraction below wraps.
uint32_t fakeLoad = 0;
bool FakeStatus(folio::platform::MemoryStatus& status) {
  status.memoryLoad = fakeLoad;
  status.totalPhysical = 100;
  status.availablePhysical = 100 - fakeLoad;
  return true;
}

// Installs the fake memory status for one test.
struct FakeMemory {
  // The reader installed before, as returned by the setter. The destructor puts it back, so a
  // failed ASSERT that leaves the test early still restores it.
  folio::platform::MemoryStatusReader previous;
  FakeMemory() : previous(C_SystemResourceMonitor::SetStatusReader(&FakeStatus)) {}
  ~FakeMemory() { C_SystemResourceMonitor::SetStatusReader(previous); }
};

// A and X both refer to object 5, B and D are equal dictionaries written in place on different
// pages, and C differs from them in line width. Object numbers are passed explicitly because the
// references depend on them.
std::string TwoPages() {
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 10 10] >>", 2);
  b.AddObject("<< /Type /Page /Resources << /ExtGState << /A 5 0 R /B << /LW 1 >> /C << /LW 2 >> >> >> >>", 3);
  b.AddObject("<< /Type /Page /Resources << /ExtGState << /X 5 0 R /D << /LW 1 >> >> /ColorSpace << /CS0 /DeviceRGB >> >> >>",
              4);
  b.AddObject("<< /Type /ExtGState /LW 3 /CA 0.5 >>", 5);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

C_PDF_Object Name(const char* text) {
  C_PDF_Object o;
  o.type = kPdfName;
  o.SetText(text);
  return o;
}

}  // namespace

TEST(MemoryStatus, LoadIsTheShareOfMemoryNotAvailable) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t load;
  };
  // The free share is cut to a whole percent before it is taken from 100: 195 of 1000 kB is 19, so
  // the load is 81. Cutting the used share of 80.5 would give 80, too little for a purge.
  std::vector<Case> cases = {
      {"MemTotal:       1000 kB\nMemFree:   10 kB\nMemAvailable:    200 kB\n", true, 80},
      {"MemTotal:       1000 kB\nMemAvailable:    195 kB\n", true, 81},  // 19.5 % free rounds down
      {"MemAvailable: 1000 kB\nMemTotal: 1000 kB\n", true, 0},
      {"MemTotal: 1000 kB\nMemAvailable: 5000 kB\n", true, 0},
      {"MemTotal: 1000 kB\nMemFree: 5 kB\n", false, 0},
      {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    folio::platform::MemoryStatus s;
    EXPECT_EQ(folio::platform::ParseMemoryStatus(c.text, s), c.ok) << c.text;
    EXPECT_EQ(s.memoryLoad, c.load) << c.text;
  }
  folio::platform::MemoryStatus s;
  ASSERT_TRUE(folio::platform::ReadMemoryStatus(s));  // a Linux system has /proc/meminfo
  EXPECT_GT(s.totalPhysical, 0u);
  EXPECT_LE(s.memoryLoad, 100u);
}

TEST(ResourceCache, PurgesAboveEightyPercentOrWhenForced) {
  FakeMemory fake;
  C_PDF_Document d;
  d.Open(WriteTempFile("cache.pdf", TwoPages()).c_str(), nullptr);
  C_PDF_ResourceCache* cache = d.resourceCache.get();
  C_PDF_PageNode* page = d.GetPageWithResources(1, false);
  ASSERT_EQ(page->resources->entries.size(), 3u);
  C_PDF_ExtGStateList* list = cache->extGStates.get();
  C_PDF_ColorSpaceEntry* gray = cache->deviceGray.get();

  fakeLoad = 80;
  EXPECT_FALSE(cache->Purge(false));
  EXPECT_EQ(cache->extGStates.get(), list);
  EXPECT_NE(page->resources, nullptr);

  fakeLoad = 81;
  EXPECT_TRUE(d.PurgeResources(false));
  EXPECT_EQ(page->resources, nullptr);
  EXPECT_TRUE(cache->extGStates->records.empty());
  EXPECT_EQ(cache->deviceGray.get(), gray);  // device entries survive
  // freeType points into the object that fonts owns, so it has to follow if a purge replaces that
  // object, or it would dangle.
  EXPECT_EQ(cache->freeType, &cache->fonts->freeType);

  fakeLoad = 10;
  EXPECT_FALSE(d.PurgeResources(false));
  d.GetPageWithResources(1, false);
  EXPECT_EQ(cache->extGStates->records.size(), 3u);  // read again: 5 0 R and the two direct ones
  EXPECT_TRUE(d.PurgeResources(true));
  EXPECT_TRUE(cache->extGStates->records.empty());
}

// ExtGStates referred to are shared by object, those written in place by what they hold: /B and /C
// set other line widths (as two in-place states of other opacities would) and stay apart, /D on the
// other page reads as /B does and shares its record.
TEST(ResourceCache, ExtGStatesAreSharedByObjectAndDirectOnesByContent) {
  FakeMemory fake;
  fakeLoad = 0;
  C_PDF_Document d;
  d.Open(WriteTempFile("share.pdf", TwoPages()).c_str(), nullptr);
  C_PDF_Resources* one = d.GetPageWithResources(1, false)->resources;
  C_PDF_Resources* two = d.GetPageWithResources(2, false)->resources;
  auto* a = static_cast<C_PDF_ExtGState*>(one->Lookup("A", 0, 0, 0));
  auto* b = static_cast<C_PDF_ExtGState*>(one->Lookup("B", 0, 0, 0));
  auto* c = static_cast<C_PDF_ExtGState*>(one->Lookup("C", 0, 0, 0));
  EXPECT_EQ(a, two->Lookup("X", 0, 0, 0));
  EXPECT_NE(b, c);
  // number is the PDF object number of a state that was referred to, and -1 for one written in
  // place.
  EXPECT_EQ(a->number, 5);
  EXPECT_EQ(b->number, -1);
  // values runs parallel to kKeys: slot 1 is LW, 23 is CA, and a key the dictionary lacks leaves
  // its slot null. The check of kKeys[26] below notices shifted keys.
  ASSERT_NE(b->values[1], nullptr);
  ASSERT_NE(c->values[1], nullptr);
  EXPECT_EQ(b->values[1]->ToInteger(), 1);
  EXPECT_EQ(c->values[1]->ToInteger(), 2);
  EXPECT_EQ(b, two->Lookup("D", 0, 0, 0));
  ASSERT_NE(a->values[1], nullptr);  // LW
  EXPECT_EQ(a->values[1]->ToInteger(), 3);
  ASSERT_NE(a->values[23], nullptr);  // CA
  EXPECT_EQ(a->values[2], nullptr);   // no LC
  EXPECT_STREQ(C_PDF_ExtGState::kKeys[26], "TK");
}

TEST(ResourceCache, NamesResolveToDeviceEntriesOrEndTheConversion) {
  C_PDF_Document d;
  d.Open(WriteTempFile("names.pdf", TwoPages()).c_str(), nullptr);
  C_PDF_ResourceCache* cache = d.resourceCache.get();
  C_PDF_Resources* r = d.GetPageWithResources(2, false)->resources;
  EXPECT_EQ(cache->deviceGray->colorSpace->kind, 22);
  EXPECT_EQ(cache->deviceRgb->colorSpace->kind, 20);
  EXPECT_EQ(cache->deviceCmyk->colorSpace->kind, 21);
  struct Case {
    const char* name;
    void* expected;
  };
  // With 1 as the second argument the name is taken as a colour space: long and short device names
  // give the same entry, and an unknown one falls back to gray.
  std::vector<Case> device = {
      {"DeviceGray", cache->deviceGray.get()}, {"G", cache->deviceGray.get()},
      {"Pattern", cache->devicePattern.get()},
      {"DeviceRGB", cache->deviceRgb.get()},   {"RGB", cache->deviceRgb.get()},
      {"CMYK", cache->deviceCmyk.get()},       {"Nowhere", cache->deviceGray.get()},
  };
  for (const Case& c : device) EXPECT_EQ(r->Lookup(c.name, 1, 0, 0), c.expected) << c.name;
  // A ColorSpace resource has its own entry, parsed from the resource's value.
  auto* cs0 = static_cast<C_PDF_ColorSpaceEntry*>(r->Lookup("CS0", 1, 0, 0));
  ASSERT_NE(cs0, nullptr);
  EXPECT_NE(cs0, cache->deviceRgb.get());
  EXPECT_EQ(cs0->colorSpace->kind, kColorSpaceRgb);
  EXPECT_EQ(r->Lookup("Nowhere", 0, 1, 0), nullptr);
  EXPECT_NE(r->Lookup("X", 0, 0, 0), nullptr);
  EXPECT_EQ(r->Lookup("X", 0, 1, 1), nullptr);  // XObjects only: the ExtGState X is passed over
  // With the three flags at 0 a missing name throws, where a 1 in the third argument gave null
  // above. FAIL is reached if nothing is thrown.
  try {
    r->Lookup("Nowhere", 0, 0, 0);
    FAIL() << "an undefined name was found";
  } catch (const C_InternalError& e) {
    EXPECT_EQ(e.number, 16);
  }

  C_PDF_Object g = Name("G"), rgb = Name("RGB"), cmyk = Name("DeviceCMYK"), other = Name("Indexed");
  EXPECT_EQ(cache->GetDeviceColorSpace(&g, nullptr, nullptr, nullptr), cache->deviceGray.get());
  EXPECT_EQ(cache->GetDeviceColorSpace(&rgb, r, nullptr, nullptr), cache->deviceRgb.get());
  EXPECT_EQ(cache->GetDeviceColorSpace(&cmyk, r, nullptr, nullptr), cache->deviceCmyk.get());
  EXPECT_EQ(cache->GetDeviceColorSpace(&other, nullptr, nullptr, nullptr), cache->deviceGray.get());
}
