/*
 * Builds DICOM diffusion files whose contents can be computed in advance, so that a test can
 * compare what was loaded with what was described. WriteSeries turns a DicomSeries into classic
 * files, one per slice or per mosaic volume, while WriteEnhancedVolume puts one volume into a
 * single multi-frame file; both take voxels from SeriesVoxel and fill a DicomFileBuilder. The
 * functions that take a gdcm::DataSet change a file that is already on disk, and run inside
 * EditDicom. State passes through arguments and the files themselves, so writing must come before
 * editing.
 */
#ifndef vornDiffusionDicomSeriesWriter_h
#define vornDiffusionDicomSeriesWriter_h

// Whole synthetic DICOM diffusion series for the reader and app tests: known
// voxels, geometry, identifiers and the vendor's diffusion elements, one
// Acquisition Number per volume.

#include "vornDiffusionDicomFixtureWriter.h"

#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmWriter.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <tuple>

namespace vorn
{
  namespace testing
  {
    // Selects both the diffusion elements and the file layout: SiemensMosaic packs a volume into
    // one file, the other values give one file per slice.
    enum class DicomVendor
    {
      Siemens,
      SiemensMosaic,
      GE,
      Philips
    };

    // The direction is written as given, without normalising. An empty vector is not the same as
    // {0, 0, 0}: the first leaves the element out, the second stores three zeros.
    struct DicomVolume
    {
      double bValue;
      std::vector<double> direction; // empty: no direction element
    };

    // The defaults form a valid series for each vendor value. Two series meant to be told apart
    // need their own seriesUid, and their own prefix too if they share a folder, since equal file
    // names overwrite each other.
    struct DicomSeries
    {
      DicomVendor vendor = DicomVendor::Siemens;
      std::vector<DicomVolume> volumes{{0, {}}, {1000, {0.6, 0.8, 0}}};
      unsigned int slices = 3;
      unsigned int size = 4;   // slice width and height
      // Used for SiemensMosaic only. It must be at least size times the tiles per side, as the
      // pixel index in WriteSeries relies on it: 3 slices need 2 tiles per side, and 2 * 4 = 8.
      unsigned int mosaic = 8; // mosaic width and height
      std::string seriesUid = "1.2.826.0.1.3680043.2.1125.1";
      std::string studyUid = "1.2.826.0.1.3680043.2.1125.100";
      std::string frameOfReferenceUid = "1.2.826.0.1.3680043.2.1125.200";
      std::string seriesDescription = "dwi_ep2d";
      std::string studyDescription = "Brain";
      std::string seriesNumber = "7";
      std::string patientName = "Doe^Jane";
      std::string patientId = "P0042";
      std::string prefix = "img";
      std::string imageType = "ORIGINAL\\PRIMARY\\DIFFUSION\\NONE";
      /** Called on every file before it is written (volume, slice or -1 for a mosaic). */
      std::function<void(DicomFileBuilder &, unsigned int, int)> tweak;
    };

    /** Voxel (x, y) of slice s in volume v. */
    inline short SeriesVoxel(unsigned int v, unsigned int s, unsigned int x, unsigned int y)
    {
      // The decimal digits show where a voxel came from: volume 1, slice 2, x 3, y 1 gives 1213.
      // Values repeat once an index passes 9, as (10, 0) and (0, 1) both add 10, and a short holds
      // at most 32767, which bounds the volume number at about 32.
      return static_cast<short>(1000 * v + 100 * s + 10 * y + x);
    }

    inline const double *SeriesOrientation()
    {
      // Static, so the returned pointer stays valid after the call.
      static const double orientation[6] = {1, 0, 0, 0, 1, 0};
      return orientation;
    }

    inline std::string JoinNumbers(const std::vector<double> &numbers, const char *separator)
    {
      std::ostringstream text;
      // DICOM decimal text needs a point, and a global locale with a decimal comma would otherwise
      // reach this stream. The default precision keeps six significant digits, so 0.123456789
      // becomes 0.123457; a test comparing directions should use short decimals or allow for that.
      text.imbue(std::locale::classic());
      for (std::size_t k = 0; k < numbers.size(); ++k)
        text << (k ? separator : "") << numbers[k];
      return text.str();
    }

