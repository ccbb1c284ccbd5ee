/*
 * Checks a 3D field descriptor (size, origin, spacing and direction) through its whole life: being
 * set by hand, derived from an image, turned into a grid region, written to and read from an
 * element tree, and printed. Most tests start from the descriptor of makeDescriptor() and alter
 * one property, so their expected numbers follow from its values. The reading tests rely on the
 * writer: they take a tree it produced, then reorder or damage it before reading it back. The last
 * part covers the number conversions, whose strict integer parsing also shows in the reading
 * errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "cvnConvert.h"
#include "cvnFieldRepresentationDescriptor.h"
#include "vornTestCapturingLogBackend.h"

using Descriptor = cvn::core::FieldRepresentationDescriptor<3>;
using Element = cvn::structuredData::Element;

namespace
{
  // Size 20 at spacing 2 gives 20 / 2 = 10 grid points per axis, and the origin at x = 10 lies 10
  // / 2 = 5 steps from an image origin of 0. The direction is not set here and stays at the
  // identity of a new descriptor. Changing a value here changes the expected numbers in several
  // tests.
  Descriptor::Pointer makeDescriptor()
  {
    auto descriptor = Descriptor::New();
    Descriptor::SizeType size;
    size.Fill(20.0);
    Descriptor::SpacingType spacing;
    spacing.Fill(2.0);
    Descriptor::PointType origin;
    origin.Fill(0.0);
    origin[0] = 10.0;
    descriptor->setSize(size);
    descriptor->setSpacing(spacing);
    descriptor->setOrigin(origin);
    return descriptor;
  }

  // The same point type serves for descriptor origins, image origins and expected values.
  Descriptor::PointType point(double x, double y, double z)
  {
    Descriptor::PointType p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  Descriptor::DirectionType identity()
  {
    Descriptor::DirectionType direction;
    direction.SetIdentity();
    return direction;
  }

  /** The child of root with the tag, or null. */
  Element *child(Element *root, const std::string &tag)
  {
    // Returns the first match among the direct children only, as a raw pointer that is valid while
    // an element tree holds the child. The callers use the result without a null check, so the tag
    // has to be present.
    for (auto pos = root->getSubElementBegin(); pos != root->getSubElementEnd(); ++pos)
      if ((*pos)->getTag() == tag)
        return *pos;
    return nullptr;
  }

  void expectSameFields(const Descriptor *a, const Descriptor *b)
  {
    // The comparison is exact, without a tolerance, so values that went through text must come
    // back as the very same doubles.
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_EQ(a->getSize()[i], b->getSize()[i]);
      EXPECT_EQ(a->getOrigin()[i], b->getOrigin()[i]);
      EXPECT_EQ(a->getSpacing()[i], b->getSpacing()[i]);
      for (unsigned int j = 0; j < 3; ++j)
        EXPECT_EQ(a->getDirection()[i][j], b->getDirection()[i][j]);
    }
  }
} // namespace

TEST(FieldRepresentationDescriptor, RepresentedLocalImageRegion)
{
  auto descriptor = makeDescriptor();
  auto region = descriptor->getRepresentedLocalImageRegion(point(0, 0, 0), identity());
  // x starts at (10 - 0) / 2 = 5 and y at (0 - 0) / 2 = 0; the descriptor's origin is measured
  // from the point passed in.
  EXPECT_EQ(region.GetIndex()[0], 5);
  EXPECT_EQ(region.GetIndex()[1], 0);
  EXPECT_EQ(region.GetSize()[0], 10u);
  EXPECT_EQ(region.GetSize()[2], 10u);

  // 5.5 rounds half up.
  region = descriptor->getRepresentedLocalImageRegion(point(-1, 0, 0), identity());
  // The image origin moved to x = -1, so the distance is 10 - (-1) = 11 and 11 / 2 = 5.5 steps,
  // which becomes index 6 and not 5.
  EXPECT_EQ(region.GetIndex()[0], 6);

  // floor(5 / 2) grid points.
  Descriptor::SizeType size = descriptor->getSize();
  size[1] = 5.0;
  descriptor->setSize(size);
  EXPECT_EQ(descriptor->getRepresentedLocalImageRegion(point(0, 0, 0), identity()).GetSize()[1], 2u);
}

