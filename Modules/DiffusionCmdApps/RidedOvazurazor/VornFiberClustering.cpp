// Clusters the fibers of a tractogram and writes one tractogram per cluster
// ("Cluster_<k>") and, on request, the cluster centroids, each file named
// after the output root, which is used as a plain prefix.
#include "vornQuietConsole.h"
#include "vornGuardedRun.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornFiberBundle.h"
#include "vornImageCast.h"
#include "vornIOUtil.h"
#include "vornLog.h"

#include "vornClusteringMetricAnatomic.h"
#include "vornClusteringMetricEuclideanMax.h"
#include "vornClusteringMetricEuclideanMean.h"
#include "vornClusteringMetricEuclideanStd.h"
#include "vornClusteringMetricInnerAngles.h"
#include "vornClusteringMetricLength.h"
#include "vornClusteringMetricScalarMap.h"
#include "vornTractClusteringFilter.h"

#include <boost/lexical_cast.hpp>
#include <itksys/SystemTools.hxx>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  // Serves both the input tractogram and the optional input centroids, so the two pass the same
  // RequireTractogram check; path goes along with the loaded data so that the check knows which
  // file it concerns.
  vorn::FiberBundle::Pointer LoadFiberBundle(const std::string &path)
  {
    vorn::FiberBundle::Pointer bundle = RequireTractogram(LoadTractogram(path), path);
    return bundle;
  }

  /** The 3-D image of a metric as an ITK image of the given pixel type; null
   *  (the metric is left out) for an image of another dimension. */
  template <typename TItkImage>
  typename TItkImage::Pointer Load3dImage(const std::string &path)
  {
    // The dimension is tested before the cast because TItkImage has its dimension fixed at compile
    // time. A null result is no error here: the caller leaves its metric pointer empty and goes on
    // with the remaining metrics.
    vorn::Image::Pointer image = vorn::LoadImageFile(path);
    if (image->GetDimension() != 3)
      return nullptr;
    typename TItkImage::Pointer itkImage;
    vorn::CastToItkImage(image, itkImage);
    return itkImage;
  }
} // namespace