    /** The vendor's diffusion elements of one volume. */
    inline void AddDiffusionElements(DicomFileBuilder &file, DicomVendor vendor, const DicomVolume &volume, unsigned int slices)
    {
      switch (vendor)
      {
        case DicomVendor::Siemens:
        case DicomVendor::SiemensMosaic:
        {
          // Single-slice files get a block with the SV10 signature, mosaic files one without it,
          // so the two values also cover both forms of the block.
          CsaEncoder csa(vendor == DicomVendor::Siemens);
          csa.Add("B_value", {JoinNumbers({volume.bValue}, "")});
          if (!volume.direction.empty())
          {
            std::vector<std::string> texts;
            for (double d : volume.direction)
              texts.push_back(JoinNumbers({d}, ""));
            csa.Add("DiffusionGradientDirection", texts);
          }
          // The grid can have more tiles than slices: 3 slices in 2 x 2 tiles leave one tile of
          // zeros. The image count tells how many tiles are real, and the normal gives the
          // direction in which they stack.
          if (vendor == DicomVendor::SiemensMosaic)
          {
            csa.Add("NumberOfImagesInMosaic", {std::to_string(slices)});
            csa.Add("SliceNormalVector", {"0", "0", "1"});
          }
          const std::string block = csa.Encode();
          file.Text(0x0029, 0x0010, gdcm::VR::LO, "SIEMENS CSA HEADER")
              .Bytes(0x0029, 0x1010, gdcm::VR::OB, block.size() % 2 == 0 ? block : block + '\0');
          break;
        }
        case DicomVendor::GE:
          // Private elements are found through their creator: the text at (0043,0010) claims
          // elements 1000 to 10FF of group 0043, which include 1039 below, and (0019,0010) does
          // the same for 10BB to 10BD.
          file.Text(0x0043, 0x0010, gdcm::VR::LO, "GEMS_PARM_01").Text(0x0019, 0x0010, gdcm::VR::LO, "GEMS_ACQU_01");
          file.Text(0x0018, 0x1312, gdcm::VR::CS, "COL");
          // The b-value is the first of four backslash-separated numbers: 1000 gives "1000\8\0\0".
          file.Text(0x0043, 0x1039, gdcm::VR::IS, JoinNumbers({volume.bValue, 8, 0, 0}, "\\"));
          // Each component has an element of its own: x in 10BB, y in 10BC, z in 10BD. An empty
          // direction writes none of them.
          for (unsigned int k = 0; k < volume.direction.size() && k < 3; ++k)
            file.Text(0x0019, static_cast<std::uint16_t>(0x10BB + k), gdcm::VR::DS, JoinNumbers({volume.direction[k]}, ""));
          break;
        case DicomVendor::Philips:
          file.Text(0x2001, 0x0010, gdcm::VR::LO, "Philips Imaging DD 001");
          // The template argument sets the stored type: float gives FL here, double gives FD for
          // the direction.
          file.Numbers<float>(0x2001, 0x1003, {static_cast<float>(volume.bValue)});
          if (!volume.direction.empty())
            file.Numbers<double>(0x0018, 0x9089, volume.direction);
          break;
      }
    }

    inline const char *ManufacturerOf(DicomVendor vendor)
    {
      switch (vendor)
      {
        case DicomVendor::GE:
          return "GE MEDICAL SYSTEMS";
        case DicomVendor::Philips:
          return "Philips Medical Systems";
        // Covers both Siemens layouts, which differ in their files but not in the manufacturer.
        default:
          return "SIEMENS";
      }
    }

