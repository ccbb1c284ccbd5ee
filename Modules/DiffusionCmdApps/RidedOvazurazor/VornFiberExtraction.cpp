// Keeps the fibers of a tractogram that pass one planar-figure ROI, or AND,
// OR or NOT of one or two, and saves them as a new tractogram.
#include "vornCommandLineParser.h"
#include "vornDataNode.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"
#include "vornIOUtil.h"
#include "vornPlanarFigure.h"
#include "vornPlanarFigureComposite.h"
#include "vornStandaloneDataStorage.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>

namespace
{
  /** The first object of a figure file, which must be a planar figure. */
  vorn::BaseData::Pointer LoadFigure(const std::string &path)
  {
    // A file may yield several objects, but just the first is examined. The empty test must stand
    // first in the condition, since front() on an empty vector is undefined; the cast then gives
    // null for an object of another type.
    const std::vector<vorn::BaseData::Pointer> data = vorn::IOUtil::Load(path);
    if (data.empty() || !dynamic_cast<vorn::PlanarFigure *>(data.front().GetPointer()))
      throw std::invalid_argument("File " + path + " holds no planar figure.");
    return data.front();
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Extraction");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setContributor("ZOL");
  parser.setDescription("Extract fibers from a tractogram using planar figure ROIs");
  parser.setArgumentPrefix("--", "-");

  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input tractogram (.fib/.trk)", us::Any(),
                     false, false, false, vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output tractogram", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.addArgument("planfirgure1", "pf1", vornCommandLineParser::String, "Figure 1:", "first planar figure ROI",
                     us::Any(), false, false, false, vornCommandLineParser::Input);
  parser.addArgument("planfirgure2", "pf2", vornCommandLineParser::String, "Figure 2:", "second planar figure ROI",
                     us::Any(), true, false, false, vornCommandLineParser::Input);
  parser.addArgument("operation", "op", vornCommandLineParser::String, "Operation:",
                     "logical operation (AND; OR; NOT)", us::Any());

  // The arguments are validated in two stages: the parser handles its own part here, and the
  // checks on the operation and its figures follow before any file is opened.
  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);
  const std::string figure1Path = us::any_cast<std::string>(parsed["planfirgure1"]);
  std::string figure2Path;
  std::string operation;
  // The operation stays empty when the option is absent, and that empty string later selects the
  // plain extraction with the first figure alone.
  if (parsed.count("operation"))
    operation = us::any_cast<std::string>(parsed["operation"]);
  // The second figure is taken up for AND and OR alone. With NOT, or with no operation, a given
  // -pf2 leaves this path empty, so that file is neither loaded nor added to the composite.
  if (parsed.count("planfirgure2") && (operation == "AND" || operation == "OR"))
    figure2Path = us::any_cast<std::string>(parsed["planfirgure2"]);

  // Checked before anything is loaded: an unknown operation or a two-figure
  // operation without its second figure selects nothing meaningful.
  const std::map<std::string, vorn::PlanarFigureComposite::OperationType> operations = {
    {"AND", vorn::PlanarFigureComposite::AND},
    {"OR", vorn::PlanarFigureComposite::OR},
    {"NOT", vorn::PlanarFigureComposite::NOT}};
  // The names are compared exactly, so "and" is refused. An empty operation has to be let through,
  // as it stands for the single-figure case.
  if (!operation.empty() && !operations.count(operation))
  {
    vorn::FailureLine() << "Could not process input: unknown operation \"" << operation << "\" (AND, OR or NOT)";
    return EXIT_FAILURE;
  }
  // This relies on the assignment above: for AND and OR the path is empty when no second figure
  // was named. NOT does not need one and passes.
  if ((operation == "AND" || operation == "OR") && figure2Path.empty())
  {
    vorn::FailureLine() << "Could not process input: " << operation << " needs a second planar figure (-pf2)";
    return EXIT_FAILURE;
  }

  return vorn::GuardedRun([&] {
    // Loading happens inside the guarded call because it may throw, as do LoadFigure and at(0);
    // the latter throws on an empty result where operator[] would be undefined.
    const std::vector<vorn::BaseData::Pointer> input = vorn::IOUtil::Load(inputPath);
    // The cast yields null when the first object is of another type, which the next test turns
    // into an error naming the file.
    vorn::FiberBundle::Pointer bundle = dynamic_cast<vorn::FiberBundle *>(input.at(0).GetPointer());
    if (!bundle)
      throw std::invalid_argument("File " + inputPath + " holds no tractogram.");

    // The storage holds the relation between the figures: the composite node is the parent, and
    // each figure is added as its child. The extraction receives the storage so that it can find
    // the children of the composite.
    auto storage = vorn::StandaloneDataStorage::New();
    auto figure1 = vorn::DataNode::New();
    figure1->SetData(LoadFigure(figure1Path));

    auto composite = vorn::PlanarFigureComposite::New();
    auto compositeNode = vorn::DataNode::New();
    compositeNode->SetData(composite);
    // The composite node goes in before the figures, which name it as their parent when they are
    // added.
    storage->Add(compositeNode);

    vorn::FiberBundle::Pointer result;
    // A single figure has no children to look up, so its node is passed directly and the storage
    // is null.
    if (operation.empty())
      result = bundle->ExtractFiberSubset(figure1, nullptr);
    else
    {
      // The lookup with at() cannot fail here, since any non-empty operation missing from the map
      // has already ended the program.
      composite->setOperationType(operations.at(operation));
      storage->Add(figure1, compositeNode.GetPointer());
      if (!figure2Path.empty())
      {
        auto figure2 = vorn::DataNode::New();
        figure2->SetData(LoadFigure(figure2Path));
        storage->Add(figure2, compositeNode.GetPointer());
      }
      // The composite node, not a figure, is the ROI here, so both its operation and its children
      // must be in place before this call.
      result = bundle->ExtractFiberSubset(compositeNode, storage);
    }

    // A null result is reported as a failure and nothing is written, so an existing output file is
    // not replaced by this run. The value returned from the lambda goes to GuardedRun.
    if (!result)
    {
      vorn::FailureLine() << "No valid fiber bundle extracted.";
      return EXIT_FAILURE;
    }
    vorn::IOUtil::Save(result, outputPath, false);
    return EXIT_SUCCESS;
  });
}
