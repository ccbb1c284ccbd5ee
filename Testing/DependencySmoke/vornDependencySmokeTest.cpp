/*
 * Makes a few small calls into each third-party library and compares the results with values known
 * beforehand, so that a library that links but does not work shows up here. Most checks stay
 * within this executable; the ITK test also goes through a linked helper library and a separately
 * started program. The tests share no state and can run alone or in any order.
 */
#include "vornSmokeIoLib.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkVectorImage.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyLine.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gdcmDataElement.h>
#include <gdcmDataSet.h>
#include <gdcmTag.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include <tinyxml2.h>

#include <Eigen/Dense>

#include <boost/algorithm/string.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <nlohmann/json.hpp>

#include <omp.h>

#include <sstream>

using vorn::testing::TemporaryDirectory;

// ITK chooses its reader and writer by file through IO classes registered at run time, so the
// round trip is repeated from each kind of binary.
TEST(DependencySmoke, ItkNrrdAndNiftiRoundTripFromTestLibraryAndProgram)
{
  TemporaryDirectory folder;
  // From a library.
  EXPECT_EQ(vorn::smoke::WriteAndReadBack(folder.File("a.nrrd")), "");
  EXPECT_EQ(vorn::smoke::WriteAndReadBack(folder.File("a.nii.gz")), "");

  // From the test itself: a 4-D vector image through NRRD.
  using VectorImage = itk::VectorImage<short, 3>;
  auto image = VectorImage::New();
  VectorImage::SizeType size = {{2, 2, 2}};
  image->SetRegions(size);
  // The vector length has to be set before Allocate, which sizes the buffer from it: 8 voxels of 5
  // components make 40 shorts.
  image->SetVectorLength(5);
  image->Allocate();
  itk::VariableLengthVector<short> v(5);
  // Gives 0, 7, 14, 21, 28, so the last component, checked after reading, is 4 * 7 = 28.
  for (unsigned i = 0; i < 5; ++i)
    v[i] = static_cast<short>(i * 7);
  image->FillBuffer(v);
  auto writer = itk::ImageFileWriter<VectorImage>::New();
  writer->SetInput(image);
  writer->SetFileName(folder.File("dwi.nrrd"));
  ASSERT_NO_THROW(writer->Update());
  auto reader = itk::ImageFileReader<VectorImage>::New();
  reader->SetFileName(folder.File("dwi.nrrd"));
  ASSERT_NO_THROW(reader->Update());
  // Five components show that the vector axis came back as such and not as a further image axis.
  EXPECT_EQ(reader->GetOutput()->GetNumberOfComponentsPerPixel(), 5u);
  EXPECT_EQ(reader->GetOutput()->GetPixel({{1, 1, 1}})[4], 28);

  // From a program.
  const auto result = vorn::testing::RunProgram(vorn::testing::BuiltProgram("VornItkIoProbe"), {folder.Path().string()});
  // The program prints its problem to standard output, so a failure here shows which of its steps
  // went wrong.
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

TEST(DependencySmoke, VtkPolyData)
{
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> lines;
  vtkNew<vtkPolyLine> line;
  // InsertNextPoint returns the id of the new point, which the line stores: ids 0, 1 and 2 form
  // one cell.
  for (int i = 0; i < 3; ++i)
    line->GetPointIds()->InsertNextId(points->InsertNextPoint(i, 0, 0));
  lines->InsertNextCell(line);
  vtkNew<vtkPolyData> poly;
  poly->SetPoints(points);
  poly->SetLines(lines);
  EXPECT_EQ(poly->GetNumberOfCells(), 1);
  EXPECT_EQ(poly->GetNumberOfPoints(), 3);
}

TEST(DependencySmoke, QtCore)
{
  // Text that fails to parse would give an empty document and toInt would return 0, so the 2
  // proves the parsing.
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("{\"a\": 2}"));
  EXPECT_EQ(doc.object().value("a").toInt(), 2);
  EXPECT_EQ(QString("x_y").split('_').size(), 2);
}

TEST(DependencySmoke, GdcmAndDcmtk)
{
  gdcm::DataSet ds;
  gdcm::DataElement de(gdcm::Tag(0x0018, 0x9087));
  de.SetByteValue("1000", 4);
  ds.Insert(de);
  EXPECT_TRUE(ds.FindDataElement(gdcm::Tag(0x0018, 0x9087)));

  DcmDataset dataset;
  ASSERT_TRUE(dataset.putAndInsertString(DCM_PatientName, "Doe^J").good());
  OFString name;
  ASSERT_TRUE(dataset.findAndGetOFString(DCM_PatientName, name).good());
  EXPECT_EQ(std::string(name.c_str()), "Doe^J");
}

TEST(DependencySmoke, OpenCvCoreAndMl)
{
  // Three diagonal entries of 2 add up to 6; cv::sum returns one value per channel, and this
  // matrix has one.
  cv::Mat a = cv::Mat::eye(3, 3, CV_32F) * 2.0;
  EXPECT_FLOAT_EQ(cv::sum(a)[0], 6.0f);
  cv::Ptr<cv::ml::RTrees> forest = cv::ml::RTrees::create();
  EXPECT_FALSE(forest->isTrained());
}

TEST(DependencySmoke, XmlJsonEigenBoost)
{
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse("<a b=\"3\"/>"), tinyxml2::XML_SUCCESS);
  EXPECT_EQ(doc.FirstChildElement("a")->IntAttribute("b"), 3);

  EXPECT_EQ(nlohmann::json::parse("[1,2,3]").size(), 3u);

  Eigen::Matrix2d m;
  m << 2, 0, 0, 4;
  // Solves 2x = 2 and 4y = 8, so x(1) is 2 up to rounding.
  const Eigen::Vector2d x = m.colPivHouseholderQr().solve(Eigen::Vector2d(2, 8));
  EXPECT_NEAR(x(1), 2.0, 1e-12);

  std::vector<std::string> parts;
  boost::split(parts, std::string("1 2\t3"), boost::is_any_of(" \t"));
  EXPECT_EQ(parts.size(), 3u);
  std::istringstream xml("<p><n>5</n></p>");
  boost::property_tree::ptree tree;
  boost::property_tree::read_xml(xml, tree);
  EXPECT_EQ(tree.get<int>("p.n"), 5);
}

TEST(DependencySmoke, OpenMP)
{
  // Each thread adds to its own copy of sum and the copies are added at the end; without the
  // reduction, threads would overwrite each other's updates. The total is 1000 * 1001 / 2 = 500500
  // for any number of threads.
  long sum = 0;
#pragma omp parallel for reduction(+ : sum)
  for (int i = 1; i <= 1000; ++i)
    sum += i;
  EXPECT_EQ(sum, 500500);
  EXPECT_GE(omp_get_max_threads(), 1);
}