    /** Writes the series into folder (created when missing); the files in
     *  volume, then slice order. Slices lie 2.5 apart along z from (-3, 7, 0),
     *  pixel spacing 1.5 x 2. A mosaic volume is one file holding slice s in
     *  tile (s mod t, s div t). */
    inline std::vector<std::string> WriteSeries(const std::filesystem::path &folder, const DicomSeries &series)
    {
      std::filesystem::create_directories(folder);
      std::vector<std::string> paths;
      const bool mosaic = series.vendor == DicomVendor::SiemensMosaic;
      unsigned int tiles = 1;
      // Finds the smallest square grid that holds the slices: 3 or 4 slices give 2 tiles per side,
      // 5 or 6 give 3.
      while (tiles * tiles < series.slices)
        ++tiles;
      for (unsigned int v = 0; v < series.volumes.size(); ++v)
      {
        const unsigned int files = mosaic ? 1 : series.slices;
        for (unsigned int s = 0; s < files; ++s)
        {
          DicomFileBuilder file;
          // An empty text leaves the element out.
          const std::vector<std::tuple<std::uint16_t, std::uint16_t, gdcm::VR, std::string>> texts{
            {0x0008, 0x0070, gdcm::VR::LO, ManufacturerOf(series.vendor)},
            {0x0008, 0x0008, gdcm::VR::CS, series.imageType + (mosaic ? "\\MOSAIC" : "")},
            {0x0008, 0x103E, gdcm::VR::LO, series.seriesDescription},
            {0x0008, 0x1030, gdcm::VR::LO, series.studyDescription},
            {0x0020, 0x0011, gdcm::VR::IS, series.seriesNumber},
            {0x0010, 0x0010, gdcm::VR::PN, series.patientName},
            {0x0010, 0x0020, gdcm::VR::LO, series.patientId},
            {0x0020, 0x000D, gdcm::VR::UI, series.studyUid},
            {0x0020, 0x000E, gdcm::VR::UI, series.seriesUid},
            {0x0020, 0x0052, gdcm::VR::UI, series.frameOfReferenceUid},
            {0x0020, 0x0012, gdcm::VR::IS, std::to_string(v + 1)},
            {0x0020, 0x0013, gdcm::VR::IS, std::to_string(v * files + s + 1)},
            {0x0018, 0x0050, gdcm::VR::DS, "2.5"}};
          for (const auto &text : texts)
            if (!std::get<3>(text).empty())
              file.Text(std::get<0>(text), std::get<1>(text), std::get<2>(text), std::get<3>(text));
          AddDiffusionElements(file, series.vendor, series.volumes[v], series.slices);

          std::vector<short> pixels;
          unsigned int width = series.size;
          if (mosaic)
          {
            width = series.mosaic;
            // Tiles beyond the last slice keep this zero.
            pixels.assign(width * width, 0);
            // With the defaults, slice 2 lies in tile (0, 1), so its voxel x 3, y 1 goes to row 1
            // * 4 + 1 = 5, column 3, index 5 * 8 + 3 = 43.
            for (unsigned int z = 0; z < series.slices; ++z)
              for (unsigned int y = 0; y < series.size; ++y)
                for (unsigned int x = 0; x < series.size; ++x)
                  pixels[((z / tiles) * series.size + y) * width + (z % tiles) * series.size + x] =
                    SeriesVoxel(v, z, x, y);
            file.Text(0x0018, 0x0088, gdcm::VR::DS, "2.5");
          }
          else
          {
            for (unsigned int y = 0; y < series.size; ++y)
              for (unsigned int x = 0; x < series.size; ++x)
                pixels.push_back(SeriesVoxel(v, s, x, y));
          }
          // For a mosaic s stays 0, so the position is that of the first slice, not of the large
          // image's own corner.
          const double position[3] = {-3, 7, 2.5 * s};
          const double spacing[3] = {1.5, 2, 2.5};
          file.Pixels(width, width, pixels, position, SeriesOrientation(), spacing);
          // Runs last before writing, so it can replace or remove whatever was set above,
          // including the pixels.
          if (series.tweak)
            series.tweak(file, v, mosaic ? -1 : static_cast<int>(s));
          // The numbers are not zero-padded, so sorting by name puts img_0_10 before img_0_2; the
          // returned list keeps the writing order.
          const std::string path =
            (folder / (series.prefix + "_" + std::to_string(v) + "_" + std::to_string(s) + ".dcm")).string();
          file.Write(path);
          paths.push_back(path);
        }
      }
      return paths;
    }
    inline std::string Unsigned16(std::uint16_t value)
    {
      // Low byte first, as little endian files store it: 0x0102 becomes the bytes 02 01. The
      // braces build a string of exactly two characters, zero bytes included.
      return std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
    }