// Works in three stages: options are parsed and given defaults, values that could not lead to a
// usable run are refused with EXIT_FAILURE, and the guarded lambda then checks output names,
// loads, clusters and saves. The cheap checks come first so that a bad option is reported before a
// tractogram is read.
int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Clustering");
  parser.setCategory("Fiber Processing");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input fiber bundle (.fib; .trk; .tck)",
                     us::Any(), false, false, false, vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output root", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.addArgument("cluster_size", "", vornCommandLineParser::Int, "Cluster size:", "", 10);
  parser.addArgument("fiber_points", "", vornCommandLineParser::Int, "Fiber points:", "", 12);
  parser.addArgument("min_fibers", "", vornCommandLineParser::Int, "Min. fibers per cluster:", "", 1);
  parser.addArgument("max_clusters", "", vornCommandLineParser::Int, "Max. clusters:", "");
  parser.addArgument("merge_clusters", "", vornCommandLineParser::Float, "Merge clusters:",
                     "Set to 0 to avoid merging and to -1 to use the original cluster size", -1.0);
  parser.addArgument("output_centroids", "", vornCommandLineParser::Bool, "Output centroids:", "");
  parser.addArgument("only_centroids", "", vornCommandLineParser::Bool, "Output only centroids:", "");
  parser.addArgument("merge_centroids", "", vornCommandLineParser::Bool, "Merge centroids:", "");
  parser.addArgument("metrics", "", vornCommandLineParser::StringList, "Metrics:",
                     "EU_MEAN; EU_STD; EU_MAX; ANAT; MAP; LENGTH", std::string("EU_MEAN"));
  parser.addArgument("metric_weights", "", vornCommandLineParser::StringList, "Metric weights:",
                     "add one float weight for each used metric");
  parser.addArgument("input_centroids", "", vornCommandLineParser::String, "Input centroids:", "", us::Any(), true,
                     false, false, vornCommandLineParser::Input);
  parser.addArgument("scalar_map", "", vornCommandLineParser::String, "Scalar map:", "", us::Any(), true, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("parcellation", "", vornCommandLineParser::String, "Parcellation:", "", us::Any(), true, false,
                     false, vornCommandLineParser::Input);
  parser.addArgument("file_ending", "", vornCommandLineParser::String, "File ending:", "");

  // An empty result means there is nothing to run, and the parser's own exit code becomes the
  // program's.
  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  // Absent options take the app's own defaults, not the declared ones.
  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string outRoot = us::any_cast<std::string>(parsed["o"]);
  const bool outputCentroids = vorn::ValueOr(parsed, "output_centroids", false);
  const bool onlyCentroids = vorn::ValueOr(parsed, "only_centroids", false);
  const bool mergeCentroids = vorn::ValueOr(parsed, "merge_centroids", false);
  // A new default has to be entered here to take effect, and in the declaration above to keep the
  // two in step.
  const int clusterSize = vorn::ValueOr(parsed, "cluster_size", 10);
  const int fiberPoints = vorn::ValueOr(parsed, "fiber_points", 12);
  const int minFibers = vorn::ValueOr(parsed, "min_fibers", 1);
  const int maxClusters = vorn::ValueOr(parsed, "max_clusters", 0);
  const float mergeThreshold = vorn::ValueOr(parsed, "merge_clusters", -1.0f);
  const std::vector<std::string> metricNames = vorn::ValueOr(parsed, "metrics", std::vector<std::string>{"EU_MEAN"});
  const std::vector<std::string> metricWeights = vorn::ValueOr(parsed, "metric_weights", std::vector<std::string>{"1.0"});
  const std::string centroidsPath = vorn::ValueOr(parsed, "input_centroids", std::string());
  const std::string scalarMapPath = vorn::ValueOr(parsed, "scalar_map", std::string());
  const std::string parcellationPath = vorn::ValueOr(parsed, "parcellation", std::string());
  // Appended to the output names exactly as given, so the value has to bring its own dot: root
  // "out_" and ending ".trk" give "out_Cluster_0.trk".
  const std::string fileEnding = vorn::ValueOr(parsed, "file_ending", std::string(".fib"));

  // Names and weights are paired by position, so the counts must agree. The default is a single
  // weight, which means that two metrics without --metric_weights (2 names, 1 weight) are refused,
  // while one metric without a weight runs with 1.0.
  if (metricWeights.size() != metricNames.size())
  {
    vorn::FailureLine() << "Each metric needs an associated metric weight!";
    return EXIT_FAILURE;
  }
  // The thresholds are the multiples of the cluster size up to half the
  // tractogram's diagonal: a size that is not positive never gets there.
  if (clusterSize <= 0)
  {
    vorn::FailureLine() << "The cluster size must be a positive number of mm, not " << clusterSize << "!";
    return EXIT_FAILURE;
  }
  // The value is cast to unsigned int for the filter further down, where -1 would turn into
  // 4294967295 with a 32-bit unsigned int. Zero passes this check.
  if (fiberPoints < 0)
  {
    vorn::FailureLine() << "The number of fiber points must not be negative, not " << fiberPoints << "!";
    return EXIT_FAILURE;
  }

  return vorn::GuardedRun([&] {
    // The clusters are counted only by the work; their names are refused now
    // when one of them is an input.
    const std::vector<std::string> inputs{inputPath, centroidsPath, scalarMapPath, parcellationPath};
    // Uses the input's name without folder and extension: input "data/tracts.trk", root "out/run_"
    // and ending ".fib" give "out/run_tracts_Centroids.fib". It is built here because both the
    // check below and the final save need the same name.
    const std::string mergedPath = outRoot + itksys::SystemTools::GetFilenameName(vorn::WithoutFileExtension(inputPath)) +
                                   "_Centroids" + fileEnding;
    // The pattern "[0-9]+" stands for the index that the save loop appends. These conditions and
    // prefixes mirror the saving code at the end of the lambda; a change to one must be made in
    // the other, or the check covers names that are not the ones written.
    if (!onlyCentroids)
      vorn::RequireWritableOutputFamily(outRoot + "Cluster_", "[0-9]+", fileEnding, inputs);
    if (outputCentroids && mergeCentroids)
      vorn::RequireWritableOutputs({mergedPath}, inputs);
    else if (outputCentroids)
      vorn::RequireWritableOutputFamily(outRoot + "Centroid_", "[0-9]+", fileEnding, inputs);

    vorn::FiberBundle::Pointer tractogram = LoadFiberBundle(inputPath);

    std::vector<float> distances;
    // Taken from the geometry of time step 0 and, like the cluster size, used as a length in mm.
    const double diagonal = tractogram->GetGeometry(0)->GetDiagonalLength();
    float f = 0;
    // The condition tests the previous threshold, so the last one pushed is the first multiple
    // that reaches half the diagonal. With size 10 and diagonal 50 the list is 10, 20, 30, since
    // 20 is still below 25; with diagonal 40 it is 10, 20. A diagonal of 0 leaves the list empty.
    for (int k = 1; f < diagonal / 2; ++k)
    {
      f = static_cast<float>(k * clusterSize);
      distances.push_back(f);
    }

    auto clusterer = std::make_shared<vorn::TractClusteringFilter>();
    clusterer->SetDistances(distances);
    clusterer->SetTractogram(tractogram);
    if (!centroidsPath.empty())
      clusterer->SetInCentroids(LoadFiberBundle(centroidsPath));

    // Held here until the filter takes them, so none leaks when a later weight fails.
    std::vector<std::unique_ptr<vorn::ClusteringMetric>> metrics;
    for (std::size_t i = 0; i < metricNames.size(); ++i)
    {
      const std::string &name = metricNames[i];
      // The whole text must be a number: "0.5x" makes lexical_cast throw. The weight is converted
      // before the name is looked at, so even the weight of an unknown metric has to parse.
      const float weight = boost::lexical_cast<float>(metricWeights[i]);
      VORN_INFO << "Metric: " << name << " (w=" << weight << ")";

      // Stays null for an unknown name, for MAP or ANAT without their image path, and for an image
      // that is not 3-D. Such a metric is dropped together with its weight; since weights are read
      // by index, the others keep theirs: for EU_MEAN, MAP, LENGTH with weights 1, 2, 3 and no
      // scalar map, LENGTH still gets 3.
      std::unique_ptr<vorn::ClusteringMetric> metric;
      if (name == "EU_MEAN")
        metric = std::make_unique<vorn::ClusteringMetricEuclideanMean>();
      else if (name == "EU_STD")
        metric = std::make_unique<vorn::ClusteringMetricEuclideanStd>();
      else if (name == "EU_MAX")
        metric = std::make_unique<vorn::ClusteringMetricEuclideanMax>();
      else if (name == "ANGLES")
        metric = std::make_unique<vorn::ClusteringMetricInnerAngles>();
      else if (name == "LENGTH")
        metric = std::make_unique<vorn::ClusteringMetricLength>();
      else if (name == "MAP")
      {
        if (!scalarMapPath.empty())
          if (auto image = Load3dImage<vorn::ClusteringMetricScalarMap::ItkFloatImgType>(scalarMapPath))
          {
            auto scalarMap = std::make_unique<vorn::ClusteringMetricScalarMap>();
            scalarMap->SetImages({image});
            metric = std::move(scalarMap);
          }
      }
      else if (name == "ANAT")
      {
        if (!parcellationPath.empty())
          if (auto image = Load3dImage<vorn::ClusteringMetricAnatomic::ItkShortImgType>(parcellationPath))
          {
            auto anatomic = std::make_unique<vorn::ClusteringMetricAnatomic>();
            anatomic->SetParcellations({image});
            metric = std::move(anatomic);
          }
      }
      else
        VORN_WARN << "Unknown metric: " << name;

      if (metric)
      {
        metric->SetScale(weight);
        metrics.push_back(std::move(metric));
      }
    }
    // Reached with an empty list when every requested metric was dropped, for example "--metrics
    // MAP" without --scalar_map.
    if (metrics.empty())
    {
      vorn::FailureLine() << "No metric selected!";
      return EXIT_FAILURE;
    }

    // SetMetrics takes raw pointers. After release() the entries of metrics are null, so the
    // objects can be reached only through owned from here on.
    std::vector<vorn::ClusteringMetric *> owned;
    for (auto &metric : metrics)
      owned.push_back(metric.release());
    clusterer->SetMetrics(owned);
    clusterer->SetMergeDuplicateThreshold(mergeThreshold);
    clusterer->SetNumPoints(static_cast<unsigned int>(fiberPoints));
    clusterer->SetMaxClusters(static_cast<unsigned int>(maxClusters));
    clusterer->SetMinClusterSize(static_cast<unsigned int>(minFibers));
    // Runs the clustering with the settings made above, so each setter has to come before it and
    // both getters after it.
    clusterer->GenerateData();
    const auto clusters = clusterer->GetOutTractograms();
    const auto centroids = clusterer->GetOutCentroids();

    // Logged before the QuietConsole object exists. That object lives until the lambda returns and
    // so covers all the saves below.
    VORN_INFO << "Saving clusters";
    // The writers' chatter stays off the console; what they warn about reaches standard error.
    vorn::QuietConsole quiet;
    // Indices start at 0: three clusters give Cluster_0, Cluster_1 and Cluster_2.
    if (!onlyCentroids)
      for (std::size_t k = 0; k < clusters.size(); ++k)
        vorn::IOUtil::Save(clusters[k], outRoot + "Cluster_" + std::to_string(k) + fileEnding, false);
    // Merging is only a way of writing the centroids, so --merge_centroids has no effect without
    // --output_centroids.
    if (outputCentroids)
    {
      if (mergeCentroids)
      {
        // The centroids are joined into one bundle and saved as a single file under the name
        // checked at the start.
        vorn::FiberBundle::Pointer merged = vorn::FiberBundle::New()->AddBundles(centroids);
        vorn::IOUtil::Save(merged, mergedPath, false);
      }
      else
        for (std::size_t k = 0; k < centroids.size(); ++k)
          vorn::IOUtil::Save(centroids[k], outRoot + "Centroid_" + std::to_string(k) + fileEnding, false);
    }
    return EXIT_SUCCESS;
  });
}