TEST(FieldRepresentationDescriptor, DirectionAndSpacingFailures)
{
  auto descriptor = makeDescriptor();
  Descriptor::DirectionType tilted = identity();
  // Even a deviation of 1e-12 in one entry counts as another direction. A comparison with a
  // customary tolerance such as 1e-6 would let this call through and fail the test.
  tilted[0][1] = 1e-12;
  try
  {
    descriptor->getRepresentedLocalImageRegion(point(0, 0, 0), tilted);
    // Reached only if the call returns. The explicit try block is used because the text and file
    // of the exception are examined, which EXPECT_THROW gives no access to.
    ADD_FAILURE() << "no exception";
  }
  catch (const cvn::core::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription())
                .find("Directions of field representation and image are not the same. Cannot determin image region."),
              std::string::npos);
    EXPECT_EQ(std::string(e.GetFile()), "Code/Core/include/cvnFieldRepresentationDescriptor");
  }

  // A zero row fails before any inverse is taken.
  Descriptor::DirectionType singular = identity();
  // Row 1 becomes all zeros, so the determinant is 0 and the matrix has no inverse.
  singular[1][1] = 0.0;
  descriptor->setDirection(singular);
  try
  {
    descriptor->computePhysicalPointToIndexMatrix();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject &e)
  {
    // The null cast shows that this error arrives as a plain ITK exception. A handler for
    // cvn::core::ExceptionObject alone would not catch it, unlike the direction mismatch above.
    EXPECT_EQ(dynamic_cast<const cvn::core::ExceptionObject *>(&e), nullptr);
    EXPECT_NE(std::string(e.GetDescription()).find("): Bad direction, determinant is 0. Direction is "),
              std::string::npos);
    // rfind with start position 0 can match only at index 0, so this tests how the text begins.
    // The object's address follows the parenthesis and differs from run to run, which is why the
    // text is checked in two pieces.
    EXPECT_EQ(std::string(e.GetDescription()).rfind("ITK ERROR: FieldRepresentationDescriptor(", 0), 0u);
  }

  // A new descriptor (spacing 0) fails inside ITK's inverse instead.
  auto fresh = Descriptor::New();
  try
  {
    fresh->computePhysicalPointToIndexMatrix();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject &e)
  {
    // The direction of a new descriptor is the identity and passes the determinant check, so the
    // error must not be that one. The rest of ITK's wording is left open.
    EXPECT_EQ(std::string(e.GetDescription()).find("Bad direction"), std::string::npos);
  }

  // A negative spacing set by hand gives no negative grid count.
  auto negative = makeDescriptor();
  Descriptor::SpacingType spacing = negative->getSpacing();
  // The setter accepts the value and the refusal comes only when the region is asked for: 20 / -2
  // = -10 cannot be a region size, which is unsigned.
  spacing[2] = -2.0;
  negative->setSpacing(spacing);
  EXPECT_THROW(negative->getRepresentedLocalImageRegion(point(0, 0, 0), identity()), cvn::core::ExceptionObject);
}

