/*
 * Checks the rounding, colour and property helpers of the forms layer against literal values.
 * Calls that are expected to raise go through ErrorOf, which turns a thrown FormsError into its
 * code so that one comparison covers both whether it was raised and which error it was. The tests
 * share no state except the floating-point rounding mode, which one of them changes and puts back.
 */
#include <QFont>
#include <QImage>
#include <cfenv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "platform/forms_error.h"
#include "platform/ole_color.h"
#include "platform/property_bag.h"
#include "platform/rounding.h"

using namespace folio::forms;

namespace {

// Code 0 stands for a call that returned normally, so a missing error shows up as a mismatch.
// Exceptions of another type are not caught here and fail the test by themselves.
template <class F>
FormsErrorCode ErrorOf(F&& f) {
  try {
    f();
  } catch (const FormsError& e) {
    return e.Code();
  }
  return FormsErrorCode{0};
}

}  // namespace

TEST(FormsRounding, HalvesGoToTheEvenNeighbourAndRangeIsChecked) {
  // The last two cases show that the range applies to the rounded value: -2147483648.5 lies
  // outside int32_t, but its even neighbour -2147483648 fits.
  struct Case {
    double in;
    int32_t out;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.5, 2}, {12.4999, 12}, {-0.5, 0},
               {2147483647.4, 2147483647}, {-2147483648.5, std::numeric_limits<int32_t>::min()}};
  for (const Case& c : cases) EXPECT_EQ(RoundToLong(c.in), c.out) << c.in;
  // 2147483647.5 is a tie that goes to 2147483648, one more than int32_t holds.
  for (double bad : {2147483647.5, -2147483649.0, std::nan(""), 1e300}) {
    EXPECT_EQ(ErrorOf([&] { RoundToLong(bad); }), FormsErrorCode::Overflow) << bad;
  }
  // The same rule at 16 bits: -32768.5 goes to the even -32768 and fits, while 32767.5 goes to
  // 32768 and does not.
  EXPECT_EQ(RoundToInteger(-32768.5), -32768);
  EXPECT_EQ(ErrorOf([] { RoundToInteger(32767.5); }), FormsErrorCode::Overflow);
  EXPECT_EQ(ErrorOf([] { NarrowToInteger(40000); }), FormsErrorCode::Overflow);
  EXPECT_EQ(NarrowToInteger(-32768), -32768);
  EXPECT_EQ(ErrorOf([] { CheckedAdd(std::numeric_limits<int32_t>::max(), 1); }), FormsErrorCode::Overflow);
}

TEST(FormsRounding, RoundingDoesNotDependOnTheCurrentMode) {
  std::fesetround(FE_UPWARD);
  const int32_t r = RoundToLong(2.5);
  // Put back before the check, since the mode would otherwise stay in force for the tests that
  // follow. Rounding by the upward mode would have given 3.
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(r, 2);
}

TEST(OleColors, SystemColoursResolveThroughTheFixedTable) {
  ColorRef c = 0;
  // The high byte 0x80 marks a system colour and the low byte is its index, here 0x0F, which is
  // 15.
  ASSERT_TRUE(TranslateOleColor(0x8000000F, c));
  EXPECT_EQ(c, SystemColor(15));
  ASSERT_TRUE(TranslateOleColor(0x00123456, c));
  EXPECT_EQ(c, 0x123456u);
  // An index past the table and an unknown high byte fail; the colour is then used as it stands.
  EXPECT_FALSE(TranslateOleColor(0x8000001F, c));
  EXPECT_FALSE(TranslateOleColor(0x01000005, c));
  EXPECT_EQ(ResolveOleColor(0x8000001F), 0x1Fu);
  // COLORREF keeps red in the low byte; Qt keeps it in bits 16 to 23.
  EXPECT_EQ(ColorRefToRgb(0x0000FF), qRgb(255, 0, 0));
  EXPECT_EQ(RgbToColorRef(qRgb(1, 2, 3)), 0x030201u);
}

TEST(PropertyBag, KeysIgnoreCaseAndDefaultsAreNotStored) {
  PropertyBag bag;
  bag.Write("ButtonStyle", 7, 1);
  bag.Write("ButtonShape", 0, 0);
  EXPECT_TRUE(bag.Contains("buttonstyle"));
  EXPECT_FALSE(bag.Contains("ButtonShape"));
  EXPECT_EQ(bag.Read("BUTTONSTYLE", 1).toInt(), 7);
  EXPECT_EQ(bag.Read("Missing", 42).toInt(), 42);
  // Writing the default again removes what an earlier write stored.
  bag.Write("buttonStyle", 1, 1);
  EXPECT_EQ(bag.Size(), 0u);
  // Colours written unsigned equal a signed default of the same bits' value only when equal.
  bag.Write("BackColor", QVariant::fromValue(0x8000000Fu), QVariant::fromValue(0x8000000Fu));
  EXPECT_EQ(bag.Size(), 0u);
  // A null image counts as nothing to store, unlike the 2 by 2 image below.
  bag.Write("Picture", QImage(), QVariant());
  EXPECT_EQ(bag.Size(), 0u);
  QImage pic(2, 2, QImage::Format_RGB32);
  pic.fill(Qt::red);
  bag.Write("Picture", pic, QVariant());
  EXPECT_TRUE(bag.Contains("picture"));
}

TEST(PropertyBag, ConversionsRaiseTypeMismatchOrOverflow) {
  EXPECT_EQ(VariantToLong(QVariant("12")), 12);
  EXPECT_EQ(VariantToLong(QVariant(2.5)), 2);
  // True becomes -1, not the 1 that C++ would give.
  EXPECT_EQ(VariantToLong(QVariant(true)), -1);
  EXPECT_EQ(VariantToLong(QVariant()), 0);
  EXPECT_EQ(VariantToColor(QVariant::fromValue(0x80000012u)), 0x80000012u);
  // The same 32 bits arrive once unsigned and once as a negative int, and both must give the same
  // colour.
  EXPECT_EQ(VariantToColor(QVariant(static_cast<int>(0x80000012u))), 0x80000012u);
  EXPECT_TRUE(VariantToBoolean(QVariant("True")));
  EXPECT_FALSE(VariantToBoolean(QVariant(0)));
  EXPECT_EQ(VariantToText(QVariant(false)), "False");
  EXPECT_EQ(ErrorOf([] { VariantToLong(QVariant("abc")); }), FormsErrorCode::TypeMismatch);
  EXPECT_EQ(ErrorOf([] { VariantToBoolean(QVariant("yes")); }), FormsErrorCode::TypeMismatch);
  EXPECT_EQ(ErrorOf([] { VariantToFont(QVariant("Tahoma")); }), FormsErrorCode::TypeMismatch);
  EXPECT_EQ(ErrorOf([] { VariantToPicture(QVariant(5)); }), FormsErrorCode::TypeMismatch);
  EXPECT_EQ(ErrorOf([] { VariantToText(QVariant(QFont())); }), FormsErrorCode::TypeMismatch);
  EXPECT_EQ(ErrorOf([] { VariantToInteger(QVariant(40000)); }), FormsErrorCode::Overflow);
  EXPECT_EQ(ErrorOf([] { VariantToLong(QVariant(1e12)); }), FormsErrorCode::Overflow);
}
