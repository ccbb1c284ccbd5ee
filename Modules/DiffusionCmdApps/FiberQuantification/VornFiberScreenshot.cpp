// Renders one or more tractograms off screen in a 3-D view (tubes of radius
// 0.5, each tractogram turned about its centre by the given angles) and
// writes the picture, 1280 x 960 pixels, as a PNG file.
#include "vornCommandLineParser.h"
#include "vornDataNode.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleIOHelper.h"
#include "vornGuardedRun.h"
#include "vornRendererPNG.h"
#include "vornRenderingTestHelper.h"

#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// Parses the options, then loads, turns and renders the tractograms inside one guarded lambda.
// Each tractogram becomes a node of the helper's storage, and the helper's renderer draws them
// together into one picture.
int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Screenshot");
  parser.setDescription("Take a screenshot of the loaded fiber bundle");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.beginGroup("1. Mandatory arguments:");
  parser.addArgument("", "i", vornCommandLineParser::StringList, "Input:", "input tractograms", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "Output png", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.addArgument("resample", "", vornCommandLineParser::Float, "", "", us::Any());
  parser.endGroup();
  parser.addArgument("rotate_x", "", vornCommandLineParser::Float, "Rotate x-axis:", "Rotate around x-axis (in deg)",
                     us::Any());
  parser.addArgument("rotate_y", "", vornCommandLineParser::Float, "Rotate y-axis:", "Rotate around y-axis (in deg)",
                     us::Any());
  parser.addArgument("rotate_z", "", vornCommandLineParser::Float, "Rotate z-axis:", "Rotate around z-axis (in deg)",
                     us::Any());
  parser.addArgument("background", "", vornCommandLineParser::String, "Background:",
                     "Background color (WHITE, BLACK)", us::Any());

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::vector<std::string> inputs = us::any_cast<std::vector<std::string>>(parsed["i"]);
  const std::string output = us::any_cast<std::string>(parsed["o"]);
  // The count check matters: operator[] would insert an empty us::Any for a missing key, and the
  // cast to float would then throw. An angle that is not given becomes 0, which leaves that axis
  // unturned.
  const float rotateX = parsed.count("rotate_x") ? us::any_cast<float>(parsed["rotate_x"]) : 0.0f;
  const float rotateY = parsed.count("rotate_y") ? us::any_cast<float>(parsed["rotate_y"]) : 0.0f;
  const float rotateZ = parsed.count("rotate_z") ? us::any_cast<float>(parsed["rotate_z"]) : 0.0f;
  const std::string background = parsed.count("background") ? us::any_cast<std::string>(parsed["background"]) : "BLACK";
  // "resample" is accepted and not used.

  return vorn::GuardedRun([&] {
    vorn::RenderingTestHelper helper(1280, 960, vorn::AntiAliasing::None);
    // Only an empty result is refused below. If at least one tractogram comes back, the picture is
    // made from what was loaded.
    const std::vector<vorn::FiberBundle::Pointer> tractograms = vorn::FiberBundleIOHelper::load_fibs(inputs);
    // A picture of nothing is no screenshot: a mistyped input must not pass.
    if (tractograms.empty())
    {
      // Joins all inputs for the message, with the separator put before every name but the first:
      // "a.fib" and "b.trk" give "a.fib, b.trk".
      std::string names;
      for (const std::string &input : inputs)
        names += (names.empty() ? "" : ", ") + input;
      throw std::runtime_error("No tractogram could be loaded from " + names + ".");
    }
    for (const vorn::FiberBundle::Pointer &tractogram : tractograms)
    {
      // Turns the loaded object itself, before it goes into the scene. The input file is not
      // written to.
      tractogram->RotateAroundAxis(rotateX, rotateY, rotateZ);
      auto node = vorn::DataNode::New();
      node->SetData(tractogram);
      node->SetFloatProperty("shape.tuberadius", 0.5f);
      helper.AddNodeToStorage(node);
    }
    helper.SetMapperIDToRender3D();
    // A plain pointer that takes no ownership, so the helper has to outlive every use of the
    // renderer, as it does by living until the lambda ends.
    vtkRenderer *renderer = helper.GetVtkRenderer();
    renderer->GetRenderWindow()->DoubleBufferOn();
    // BLACK is also the fallback when the option is absent; the comparison is exact, and any other
    // text takes the white branch. VTK colour components run from 0 to 1, not to 255.
    if (background == "BLACK")
      renderer->SetBackground(0.0, 0.0, 0.0);
    else
      renderer->SetBackground(1.0, 1.0, 1.0);
    // The what() text of an ITK exception also carries the source location it was thrown from, so
    // only its description is passed on. Exceptions of other types go through unchanged.
    try
    {
      vorn::WriteRendererPNG(renderer, output, 1);
    }
    catch (const itk::ExceptionObject &e)
    {
      throw std::runtime_error(e.GetDescription()); // one line: the file and the reason
    }
    return EXIT_SUCCESS;
  });
}