TEST(FieldRepresentationDescriptor, CreatedFromAnImage)
{
  using Field = itk::Image<itk::Vector<double, 3>, 3>;
  auto field = Field::New();
  // The start index is deliberately not zero. The origin expected below is still the image's own
  // (-5, 3, 0), not the position of the first voxel, which would be x = -5 + 3 * 1 = -2.
  Field::IndexType start;
  start[0] = 3;
  start[1] = -2;
  start[2] = 7;
  Field::SizeType size;
  size[0] = 100;
  size[1] = 100;
  size[2] = 50;
  field->SetRegions(Field::RegionType(start, size));
  Field::SpacingType spacing;
  spacing[0] = 1.0;
  spacing[1] = 1.0;
  spacing[2] = 2.5;
  field->SetSpacing(spacing);
  field->SetOrigin(point(-5, 3, 0));
  auto descriptor = cvn::core::createFieldRepresentation(*field.GetPointer());
  EXPECT_EQ(descriptor->getSize()[0], 100.0);
  // The size is the number of voxels times the spacing, 50 * 2.5 = 125, and not the distance
  // between the first and last voxel centres, 49 * 2.5 = 122.5.
  EXPECT_EQ(descriptor->getSize()[2], 125.0);
  EXPECT_EQ(descriptor->getSpacing(), spacing);
  EXPECT_EQ(descriptor->getOrigin(), point(-5, 3, 0));
  EXPECT_EQ(descriptor->getDirection(), field->GetDirection());

  // Clones carry construction values, not a copy.
  auto clone = descriptor->Clone();
  EXPECT_EQ(clone->getSize()[0], 0.0);
  EXPECT_EQ(clone->getDirection(), identity());
}

TEST(FieldRepresentationDescriptor, StructuredDataRoundTrip)
{
  auto descriptor = makeDescriptor();
  Descriptor::DirectionType direction;
  // A quarter turn about the third axis. The matrix is not symmetric, so exchanging rows and
  // columns while writing or reading would turn -1 into 1 at [0][1] and be noticed.
  direction[0][0] = 0.0;
  direction[0][1] = -1.0;
  direction[0][2] = 0.0;
  direction[1][0] = 1.0;
  direction[1][1] = 0.0;
  direction[1][2] = 0.0;
  direction[2][0] = 0.0;
  direction[2][1] = 0.0;
  direction[2][2] = 1.0;
  descriptor->setDirection(direction);
  // 1e-3 has no exact binary form, so the exact comparison after reading also checks that its text
  // leads back to the same double.
  descriptor->setOrigin(point(1.25, -3.5, 1e-3));

  auto root = descriptor->streamToSDInternal();
  EXPECT_EQ(root->getTag(), "FieldRepresentationDescriptor");
  EXPECT_EQ(root->getAttribute("Dimensions"), "3");
  ASSERT_EQ(root->getSubElementsCount(), 4u);
  // The writer keeps this order. The test of malformed trees depends on it when it replaces child
  // 0 as the size and child 3 as the direction.
  const std::vector<std::string> tags = { "Size", "Origin", "Spacing", "Direction" };
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(root->getSubElementBegin()[i]->getTag(), tags[i]);
  // Entries are written row by row, so entry 3 * row + column holds [row][column]; index 1 is row
  // 0, column 1, the -1 set above.
  Element *firstEntry = child(root, "Direction")->getSubElementBegin()[1];
  EXPECT_EQ(firstEntry->getTag(), "Value");
  EXPECT_EQ(firstEntry->getAttribute("Row"), "0");
  EXPECT_EQ(firstEntry->getAttribute("Column"), "1");
  EXPECT_EQ(firstEntry->getValue(), "-1");

  auto read = Descriptor::New();
  read->streamFromSDInternal(root);
  expectSameFields(read, descriptor);

  // Reordered children (and a foreign one) read alike; the root tag is free.
  auto reordered = Element::New();
  reordered->setTag("Anything");
  reordered->addSubElement(child(root, "Direction"));
  auto foreign = Element::New();
  // A tag the reader does not know must be skipped without an error, and the four known children
  // must be found by tag, as their order is now the reverse of the written one.
  foreign->setTag("Comment");
  reordered->addSubElement(foreign);
  reordered->addSubElement(child(root, "Spacing"));
  reordered->addSubElement(child(root, "Origin"));
  reordered->addSubElement(child(root, "Size"));
  auto readReordered = Descriptor::New();
  readReordered->streamFromSDInternal(reordered);
  expectSameFields(readReordered, descriptor);
}

