#ifndef vornDiffusionDicomFixtureWriter_h
#define vornDiffusionDicomFixtureWriter_h

// Synthetic DICOM diffusion files for the tests: data sets written with GDCM,
// vendor CSA blocks assembled byte by byte; and the checks on what the header
// readers make of them.

#include "vornDiffusionImageDICOMHeaderInformation.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestDecimalCommaLocale.h"

#include <gdcmDataElement.h>
#include <gdcmDataSet.h>
#include <gdcmFile.h>
#include <gdcmImage.h>
#include <gdcmImageWriter.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmWriter.h>
#include <gtest/gtest.h>
#include <locale.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** Builds a Siemens CSA image header: an optional "SV10" signature, then
     *  per element a 64-byte name, the value count, three more header words and
     *  one 16-byte item header (its length word at +4) per value, each value a
     *  zero-terminated text padded to a multiple of 4 bytes. */
    class CsaEncoder
    {
    public:
      struct Element
      {
        std::string name;
        std::vector<std::string> values;
        int count = -1;  // written in place of values.size() when >= 0
        int length = -1; // written in place of every value's own length when >= 0
      };

      explicit CsaEncoder(bool sv10 = true) : m_SV10(sv10) {}

      CsaEncoder &Add(const std::string &name, const std::vector<std::string> &values)
      {
        m_Elements.push_back({name, values});
        return *this;
      }

      CsaEncoder &Add(const Element &element)
      {
        m_Elements.push_back(element);
        return *this;
      }

      /** The block; ElementOffsets() then holds where each element's name starts. */
      std::string Encode()
      {
        std::string block;
        if (m_SV10)
          block += std::string("SV10\4\3\2\1", 8);
        Word(block, static_cast<std::uint32_t>(m_Elements.size()));
        Word(block, 77);
        m_Offsets.clear();
        for (const Element &element : m_Elements)
        {
          m_Offsets.push_back(block.size());
          std::string name = element.name;
          name.resize(64, '\0');
          block += name;
          Word(block, static_cast<std::uint32_t>(element.count >= 0 ? element.count : element.values.size()));
          block += std::string("DS\0\0", 4);
          Word(block, 3);                                                 // data type
          Word(block, static_cast<std::uint32_t>(element.values.size())); // item count
          Word(block, 77);
          for (const std::string &value : element.values)
          {
            const std::size_t length = element.length >= 0 ? element.length : value.size() + 1;
            Word(block, static_cast<std::uint32_t>(length));
            Word(block, static_cast<std::uint32_t>(length));
            Word(block, 77);
            Word(block, static_cast<std::uint32_t>(length));
            std::string text = value;
            text.resize((value.size() + 1 + 3) / 4 * 4, '\0');
            block += text;
          }
        }
        return block;
      }

      const std::vector<std::size_t> &ElementOffsets() const { return m_Offsets; }

    private:
      static void Word(std::string &block, std::uint32_t value)
      {
        for (int i = 0; i < 4; ++i)
          block += static_cast<char>((value >> (8 * i)) & 0xff);
      }

      bool m_SV10;
      std::vector<Element> m_Elements;
      std::vector<std::size_t> m_Offsets;
    };

    /** A DICOM data set under construction; Write() stores it as an MR image
     *  file (explicit VR little endian), with pixels when Pixels() was given. */
    class DicomFileBuilder
    {
    public:
      DicomFileBuilder()
      {
        Text(0x0008, 0x0016, gdcm::VR::UI, "1.2.840.10008.5.1.4.1.1.4");
        // Numbered in the order the files are made: unique within the test
        // program and the same bytes on every run, so that a fuzz seed's
        // mutants are the same on every run.
        static std::atomic<unsigned long> made{0};
        Text(0x0008, 0x0018, gdcm::VR::UI, "1.2.826.0.1.3680043.2.1125.300." + std::to_string(++made));
        Text(0x0008, 0x0060, gdcm::VR::CS, "MR");
      }

      /** A text value, padded to even length as DICOM stores it. */
      DicomFileBuilder &Text(std::uint16_t group, std::uint16_t element, gdcm::VR vr, std::string text)
      {
        if (text.size() % 2 != 0)
          text += vr == gdcm::VR::UI ? '\0' : ' ';
        return Bytes(group, element, vr, text);
      }

      /** A value stored byte for byte. */
      DicomFileBuilder &Bytes(std::uint16_t group, std::uint16_t element, gdcm::VR vr, const std::string &bytes)
      {
        gdcm::DataElement dataElement(gdcm::Tag(group, element));
        dataElement.SetVR(vr);
        dataElement.SetByteValue(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        m_DataSet.Replace(dataElement);
        return *this;
      }

      /** Binary numbers (FD for double, FL for float) in the machine's byte order. */
      template <typename T>
      DicomFileBuilder &Numbers(std::uint16_t group, std::uint16_t element, const std::vector<T> &numbers)
      {
        std::string bytes(numbers.size() * sizeof(T), '\0');
        if (!numbers.empty())
          std::memcpy(&bytes[0], numbers.data(), bytes.size());
        return Bytes(group, element, sizeof(T) == 8 ? gdcm::VR::FD : gdcm::VR::FL, bytes);
      }

      /** A sequence whose items are the data sets of the given builders. */
      DicomFileBuilder &Sequence(std::uint16_t group, std::uint16_t element, const std::vector<DicomFileBuilder> &items)
      {
        gdcm::SmartPointer<gdcm::SequenceOfItems> sequence = new gdcm::SequenceOfItems;
        sequence->SetLengthToUndefined();
        for (const DicomFileBuilder &builder : items)
        {
          gdcm::Item item;
          item.SetVLToUndefined();
          gdcm::DataSet nested = builder.m_DataSet;
          // Item data sets carry no file identity.
          nested.Remove(gdcm::Tag(0x0008, 0x0016));
          nested.Remove(gdcm::Tag(0x0008, 0x0018));
          nested.Remove(gdcm::Tag(0x0008, 0x0060));
          item.SetNestedDataSet(nested);
          sequence->AddItem(item);
        }
        gdcm::DataElement dataElement(gdcm::Tag(group, element));
        dataElement.SetVR(gdcm::VR::SQ);
        dataElement.SetValue(*sequence);
        dataElement.SetVLToUndefined();
        m_DataSet.Replace(dataElement);
        return *this;
      }

      DicomFileBuilder &Remove(std::uint16_t group, std::uint16_t element)
      {
        m_DataSet.Remove(gdcm::Tag(group, element));
        return *this;
      }

      /** One slice of columns x rows 16-bit pixels (row by row) with its
       *  position, row and column directions and spacing (x, y, then the
       *  spacing between slices). */
      DicomFileBuilder &Pixels(unsigned int columns,
                               unsigned int rows,
                               const std::vector<short> &pixels,
                               const double position[3],
                               const double orientation[6],
                               const double spacing[3])
      {
        if (pixels.size() != static_cast<std::size_t>(columns) * rows)
          throw std::invalid_argument("pixel count does not match the slice size");
        m_Columns = columns;
        m_Rows = rows;
        m_Pixels = pixels;
        std::memcpy(m_Position, position, sizeof(m_Position));
        std::memcpy(m_Orientation, orientation, sizeof(m_Orientation));
        std::memcpy(m_Spacing, spacing, sizeof(m_Spacing));
        return *this;
      }

      /** The pixels are stored as unsigned 16-bit values (the same bits). */
      DicomFileBuilder &Unsigned()
      {
        m_Unsigned = true;
        return *this;
      }

      /** Rescale Slope and Intercept (0028,1053) and (0028,1052). */
      DicomFileBuilder &Rescale(double slope, double intercept)
      {
        m_Slope = slope;
        m_Intercept = intercept;
        return *this;
      }

      void Write(const std::string &path) const
      {
        bool written = false;
        if (m_Pixels.empty())
        {
          gdcm::Writer writer;
          writer.GetFile().SetDataSet(m_DataSet);
          writer.GetFile().GetHeader().SetDataSetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
          writer.SetFileName(path.c_str());
          written = writer.Write();
        }
        else
        {
          gdcm::ImageWriter writer;
          gdcm::Image &image = writer.GetImage();
          image.SetNumberOfDimensions(2);
          image.SetDimension(0, m_Columns);
          image.SetDimension(1, m_Rows);
          image.SetPixelFormat(m_Unsigned ? gdcm::PixelFormat::UINT16 : gdcm::PixelFormat::INT16);
          if (m_Slope != 1 || m_Intercept != 0)
          {
            image.SetSlope(m_Slope);
            image.SetIntercept(m_Intercept);
          }
          image.SetPhotometricInterpretation(gdcm::PhotometricInterpretation::MONOCHROME2);
          image.SetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
          // A two-dimensional image keeps only as many components as it has
          // dimensions unless each is set by index.
          for (unsigned int k = 0; k < 3; ++k)
          {
            image.SetOrigin(k, m_Position[k]);
            image.SetSpacing(k, m_Spacing[k]);
          }
          image.SetDirectionCosines(m_Orientation);
          gdcm::DataElement pixelData(gdcm::Tag(0x7fe0, 0x0010));
          pixelData.SetVR(gdcm::VR::OW);
          pixelData.SetByteValue(reinterpret_cast<const char *>(m_Pixels.data()),
                                 static_cast<std::uint32_t>(m_Pixels.size() * sizeof(short)));
          image.SetDataElement(pixelData);
          writer.GetFile().SetDataSet(m_DataSet);
          writer.SetFileName(path.c_str());
          written = writer.Write();
        }
        if (!written)
          throw std::runtime_error("cannot write the DICOM fixture " + path);
      }

      const gdcm::DataSet &DataSet() const { return m_DataSet; }

    private:
      gdcm::DataSet m_DataSet;
      unsigned int m_Columns = 0;
      unsigned int m_Rows = 0;
      std::vector<short> m_Pixels;
      bool m_Unsigned = false;
      double m_Slope = 1, m_Intercept = 0;
      double m_Position[3] = {0, 0, 0};
      double m_Orientation[6] = {1, 0, 0, 0, 1, 0};
      double m_Spacing[3] = {1, 1, 1};
    };

    /** A Siemens single-frame or mosaic file carrying the CSA block. */
    inline DicomFileBuilder SiemensFile(const std::string &csa)
    {
      DicomFileBuilder file;
      file.Text(0x0008, 0x0070, gdcm::VR::LO, "SIEMENS")
          .Text(0x0029, 0x0010, gdcm::VR::LO, "SIEMENS CSA HEADER")
          .Bytes(0x0029, 0x1010, gdcm::VR::OB, csa.size() % 2 == 0 ? csa : csa + '\0');
      return file;
    }

    /** What a header record should hold. */
    struct ExpectedRecord
    {
      unsigned int bValue;
      vnl_vector_fixed<double, 3> direction;
      bool isBaseline;
      bool isIsotropic;
    };

    inline void ExpectRecord(const DiffusionImageDICOMHeaderInformation &actual, const ExpectedRecord &expected)
    {
      EXPECT_EQ(actual.bValue, expected.bValue);
      for (unsigned int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(actual.gradientDirection[k], expected.direction[k]) << "component " << k;
      EXPECT_EQ(actual.isBaseline, expected.isBaseline);
      EXPECT_EQ(actual.isIsotropic, expected.isIsotropic);
    }

    /** Whether a record of that level whose text contains part was logged. */
    inline bool Logged(const CapturingLogBackend &log, LogLevel level, const std::string &part)
    {
      for (const LogMessage &record : log.Records())
        if (record.level == level && record.message.find(part) != std::string::npos)
          return true;
      return false;
    }
  } // namespace testing
} // namespace vorn

#endif
