#ifndef vornClusteringMetricAnatomic_h
#define vornClusteringMetricAnatomic_h

#include "vornClusteringMetric.h"

#include <itkImage.h>
#include <itkImageRegionConstIterator.h>

#include <map>
#include <vector>

namespace vorn
{
  /** Dissimilarity of the anatomical surroundings of two fibers. Around every
   *  point a histogram counts the label under the point (row 0) and, for each
   *  of the 26 directions (rows 1..26), the first different label met within
   *  four voxels. The two fibers' histograms are compared row by row after
   *  normalisation and weighted by the fraction of labels both fibers touch;
   *  the distance is 0.2 x scale / similarity, at least 0.2 x scale for equal
   *  surroundings and 9999 (unweighted) when they share no label. The point
   *  order plays no part in the value. */
  class ClusteringMetricAnatomic : public ClusteringMetric
  {
  public:
    using ItkShortImgType = itk::Image<short, 3>;

    /** Numbers the label values of every image by first occurrence in raster
     *  order, with the columns counted on across images, so equal values in
     *  two images get columns of their own. */
    void SetParcellations(const std::vector<itk::SmartPointer<ItkShortImgType>> &parcellations)
    {
      m_Parcellations = parcellations;
      m_LabelMaps.clear();
      m_NumLabels = 0;
      for (const auto &parcellation : m_Parcellations)
      {
        std::map<short, int> labels;
        itk::ImageRegionConstIterator<ItkShortImgType> it(parcellation, parcellation->GetLargestPossibleRegion());
        for (; !it.IsAtEnd(); ++it)
          if (labels.emplace(it.Get(), m_NumLabels).second)
            ++m_NumLabels;
        m_LabelMaps.push_back(labels);
      }
    }

    float CalculateDistance(const vnl_matrix<float> &fiber,
                            const vnl_matrix<float> &reference,
                            bool &flipped) const override
    {
      const unsigned int n = fiber.cols();
      const unsigned int rows = (2 * m_Radius + 1) * (2 * m_Radius + 1) * (2 * m_Radius + 1);
      vnl_matrix<float> histA(rows, m_NumLabels, 0.0f);
      vnl_matrix<float> histB(rows, m_NumLabels, 0.0f);

      float direct = 0;
      float reversed = 0;
      for (unsigned int j = 0; j < n; ++j)
      {
        AddNeighbourhood(fiber, j, histA);
        AddNeighbourhood(reference, j, histB);
        direct += PointDistance(fiber, j, reference, j);
        reversed += PointDistance(fiber, j, reference, n - 1 - j);
      }
      flipped = direct > reversed;

      int shared = 0;
      for (int c = 0; c < m_NumLabels; ++c)
      {
        bool inA = false;
        bool inB = false;
        for (unsigned int r = 0; r < rows; ++r)
        {
          inA = inA || histA(r, c) > 0;
          inB = inB || histB(r, c) > 0;
        }
        if (inA && inB)
          ++shared;
      }
      if (shared == 0)
        return 9999;

      NormalizeRows(histA);
      NormalizeRows(histB);
      float dots = 0;
      for (unsigned int r = 0; r < rows; ++r)
        for (int c = 0; c < m_NumLabels; ++c)
          dots += histA(r, c) * histB(r, c);
      const float overlap = static_cast<float>(shared) / m_NumLabels;
      const float similarity = overlap * dots / rows;
      if (similarity > 0)
        return static_cast<float>(static_cast<double>(m_Scale) * 0.2 / similarity);
      return 9999;
    }

  private:
    static void NormalizeRows(vnl_matrix<float> &histogram)
    {
      for (unsigned int r = 0; r < histogram.rows(); ++r)
      {
        float squares = 0;
        for (unsigned int c = 0; c < histogram.cols(); ++c)
          squares += histogram(r, c) * histogram(r, c);
        if (squares > 0)
        {
          const float length = std::sqrt(squares);
          for (unsigned int c = 0; c < histogram.cols(); ++c)
            histogram(r, c) /= length;
        }
      }
    }

    /** Counts the labels around point j of m into the histogram, for every
     *  parcellation that holds the point. */
    void AddNeighbourhood(const vnl_matrix<float> &m, unsigned int j, vnl_matrix<float> &histogram) const
    {
      itk::Point<float, 3> point;
      point[0] = m(0, j);
      point[1] = m(1, j);
      point[2] = m(2, j);
      for (std::size_t k = 0; k < m_Parcellations.size(); ++k)
      {
        const ItkShortImgType *image = m_Parcellations[k];
        const std::map<short, int> &labels = m_LabelMaps.at(k);
        const auto region = image->GetLargestPossibleRegion();
        const ItkShortImgType::IndexType index = image->TransformPhysicalPointToIndex(point);
        if (!region.IsInside(index))
          continue;
        const short label = image->GetPixel(index);
        histogram(0, labels.at(label)) += 1;

        unsigned int row = 0;
        for (int dx = -m_Radius; dx <= m_Radius; ++dx)
          for (int dy = -m_Radius; dy <= m_Radius; ++dy)
            for (int dz = -m_Radius; dz <= m_Radius; ++dz)
            {
              if (dx == 0 && dy == 0 && dz == 0)
                continue;
              ++row;
              for (int step = 1; step <= 4; ++step)
              {
                ItkShortImgType::IndexType neighbour = index;
                neighbour[0] += step * dx;
                neighbour[1] += step * dy;
                neighbour[2] += step * dz;
                if (!region.IsInside(neighbour))
                  break;
                const short other = image->GetPixel(neighbour);
                if (other != label)
                {
                  histogram(row, labels.at(other)) += 1;
                  break;
                }
              }
            }
      }
    }

    std::vector<itk::SmartPointer<ItkShortImgType>> m_Parcellations;
    /** Columns over all parcellations; int, since a few parcellations of
     *  fine atlases hold more labels than a short can number. */
    int m_NumLabels = 0;
    int m_Radius = 1;
    std::vector<std::map<short, int>> m_LabelMaps;
  };
} // namespace vorn

#endif