// Each row damages a valid tree in one way. Reading must then throw with the row's message, leave
// the target as it was and log exactly one error.
TEST(FieldRepresentationDescriptor, MalformedTreesChangeNothing)
{
  // The message is searched for within the exception's description, so it need not cover the
  // prefix or the details around it.
  struct Row
  {
    const char *name;
    std::function<void(Element *)> damage;
    std::string message;
  };
  // Gives the entry by position: for a matrix 3 * row + column, so index 4 of the direction is its
  // centre. The tag and the index must exist in the tree.
  const auto valueChild = [](Element *root, const std::string &tag, size_t index) {
    return child(root, tag)->getSubElementBegin()[index].GetPointer();
  };
  // Lambdas with [&] refer to valueChild, which therefore has to outlive this table. Column
  // 4000000000 still fits an unsigned int, so it is the range check that refuses it, while Row
  // "-1" already fails in the conversion. Giving spacing entry 1 the row 0 leaves row 1 at 0,
  // which the check for positive spacing catches.
  const std::vector<Row> rows = {
    { "no Size", [](Element *root) { child(root, "Size")->setTag("Sizes"); },
      "Error: cannot stream from structured data. Reason: sub element \"Size\" is missing." },
    { "no Direction", [](Element *root) { child(root, "Direction")->setTag("direction"); },
      "Error: cannot stream from structured data. Reason: sub element \"Direction\" is missing." },
    { "two size values",
      [](Element *root) {
        auto size = Element::New();
        size->setTag("Size");
        // The two elements carry no tag and no attributes, yet the expected message is about their
        // number: the count is checked before the contents.
        size->addSubElement(Element::New());
        size->addSubElement(Element::New());
        root->getSubElementBegin()[0] = size;
      },
      "Error: convert structured data into VolumeSize. Reason: Wrong number of sub elements. Expected: 3; found: 2" },
    { "lower-case value tag", [&](Element *root) { valueChild(root, "Direction", 4)->setTag("value"); },
      "Error: convert structured data into itk matrix. Reason: contains wrong sub elements, only \"Value\" os "
      "allowed. Wrong sub element tag: value" },
    { "eight matrix entries",
      [](Element *root) {
        auto direction = Element::New();
        direction->setTag("Direction");
        for (int i = 0; i < 8; ++i)
          direction->addSubElement(Element::New());
        // Slot 3 is the direction in the writer's order. Eight entries are one short of 3 * 3 = 9,
        // and here too the count is reported before the missing tags.
        root->getSubElementBegin()[3] = direction;
      },
      "Error: convert structured data into itk matrix. Reason: matrix has wrong number of elements. Expected: 9; "
      "found: 8" },
    { "origin row out of range", [&](Element *root) { valueChild(root, "Origin", 1)->setAttribute("Row", "3"); },
      "Error: convert structured data into itk fixed array. Reason: \"Row\" out of range. Expected: 0 to 2; found: 3" },
    { "matrix column far out of range",
      [&](Element *root) { valueChild(root, "Direction", 0)->setAttribute("Column", "4000000000"); },
      "Error: convert structured data into itk matrix. Reason: \"Column\" out of range. Expected: 0 to 2; found: "
      "4000000000" },
    { "size row missing",
      [&](Element *root) {
        // The replacement keeps the tag and the value, so that the missing "Row" attribute is what
        // the reader stumbles over.
        Element *value = valueChild(root, "Size", 2);
        auto replacement = Element::New();
        replacement->setTag("Value");
        replacement->setValue(value->getValue());
        child(root, "Size")->getSubElementBegin()[2] = replacement;
      },
      "Error: convert structured data into VolumeSize. Reason: sub element has no \"Row\" attribute." },
    { "malformed row", [&](Element *root) { valueChild(root, "Spacing", 0)->setAttribute("Row", "-1"); },
      "Error: cannot convert text into unsigned int. Reason: invalid text: \"-1\"" },
    { "zero spacing", [&](Element *root) { valueChild(root, "Spacing", 1)->setValue("0"); },
      "Error: cannot stream from structured data. Reason: spacing must be finite and greater than 0." },
    { "negative spacing", [&](Element *root) { valueChild(root, "Spacing", 1)->setValue("-2"); },
      "Error: cannot stream from structured data. Reason: spacing must be finite and greater than 0." },
    { "infinite spacing", [&](Element *root) { valueChild(root, "Spacing", 2)->setValue("inf"); },
      "Error: cannot stream from structured data. Reason: spacing must be finite and greater than 0." },
    { "duplicate spacing row leaves the other at 0",
      [&](Element *root) { valueChild(root, "Spacing", 1)->setAttribute("Row", "0"); },
      "Error: cannot stream from structured data. Reason: spacing must be finite and greater than 0." },
  };

  vorn::testing::CapturingLogBackend log;
  const auto source = makeDescriptor();
  for (const auto &row : rows)
  {
    SCOPED_TRACE(row.name);
    log.Clear();
    // The damage is done in place, so each row needs a newly written tree.
    auto root = source->streamToSDInternal();
    row.damage(root);
    auto target = Descriptor::New();
    // An origin other than the default shows a partial write. Rows with bad spacing have a valid
    // size and origin in the tree, so the checks below hold only if the fields are set after
    // everything has been read and tested.
    target->setOrigin(point(7, 8, 9));
    try
    {
      target->streamFromSDInternal(root);
      ADD_FAILURE() << "no exception";
    }
    catch (const cvn::core::ExceptionObject &e)
    {
      const std::string description = e.GetDescription();
      EXPECT_EQ(description.rfind("Exception: ", 0), 0u) << description;
      EXPECT_NE(description.find(row.message), std::string::npos) << description;
    }
    EXPECT_EQ(target->getOrigin(), point(7, 8, 9));
    EXPECT_EQ(target->getSize()[0], 0.0);
    // ASSERT protects the access to record 0 below. It ends the whole test, so later rows are not
    // run after a wrong count.
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].level, vorn::Error);
  }
}