    /** Volume v of an enhanced Siemens series: one multi-frame file of the
     *  series' slices, per-frame b-value, direction and position. */
    inline void WriteEnhancedVolume(const std::string &path, const DicomSeries &series, unsigned int v)
    {
      // v must be a valid index into series.volumes. The vendor, mosaic, prefix and tweak members
      // have no effect here, and the folder of path must already exist.
      const DicomVolume &volume = series.volumes[v];
      std::vector<DicomFileBuilder> frames;
      std::string pixels;
      // Frame items and pixels grow in the same loop, so item s describes the s-th block of size *
      // size values.
      for (unsigned int s = 0; s < series.slices; ++s)
      {
        DicomFileBuilder position, diffusion, vendor, frame;
        // Sequence copies the data set of each builder it is given, so the inner builders must be
        // complete before they are nested.
        position.Text(0x0020, 0x0032, gdcm::VR::DS, JoinNumbers({-3, 7, 2.5 * s}, "\\"));
        diffusion.Numbers<double>(0x0018, 0x9087, {volume.bValue});
        frame.Sequence(0x0020, 0x9113, {position}).Sequence(0x0018, 0x9117, {diffusion});
        if (!volume.direction.empty())
        {
          vendor.Numbers<double>(0x0021, 0x1146, volume.direction);
          frame.Sequence(0x0021, 0x11FE, {vendor});
        }
        frames.push_back(frame);
        for (unsigned int y = 0; y < series.size; ++y)
          for (unsigned int x = 0; x < series.size; ++x)
            pixels += Unsigned16(static_cast<std::uint16_t>(SeriesVoxel(v, s, x, y)));
      }
      DicomFileBuilder measures, orientation, shared;
      // Pixel Spacing lists the distance between rows first, so "2\1.5" is the same 1.5 in x and 2
      // in y that WriteSeries uses.
      measures.Text(0x0028, 0x0030, gdcm::VR::DS, "2\\1.5").Text(0x0018, 0x0050, gdcm::VR::DS, "2.5");
      orientation.Text(0x0020, 0x0037, gdcm::VR::DS, "1\\0\\0\\0\\1\\0");
      shared.Sequence(0x0028, 0x9110, {measures}).Sequence(0x0020, 0x9116, {orientation});

      DicomFileBuilder file;
      // Replaces the class the builder's constructor sets with Enhanced MR. Pixels() is not
      // called, so Write() stores the data set as it stands, and the rows, columns, bit layout and
      // frame count must be given here by hand. Pixel Representation 1 marks the values as signed,
      // matching SeriesVoxel.
      file.Text(0x0008, 0x0016, gdcm::VR::UI, "1.2.840.10008.5.1.4.1.1.4.1")
          .Text(0x0008, 0x0070, gdcm::VR::LO, "SIEMENS")
          .Text(0x0008, 0x0008, gdcm::VR::CS, series.imageType)
          .Text(0x0008, 0x103E, gdcm::VR::LO, series.seriesDescription)
          .Text(0x0008, 0x1030, gdcm::VR::LO, series.studyDescription)
          .Text(0x0020, 0x0011, gdcm::VR::IS, series.seriesNumber)
          .Text(0x0010, 0x0010, gdcm::VR::PN, series.patientName)
          .Text(0x0010, 0x0020, gdcm::VR::LO, series.patientId)
          .Text(0x0020, 0x000D, gdcm::VR::UI, series.studyUid)
          .Text(0x0020, 0x000E, gdcm::VR::UI, series.seriesUid)
          .Text(0x0020, 0x0052, gdcm::VR::UI, series.frameOfReferenceUid)
          .Text(0x0020, 0x0012, gdcm::VR::IS, std::to_string(v + 1))
          .Bytes(0x0028, 0x0002, gdcm::VR::US, Unsigned16(1))
          .Text(0x0028, 0x0004, gdcm::VR::CS, "MONOCHROME2")
          .Text(0x0028, 0x0008, gdcm::VR::IS, std::to_string(series.slices))
          .Bytes(0x0028, 0x0010, gdcm::VR::US, Unsigned16(static_cast<std::uint16_t>(series.size)))
          .Bytes(0x0028, 0x0011, gdcm::VR::US, Unsigned16(static_cast<std::uint16_t>(series.size)))
          .Bytes(0x0028, 0x0100, gdcm::VR::US, Unsigned16(16))
          .Bytes(0x0028, 0x0101, gdcm::VR::US, Unsigned16(16))
          .Bytes(0x0028, 0x0102, gdcm::VR::US, Unsigned16(15))
          .Bytes(0x0028, 0x0103, gdcm::VR::US, Unsigned16(1))
          .Sequence(0x5200, 0x9229, {shared})
          .Sequence(0x5200, 0x9230, frames)
          .Bytes(0x7fe0, 0x0010, gdcm::VR::OW, pixels);
      file.Write(path);
    }

