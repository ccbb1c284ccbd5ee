#ifndef itkModelColour_h
#define itkModelColour_h

#include <itkRGBAPixel.h>
#include <vnl/vnl_matrix_fixed.h>

#include <cmath>
#include <limits>

namespace itk
{
  /** The colour rules shared by the model colour filters: red, green and blue
   *  from |x|, |y|, |z| of the main direction, scaled by the anisotropy, which
   *  is also the alpha value. */
  namespace ModelColour
  {
    /** Gives the output the input's geometry and whole extent and allocates
     *  it without initialising. */
    template <class TInputImage, class TOutputImage>
    void AllocateLike(TOutputImage *output, const TInputImage *input)
    {
      output->SetSpacing(input->GetSpacing());
      output->SetOrigin(input->GetOrigin());
      output->SetDirection(input->GetDirection());
      output->SetLargestPossibleRegion(input->GetLargestPossibleRegion());
      output->SetBufferedRegion(input->GetLargestPossibleRegion());
      output->SetRequestedRegion(input->GetLargestPossibleRegion());
      output->Allocate();
    }

    /** 0 below 0 (and for NaN), 255 above 1, else trunc(c * 255) in float. */
    inline unsigned char ToByte(float c)
    {
      if (!(c >= 0.0f))
        return 0;
      if (c > 1.0f)
        return 255;
      return static_cast<unsigned char>(c * 255.0f);
    }

    /** The generalized FA of n ODF samples, sqrt(n sum (v - mean)^2 / ((n - 1)
     *  sum v^2)) with each square v^2 rounded to float; 0 when all are 0. */
    template <class TValue>
    float Gfa(const TValue *v, unsigned int n)
    {
      double s1 = 0.0;
      for (unsigned int j = 0; j < n; ++j)
        s1 += v[j];
      const double mean = s1 / n;
      double s2 = 0.0, s3 = 0.0;
      for (unsigned int j = 0; j < n; ++j)
      {
        s2 += (v[j] - mean) * (v[j] - mean);
        s3 += static_cast<float>(v[j] * v[j]);
      }
      return (n - 1) * s3 == 0.0 ? 0.0f : static_cast<float>(std::sqrt(n * s2 / ((n - 1) * s3)));
    }

    /** The colour of an ODF sampled on the 252 directions: direction of the
     *  largest value (ties to the highest index, NaN never wins), weighted by
     *  the generalized FA. */
    template <class TValue>
    RGBAPixel<unsigned char> Rgba(const TValue *v, const vnl_matrix_fixed<double, 3, 252> &directions)
    {
      constexpr unsigned int n = 252;
      float maximum = std::numeric_limits<float>::lowest();
      int index = -1;
      for (unsigned int j = 0; j < n; ++j)
        if (v[j] >= maximum)
        {
          maximum = v[j];
          index = static_cast<int>(j);
        }

      const float gfa = Gfa(v, n);

      RGBAPixel<unsigned char> pixel;
      for (unsigned int k = 0; k < 3; ++k)
      {
        const double d = index < 0 ? 0.0 : directions(k, index);
        pixel[k] = ToByte(static_cast<float>(std::fabs(d) * gfa));
      }
      pixel[3] = ToByte(gfa);
      return pixel;
    }
  } // namespace ModelColour
} // namespace itk

#endif
