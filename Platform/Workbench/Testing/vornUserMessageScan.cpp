/*
 * Searches text for traces of source code and, once installed, applies that search to all messages
 * the dialog recorders gathered. Install registers a googletest environment, whose TearDown runs
 * after the last test and reads the process-wide list, so messages from recorders already
 * destroyed are covered too.
 */
#include "vornUserMessageScan.h"

#include "QvornDialogRecorder.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

QString vorn::UserMessageScan::FindInternals(const QString &text)
{
  static const QRegularExpression patterns[] = {
    // A source location: "../Core/vornImageCast.hxx:149".
    QRegularExpression(R"([\w./-]+\.(?:h|hh|hpp|hxx|txx|c|cc|cpp|cxx)(?::\d+)?\b)"),
    QRegularExpression(R"(ITK ERROR|itk::|vnl_|std::)"),
    // An object address as ITK prints it: "ImageToItk(0x55d0c1a2b3c0)".
    QRegularExpression(R"(\(0x[0-9a-fA-F]+\))"),
    // A pixel type as ITK names it: "scalar (float)", "vector (short)".
    QRegularExpression(R"(\b(?:scalar|vector|covariant_?vector|rgba?|offset|point|complex|fixed_?array|matrix|)"
                       R"(symmetric_?second_?rank_?tensor|diffusion_?tensor_?3D|variable_?length_?vector|)"
                       R"(variable_?size_?matrix)\s*\((?:unsigned |signed )?(?:char|short|int|long|long long|)"
                       R"(float|double|unsigned_char|unsigned_short|unsigned_int|unsigned_long)\))",
                       QRegularExpression::CaseInsensitiveOption),
    QRegularExpression(R"(\bpixel type\b|\bIOComponent|\bIOPixel)", QRegularExpression::CaseInsensitiveOption)};
  // The first pattern that matches decides what is reported: "itk::Foo (0x12ab)" yields "itk::",
  // not the address, because the prefix pattern comes earlier.
  for (const QRegularExpression &pattern : patterns)
  {
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch())
      return match.captured(0);
  }
  return QString();
}

namespace
{
  class ScanEnvironment : public ::testing::Environment
  {
  public:
    void TearDown() override
    {
      for (const QString &message : QvornDialogRecorder::AllMessages())
      {
        const QString internals = vorn::UserMessageScan::FindInternals(message);
        // EXPECT lets the loop go on, so each offending message is reported.
        EXPECT_TRUE(internals.isEmpty()) << "A message shown to the user names \"" << internals.toStdString()
                                         << "\": " << message.toStdString();
      }
    }
  };
} // namespace

bool vorn::UserMessageScan::Install()
{
  // The static initialiser registers the environment once, however often Install is called; the
  // comma expression yields true. Googletest takes ownership of the environment, so it must not be
  // deleted here.
  static const bool installed = (::testing::AddGlobalTestEnvironment(new ScanEnvironment), true);
  return installed;
}
