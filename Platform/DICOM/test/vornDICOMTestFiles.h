#ifndef vornDICOMTestFiles_h
#define vornDICOMTestFiles_h

// Header-only DICOM files for the sorting tests: the tags the series services
// read, written with GDCM, no pixel data.

#include <gdcmDataElement.h>
#include <gdcmUIDGenerator.h>
#include <gdcmWriter.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    struct DicomElement
    {
      std::uint16_t group;
      std::uint16_t element;
      gdcm::VR vr;
      std::string value; // "" leaves the element out
    };

    /** The elements (after a SOP Class and a generated SOP Instance UID) in
     *  the transfer syntax; `edit` may change the data set before it is written. */
    inline void WriteDicomHeader(const std::string &path,
                                 const std::vector<DicomElement> &elements,
                                 gdcm::TransferSyntax::TSType syntax = gdcm::TransferSyntax::ExplicitVRLittleEndian,
                                 const std::function<void(gdcm::DataSet &)> &edit = nullptr)
    {
      gdcm::Writer writer;
      gdcm::DataSet &dataSet = writer.GetFile().GetDataSet();
      gdcm::UIDGenerator uids;
      std::vector<DicomElement> all{{0x0008, 0x0016, gdcm::VR::UI, "1.2.840.10008.5.1.4.1.1.4"},
                                    {0x0008, 0x0018, gdcm::VR::UI, uids.Generate()}};
      all.insert(all.end(), elements.begin(), elements.end());
      for (const DicomElement &entry : all)
      {
        if (entry.value.empty())
          continue;
        std::string text = entry.value;
        if (entry.vr == gdcm::VR::US)
        {
          // Binary, as image writers store Rows and Columns.
          const auto number = static_cast<std::uint16_t>(std::stoi(entry.value));
          text = std::string{static_cast<char>(number & 0xff), static_cast<char>(number >> 8)};
        }
        else if (text.size() % 2 != 0)
          text += entry.vr == gdcm::VR::UI ? '\0' : ' ';
        gdcm::DataElement element(gdcm::Tag(entry.group, entry.element));
        element.SetVR(entry.vr);
        element.SetByteValue(text.data(), static_cast<std::uint32_t>(text.size()));
        dataSet.Replace(element);
      }
      if (edit)
        edit(dataSet);
      writer.GetFile().GetHeader().SetDataSetTransferSyntax(syntax);
      writer.SetFileName(path.c_str());
      if (!writer.Write())
        throw std::runtime_error("cannot write the DICOM test file " + path);
    }

    /** One slice's sorting tags. */
    struct SliceTags
    {
      std::string series = "1.2.3.1";
      std::string position = "0\\0\\0";
      std::string acquisitionNumber = "1";
      std::string orientation = "1\\0\\0\\0\\1\\0";
      std::string rows = "4";
      std::string sopInstanceUid; // generated when empty
      std::string imageType;      // left out when empty
      std::string seriesNumber;   // left out when empty
    };

    inline void WriteSlice(const std::string &path, const SliceTags &tags)
    {
      WriteDicomHeader(path,
                       {{0x0008, 0x0018, gdcm::VR::UI, tags.sopInstanceUid},
                        {0x0020, 0x000E, gdcm::VR::UI, tags.series},
                        {0x0020, 0x0012, gdcm::VR::IS, tags.acquisitionNumber},
                        {0x0020, 0x0032, gdcm::VR::DS, tags.position},
                        {0x0020, 0x0037, gdcm::VR::DS, tags.orientation},
                        {0x0028, 0x0010, gdcm::VR::US, tags.rows},
                        {0x0028, 0x0011, gdcm::VR::US, "4"},
                        {0x0028, 0x0030, gdcm::VR::DS, "1\\1"},
                        {0x0018, 0x0050, gdcm::VR::DS, "2.5"},
                        {0x0008, 0x0008, gdcm::VR::CS, tags.imageType},
                        {0x0020, 0x0011, gdcm::VR::IS, tags.seriesNumber}});
    }
  } // namespace testing
} // namespace vorn

#endif