TEST(FieldRepresentationDescriptor, NumberTexts)
{
  using cvn::core::convert::toValueGeneric;
  // This conversion is lenient: it skips leading blanks, takes the number at the start, ignores
  // what follows and gives 0 when there is no number.
  EXPECT_EQ(toValueGeneric<double>("1.5abc"), 1.5);
  EXPECT_EQ(toValueGeneric<double>("abc"), 0.0);
  EXPECT_EQ(toValueGeneric<double>("  -2e3"), -2000.0);
  EXPECT_EQ(cvn::core::convert::toStr(1.0 / 3.0, 10), "0.3333333333");

  // The unsigned conversion is strict: digits only, with no sign, blank or fraction. 4294967296 is
  // 2^32, one more than the largest value accepted below.
  EXPECT_EQ(cvn::core::convert::toUInt("42"), 42u);
  for (const char *bad : { "", " 1", "1 ", "+1", "-1", "1.0", "x", "4294967296" })
    EXPECT_THROW(cvn::core::convert::toUInt(bad), cvn::core::ExceptionObject) << '"' << bad << '"';
  EXPECT_EQ(cvn::core::convert::toUInt("4294967295"), 4294967295u);
}

TEST(FieldRepresentationDescriptor, Printing)
{
  auto descriptor = Descriptor::New();
  std::ostringstream os;
  descriptor->Print(os);
  const std::string text = os.str();
  // A blank follows each number, even the last, before the parenthesis. The matrix row further
  // down ends without one.
  EXPECT_NE(text.find("field size: (0 0 0 )\n"), std::string::npos) << text;
  EXPECT_NE(text.find("field spacing: (0 0 0 )\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("field direction: (1 0 0\n"), std::string::npos) << text;
}