    /** Rewrites the DICOM file at path with its data set edited (GDCM's plain
     *  reader and writer: no image helper sees the file). */
    inline void EditDicom(const std::string &path, const std::function<void(gdcm::DataSet &)> &edit)
    {
      gdcm::Reader reader;
      reader.SetFileName(path.c_str());
      if (!reader.Read())
        throw std::runtime_error("cannot read " + path);
      // Runs before the file is opened for writing, so an edit that throws leaves the file on disk
      // unchanged.
      edit(reader.GetFile().GetDataSet());
      gdcm::Writer writer;
      writer.SetFile(reader.GetFile());
      writer.SetFileName(path.c_str());
      if (!writer.Write())
        throw std::runtime_error("cannot write " + path);
    }

    /** Edits item `item` (1-based) of the sequence at tag in dataset. */
    inline void EditItem(gdcm::DataSet &dataset, const gdcm::Tag &tag, std::size_t item,
                         const std::function<void(gdcm::DataSet &)> &edit)
    {
      // This is a copy, which is why the changed sequence is set on it and put back with Replace
      // at the end. The tag must hold a sequence with at least `item` items. The edit may call
      // EditItem again on the data set it receives to reach deeper levels.
      gdcm::DataElement element = dataset.GetDataElement(tag);
      gdcm::SmartPointer<gdcm::SequenceOfItems> items = element.GetValueAsSQ();
      edit(items->GetItem(item).GetNestedDataSet());
      element.SetValue(*items);
      dataset.Replace(element);
    }

    /** An MR intercept without its slope: Rescale Intercept (0028,1052) 0 and
     *  no Rescale Slope (0028,1053) (GDCM's image writer puts both into MR
     *  images once a reading has asked GDCM for the rescaling). */
    inline void PutInterceptWithoutSlope(gdcm::DataSet &dataset)
    {
      gdcm::DataElement intercept(gdcm::Tag(0x0028, 0x1052));
      intercept.SetVR(gdcm::VR::DS);
      // The space pads the text to the even length DICOM requires.
      intercept.SetByteValue("0 ", 2);
      dataset.Replace(intercept);
      dataset.Remove(gdcm::Tag(0x0028, 0x1053));
    }

    /** Puts an empty sequence (no item) at tag. */
    inline void EmptySequence(gdcm::DataSet &dataset, const gdcm::Tag &tag)
    {
      gdcm::SmartPointer<gdcm::SequenceOfItems> none = new gdcm::SequenceOfItems;
      gdcm::DataElement element(tag);
      element.SetVR(gdcm::VR::SQ);
      element.SetValue(*none);
      // With an undefined length the end of the sequence is marked by a delimiter, so no byte
      // count has to be kept. Replace also overwrites a filled sequence already at the tag.
      element.SetVLToUndefined();
      dataset.Replace(element);
    }
  } // namespace testing
} // namespace vorn

#endif
