/*
 * Declares the command-line options on a parser and later turns the parsed values into a tracking
 * parameter record and a set of image paths. The two halves meet only in the option names: a key
 * declared in DeclareOptions must be spelled the same in AssembleParameters, and the type stored
 * for it must be the type read back. DeclareOptions has to run before the command line is parsed,
 * AssembleParameters after it. AssembleParameters goes through Take for nearly every value, so a
 * key that is absent from the map leaves the earlier value standing. It reads none of -i, -o,
 * --type and --additional_images, which remain for whoever holds the parsed map.
 */
#ifndef vornStreamlineTractographyOptions_h
#define vornStreamlineTractographyOptions_h

// The options of VornStreamlineTractography and their translation into the
// tracking parameter record (file first, options override).

#include "vornCommandLineParser.h"
#include "vornStreamlineTractographyParameters.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn
{
  namespace streamline_app
  {
    using Parameters = StreamlineTractographyParameters;
    using ParsedArguments = std::map<std::string, us::Any>;

    /** The values `--type` accepts: peaks, tensors (deterministic, or as
     *  ODFs with --probabilistic), ODF or SH images, SH images in the
     *  DIPY/FSL basis. */
    inline const char *const TrackingTypes[] = {"Peaks", "Tensor", "ODF", "ODF-DIPY/FSL"};

    /** Whether `--type` names one of the accepted types; the names are
     *  case-sensitive. */
    inline bool IsTrackingType(const std::string &type)
    {
      // The left side is a std::string, so this compares characters and not pointers; "Tensor"
      // matches, "tensor" does not.
      for (const char *known : TrackingTypes)
        if (type == known)
          return true;
      return false;
    }

    /** The accepted types, joined by the separator. */
    inline std::string TrackingTypeList(const std::string &separator)
    {
      std::string list;
      // The separator goes in front of each name except the first, which is recognised by the
      // still empty list. With "; " the result is "Peaks; Tensor; ODF; ODF-DIPY/FSL", with nothing
      // trailing.
      for (const char *type : TrackingTypes)
        list += (list.empty() ? "" : separator) + type;
      return list;
    }

    // Registers each option with its key, value type, label and help text. A renamed key must be
    // renamed in AssembleParameters too: Take treats an unknown key as an option that was not
    // given, so a mismatch raises no error and the option simply has no effect.
    inline void DeclareOptions(vornCommandLineParser &parser)
    {
      using P = vornCommandLineParser;
      parser.setTitle("Streamline Tractography");
      parser.setCategory("Fiber Tracking and Processing Methods");
      parser.setDescription("Perform streamline tractography");
      parser.setContributor("ZOL");
      // Long names take the two dashes and short names the single one, hence --type but -i and -o,
      // which are declared with an empty long name.
      parser.setArgumentPrefix("--", "-");

      // Each beginGroup is closed by its endGroup before the next one opens. The numbers are plain
      // text in the titles, so a group inserted in the middle means renumbering those after it by
      // hand.
      parser.beginGroup("1. Mandatory arguments:");
      parser.addArgument("", "i", P::StringList, "Input:",
                         "input image (multiple possible for deterministic 'Tensor' tracking)", us::Any(), false, false,
                         false, P::Input);
      parser.addArgument("", "o", P::String, "Output:",
                         "output fiberbundle (.fib, .trk) or probability map (.nii, .nii.gz, .nrrd)", us::Any(), false,
                         false, false, P::Output);
      // The help text is built from TrackingTypes, the same array IsTrackingType searches, so a
      // type added there is listed and accepted without a change here.
      parser.addArgument("type", "", P::String, "Type:", "which tracker to use (" + TrackingTypeList("; ") + ")",
                         us::Any(), false);
      parser.addArgument("probabilistic", "", P::Bool, "Probabilistic:", "Probabilistic tractography", us::Any(false));
      parser.endGroup();

      parser.beginGroup("2. Seeding:");
      parser.addArgument("seeds", "", P::Int, "Seeds per voxel:", "number of seed points per voxel", 1);
      // The optional images pass true after the empty default, where the mandatory options pass
      // false. When one is not given, its string in ImagePaths keeps the value it had.
      parser.addArgument("seed_image", "", P::String, "Seed image:", "mask image defining seed voxels", us::Any(), true,
                         false, false, P::Input);
      parser.addArgument("trials_per_seed", "", P::Int, "Max. trials per seed:",
                         "try each seed N times until a valid streamline is obtained (only for probabilistic tractography)",
                         10);
      parser.addArgument("max_tracts", "", P::Int, "Max. number of tracts:",
                         "tractography is stopped if the reconstructed number of tracts is exceeded", -1);
      parser.endGroup();

      parser.beginGroup("3. Tractography constraints:");
      parser.addArgument("tracking_mask", "", P::String, "Mask image:",
                         "streamlines leaving the mask will stop immediately", us::Any(), true, false, false, P::Input);
      parser.addArgument("stop_image", "", P::String, "Stop ROI image:",
                         "streamlines entering the mask will stop immediately", us::Any(), true, false, false, P::Input);
      parser.addArgument("exclusion_image", "", P::String, "Exclusion ROI image:",
                         "streamlines entering the mask will be discarded", us::Any(), true, false, false, P::Input);
      // The rule names are written out by hand here, unlike the tracker types. A new rule has to
      // be added to this text, to EndpointConstraintNames and to the enumeration in the parameter
      // record.
      parser.addArgument("ep_constraint", "", P::String, "Endpoint constraint:",
                         "determines which fibers are accepted based on their endpoint location - options are NONE, "
                         "EPS_IN_TARGET, EPS_IN_TARGET_LABELDIFF, EPS_IN_SEED_AND_TARGET, MIN_ONE_EP_IN_TARGET, "
                         "ONE_EP_IN_TARGET and NO_EP_IN_TARGET");
      parser.addArgument("target_image", "", P::String, "Target ROI image:",
                         "effact depends on the chosen endpoint constraint (option ep_constraint)", us::Any(), true, false,
                         false, P::Input);
      parser.endGroup();

      parser.beginGroup("4. Streamline integration parameters:");
      parser.addArgument("sharpen_odfs", "", P::Int, "Sharpen ODFs:",
                         "if you are using dODF images as input, it is advisable to sharpen the ODFs (power of X). this "
                         "is not necessary for CSD fODFs, since they are narurally much sharper.");
      parser.addArgument("cutoff", "", P::Float, "Cutoff:", "set the FA, GFA or Peak amplitude cutoff for terminating tracks",
                         0.1);
      parser.addArgument("odf_cutoff", "", P::Float, "ODF Cutoff:",
                         "threshold on the ODF magnitude. this is useful in case of CSD fODF tractography.", 0.0);
      parser.addArgument("step_size", "", P::Float, "Step size:", "step size (in voxels)", 0.5);
      parser.addArgument("min_tract_length", "", P::Float, "Min. tract length:", "minimum fiber length (in mm)", 20);
      parser.addArgument("max_tract_length", "", P::Float, "Max. tract length:", "maximum fiber length (in mm)", 400);
      // No default value is passed because the one described depends on step_size: by that formula
      // a step of 0.5 gives 45°, while a step of 0.1 gives 9° and is raised to the minimum of 15°.
      parser.addArgument("angular_threshold", "", P::Float, "Angular threshold:",
                         "angular threshold between two successive steps, (default: 90° * step_size, minimum 15°)");
      parser.addArgument("loop_check", "", P::Float, "Check for loops:",
                         "threshold on angular stdev over the last 4 voxel lengths");
      parser.addArgument("peak_jitter", "", P::Float, "Peak jitter:",
                         "important for probabilistic peak tractography and peak prior. actual jitter is drawn from a "
                         "normal distribution with peak_jitter*fabs(direction_value) as standard deviation.",
                         0.01);
      parser.addArgument("first_order", "", P::Bool, "First order integration:",
                         "use first order integration. default is second order to avoids streamlineovershoot",
                         us::Any(false));
      parser.endGroup();

      parser.beginGroup("5. Tractography prior:");
      parser.addArgument("prior_image", "", P::String, "Peak prior:", "tractography prior in thr for of a peak image",
                         us::Any(), true, false, false, P::Input);
      parser.addArgument("prior_weight", "", P::Float, "Prior weight", "weighting factor between prior and data.", 0.5);
      // This option and the next are worded as negations, whereas the record holds the positive
      // setting; AssembleParameters inverts them.
      parser.addArgument("dont_restrict_to_prior", "", P::Bool, "Don't restrict to prior:",
                         "don't restrict tractography to regions where the prior is valid.", us::Any(false));
      parser.addArgument("no_new_directions_from_prior", "", P::Bool, "No new directios from prior:",
                         "the prior cannot create directions where there are none in the data.", us::Any(false));
      parser.addArgument("prior_flip_x", "", P::Bool, "Prior Flip X:", "multiply x-coordinate of prior direction by -1");
      parser.addArgument("prior_flip_y", "", P::Bool, "Prior Flip Y:", "multiply y-coordinate of prior direction by -1");
      parser.addArgument("prior_flip_z", "", P::Bool, "Prior Flip Z:", "multiply z-coordinate of prior direction by -1");
      parser.endGroup();

      parser.beginGroup("6. Neighborhood sampling:");
      parser.addArgument("num_samples", "", P::Int, "Num. neighborhood samples:",
                         "number of neighborhood samples that are use to determine the next progression direction", 0);
      parser.addArgument("sampling_distance", "", P::Float, "Sampling distance:",
                         "distance of neighborhood sampling points (in voxels)", 0.25);
      parser.addArgument("use_stop_votes", "", P::Bool, "Use stop votes:", "use stop votes");
      parser.addArgument("use_only_forward_samples", "", P::Bool, "Use only forward samples:",
                         "use only forward samples");
      parser.endGroup();

      parser.beginGroup("7. Tensor tractography specific:");
      // By these two descriptions, tend_g only shapes the part of the direction that depends on
      // the input vector. With tend_f at its default of 1 that part has no weight, so changing
      // tend_g shows an effect only once tend_f is below 1.
      parser.addArgument("tend_f", "", P::Float, "Weight f",
                         "weighting factor between first eigenvector (f=1 equals FACT tracking) and input vector "
                         "dependent direction (f=0).",
                         1.0);
      parser.addArgument("tend_g", "", P::Float, "Weight g",
                         "weighting factor between input vector (g=0) and tensor deflection (g=1 equals TEND tracking)",
                         0.0);
      parser.endGroup();

      parser.beginGroup("8. Additional input:");
      parser.addArgument("additional_images", "", P::StringList, "Additional images:",
                         "specify a list of float images that hold additional information (the first: FA for "
                         "'Tensor', GFA for 'ODF' tracking)",
                         us::Any(), true, false, false, P::Input);
      parser.endGroup();

      parser.beginGroup("9. Misc:");
      parser.addArgument("flip_x", "", P::Bool, "Flip X:", "multiply x-coordinate of direction proposal by -1");
      parser.addArgument("flip_y", "", P::Bool, "Flip Y:", "multiply y-coordinate of direction proposal by -1");
      parser.addArgument("flip_z", "", P::Bool, "Flip Z:", "multiply z-coordinate of direction proposal by -1");
      parser.addArgument("no_data_interpolation", "", P::Bool, "Don't interpolate input data:",
                         "don't interpolate input image values");
      parser.addArgument("no_mask_interpolation", "", P::Bool, "Don't interpolate masks:",
                         "don't interpolate mask image values");
      // Compression needs two flags because giving neither has its own meaning: the setting from
      // the parameter file, or else the record's own default, stays in force.
      parser.addArgument("compress", "", P::Bool, "Compress:",
                         "compress output fibers (lossy); on by default unless a parameter file turns it off");
      parser.addArgument("no_compress", "", P::Bool, "Don't compress:",
                         "write the fibers as tracked, without compression");
      parser.addArgument("fix_seed", "", P::Bool, "Fix Random Seed:", "always use the same random numbers");
      parser.addArgument("parameter_file", "", P::String, "Parameter File:",
                         "load parameters from json file (svae using Vorn Diffusion GUI). the parameters loaded form "
                         "this file are overwritten by the manually set parameters.",
                         us::Any(), true, false, false, P::Input);
      parser.endGroup();
    }

    /** Sets target from the option when it was given; otherwise leaves it. */
    template <typename T>
    inline bool Take(const ParsedArguments &parsed, const std::string &key, T &target)
    {
      // The lookup uses find and not operator[], which could not be used on the const map and
      // would otherwise insert an empty entry for each option asked about.
      const auto it = parsed.find(key);
      if (it == parsed.end())
        return false;
      // T is deduced from the target, and any_cast converts nothing: a stored int read into a
      // float target throws instead of being widened. Changing the type of a record field
      // therefore means changing the declared option type as well.
      target = us::any_cast<T>(it->second);
      return true;
    }

    // The position in this array is the numeric value of the rule, because AssembleParameters
    // casts the index to Parameters::EndpointConstraints. Keep the order equal to that
    // enumeration; a name inserted in the middle would shift the meaning of those after it.
    inline const char *const EndpointConstraintNames[] = {"NONE",
                                                   "EPS_IN_TARGET",
                                                   "EPS_IN_TARGET_LABELDIFF",
                                                   "EPS_IN_SEED_AND_TARGET",
                                                   "MIN_ONE_EP_IN_TARGET",
                                                   "ONE_EP_IN_TARGET",
                                                   "NO_EP_IN_TARGET"};

    /** The image files the run reads besides its input. */
    struct ImagePaths
    {
      // An empty string stands for an image that was not given. AssembleParameters fills these six
      // from their options but does not touch the list of additional images.
      std::string prior, mask, seed, target, exclusion, stop;
      std::vector<std::string> additional;
    };

    /** The parameter record from the parameter file and the options; the
     *  options win. */
    inline std::shared_ptr<Parameters> AssembleParameters(const ParsedArguments &parsed, ImagePaths &paths)
    {
      auto params = std::make_shared<Parameters>();
      std::string parameterFile;
      // Loading has to come before the options are applied; done later, it would replace values
      // the user set on the command line.
      if (Take(parsed, "parameter_file", parameterFile))
        params->LoadParameters(parameterFile);

      // Mode is assigned in both cases, so it comes from the command line alone and a mode in the
      // loaded record does not survive. Only the presence of the key counts; its value is not
      // read.
      params->m_Mode = parsed.count("probabilistic") ? Parameters::PROBABILISTIC : Parameters::DETERMINISTIC;
      Take(parsed, "prior_image", paths.prior);
      Take(parsed, "prior_weight", params->m_PriorWeight);
      Take(parsed, "fix_seed", params->m_FixSeed);
      // Shared by the negated options below. Take writes it only when it returns true, and it is
      // read only in that case, so a value left from one option cannot reach the next.
      bool flag = false;
      if (Take(parsed, "dont_restrict_to_prior", flag))
        params->m_PriorAsMask = !flag;
      if (Take(parsed, "no_new_directions_from_prior", flag))
        params->m_NewDirectionsFromPrior = !flag;
      Take(parsed, "sharpen_odfs", params->m_SharpenOdfs);
      // Without this option the interpolation setting of the loaded record stays, in contrast to
      // mask interpolation just below.
      if (Take(parsed, "no_data_interpolation", flag))
        params->m_Interpolation = !flag;
      // Set after the file is loaded, so mask interpolation is on unless the option turns it off,
      // whatever the file holds.
      params->m_MaskInterpolation = true;
      if (Take(parsed, "no_mask_interpolation", flag))
        params->m_MaskInterpolation = !flag;
      Take(parsed, "use_stop_votes", params->m_StopVotes);
      Take(parsed, "use_only_forward_samples", params->m_FrontalSamples);
      Take(parsed, "flip_x", params->m_FlipX);
      Take(parsed, "flip_y", params->m_FlipY);
      Take(parsed, "flip_z", params->m_FlipZ);
      Take(parsed, "prior_flip_x", params->m_PriorFlipX);
      Take(parsed, "prior_flip_y", params->m_PriorFlipY);
      Take(parsed, "prior_flip_z", params->m_PriorFlipZ);
      Take(parsed, "compress", params->m_CompressFibers);
      // Runs after --compress has been applied, so that --no_compress can switch off what the
      // parameter file switched on.
      if (parsed.count("no_compress"))
      {
        // Without this check, the assignment below would silently win over an explicit --compress.
        if (parsed.count("compress"))
          throw std::invalid_argument("--compress and --no_compress exclude each other; give one of them.");
        params->m_CompressFibers = false;
      }
      Take(parsed, "min_tract_length", params->m_MinTractLength);
      Take(parsed, "max_tract_length", params->m_MaxTractLength);
      // Receives the options that go through a setter of the record instead of straight into a
      // field. Being a float, it requires those options to be stored as float.
      float value = 0;
      if (Take(parsed, "loop_check", value))
        params->SetLoopCheckDeg(value);
      // The option can only switch second order off; when it is absent, the record keeps the order
      // it was loaded or constructed with.
      if (parsed.count("first_order"))
        params->m_SecondOrder = false;
      // The paths are written straight into the caller's object, some of them before the endpoint
      // rule is checked. After an exception from this method, that object may be partly filled.
      Take(parsed, "tracking_mask", paths.mask);
      Take(parsed, "seed_image", paths.seed);
      Take(parsed, "target_image", paths.target);
      Take(parsed, "exclusion_image", paths.exclusion);
      Take(parsed, "stop_image", paths.stop);

      std::string constraint;
      if (Take(parsed, "ep_constraint", constraint))
      {
        // A misspelt rule would otherwise track unconstrained and report success.
        const auto *const end = std::end(EndpointConstraintNames);
        // Each array element is compared with the std::string by content and case, so "none" is
        // refused while "NONE" is found.
        const auto *const found = std::find(std::begin(EndpointConstraintNames), end, constraint);
        if (found == end)
        {
          // Collects the valid names, separated by commas, so that the message tells the user what
          // can be typed.
          std::string known;
          for (const char *name : EndpointConstraintNames)
            known += std::string(known.empty() ? "" : ", ") + name;
          throw std::invalid_argument("Unknown endpoint constraint \"" + constraint + "\". Use one of " + known + ".");
        }
        // The distance from the start of the array is the enumeration value: "ONE_EP_IN_TARGET" is
        // the sixth name, so the difference is 5 and that number is cast.
        params->m_EpConstraints =
          static_cast<Parameters::EndpointConstraints>(found - std::begin(EndpointConstraintNames));
      }

      Take(parsed, "cutoff", params->m_Cutoff);
      Take(parsed, "odf_cutoff", params->m_OdfCutoff);
      Take(parsed, "peak_jitter", params->m_PeakJitter);
      // The setter is called only when the option was given; calling it regardless would push the
      // leftover content of value over the step size from the file.
      if (Take(parsed, "step_size", value))
        params->SetStepSizeVox(value);
      if (Take(parsed, "sampling_distance", value))
        params->SetSamplingDistanceVox(value);
      Take(parsed, "num_samples", params->m_NumSamples);
      Take(parsed, "seeds", params->m_SeedsPerVoxel);
      Take(parsed, "trials_per_seed", params->m_TrialsPerSeed);
      Take(parsed, "tend_f", params->m_f);
      Take(parsed, "tend_g", params->m_g);
      if (Take(parsed, "angular_threshold", value))
        params->SetAngularThresholdDeg(value);
      Take(parsed, "max_tracts", params->m_MaxNumFibers);
      return params;
    }
  } // namespace streamline_app
} // namespace vorn

#endif
