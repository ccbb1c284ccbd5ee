#ifndef vornDiffusionImageHeaderInformation_h
#define vornDiffusionImageHeaderInformation_h

#include <itkObject.h>
#include <itkObjectFactory.h>
#include <vnl/vnl_vector_fixed.h>

#include <string>
#include <vector>

namespace vorn
{
  /** The header values of one DICOM diffusion series as the legacy header
   *  readers fill them: the public geometry of the series and one b-value and
   *  gradient direction (those of the last volume read). */
  class DiffusionImageHeaderInformation : public itk::Object
  {
  public:
    using Self = DiffusionImageHeaderInformation;
    using Superclass = itk::Object;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(DiffusionImageHeaderInformation, itk::Object);

    /** The class's name followed by those of its bases. */
    virtual std::vector<std::string> GetClassHierarchy() const;

    std::string seriesDescription;
    int seriesNumber = 0;
    std::string patientName;
    int rowCount = 0;
    int columnCount = 0;
    float pixelSpacing[2] = {0, 0};
    float imagePosition[3] = {0, 0, 0};
    float sliceThickness = 0;
    float sliceSpacing = 0;
    int slicesPerVolume = 0;
    /** Row direction of the voxel grid, scaled by the first pixel spacing. */
    float rowAxis[3] = {0, 0, 0};
    /** Column direction, scaled by the second pixel spacing. */
    float columnAxis[3] = {0, 0, 0};
    /** Slice direction, scaled by the slice spacing. */
    float sliceAxis[3] = {0, 0, 0};
    float bValue = 0;
    vnl_vector_fixed<double, 3> gradientDirection{0.0, 0.0, 0.0};
    /** The files read, in the order given to the reader. */
    std::vector<std::string> dicomFileNames;

  protected:
    DiffusionImageHeaderInformation();
    ~DiffusionImageHeaderInformation() override;

  private:
    DiffusionImageHeaderInformation(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
