#ifndef vornConnectPipelines_h
#define vornConnectPipelines_h

#include <vtkImageExport.h>
#include <vtkImageImport.h>

namespace vorn
{
  namespace detail
  {
    /** VTK's and ITK's image exporters and importers speak the same twelve callbacks. */
    template <typename TExporter, typename TImporter>
    void HandOverImageCallbacks(TExporter exporter, TImporter importer)
    {
      importer->SetUpdateInformationCallback(exporter->GetUpdateInformationCallback());
      importer->SetPipelineModifiedCallback(exporter->GetPipelineModifiedCallback());
      importer->SetWholeExtentCallback(exporter->GetWholeExtentCallback());
      importer->SetSpacingCallback(exporter->GetSpacingCallback());
      importer->SetOriginCallback(exporter->GetOriginCallback());
      importer->SetScalarTypeCallback(exporter->GetScalarTypeCallback());
      importer->SetNumberOfComponentsCallback(exporter->GetNumberOfComponentsCallback());
      importer->SetPropagateUpdateExtentCallback(exporter->GetPropagateUpdateExtentCallback());
      importer->SetUpdateDataCallback(exporter->GetUpdateDataCallback());
      importer->SetDataExtentCallback(exporter->GetDataExtentCallback());
      importer->SetBufferPointerCallback(exporter->GetBufferPointerCallback());
      importer->SetCallbackUserData(exporter->GetCallbackUserData());
    }
  } // namespace detail

  /** Joins a VTK image pipeline to an ITK one (an itk::VTKImageImport). */
  template <typename TItkImporter>
  void ConnectPipelines(vtkImageExport *exporter, TItkImporter importer)
  {
    detail::HandOverImageCallbacks(exporter, importer);
  }

  /** Joins an ITK image pipeline (an itk::VTKImageExport) to a VTK one. */
  template <typename TItkExporter>
  void ConnectPipelines(TItkExporter exporter, vtkImageImport *importer)
  {
    detail::HandOverImageCallbacks(exporter, importer);
  }
} // namespace vorn

#endif
