/*
 * Splits typed text at blanks, commas, semicolons and tabs into unsigned 16-bit labels, skipping
 * each piece that ReadLabel refuses.
 */
#include "vornFiberExtractionLabels.h"

namespace
{
  bool ReadLabel(const std::string &piece, unsigned short &label)
  {
    std::size_t start = 0;
    if (!piece.empty() && piece[0] == '+')
      start = 1;
    if (start == piece.size())
      return false;
    unsigned long value = 0;
    for (std::size_t i = start; i < piece.size(); ++i)
    {
      if (piece[i] < '0' || piece[i] > '9')
        return false;
      // The limit is tested after each digit, so value stays below 655360 and cannot overflow
      // however long the piece is.
      value = value * 10 + static_cast<unsigned long>(piece[i] - '0');
      if (value > 65535)
        return false;
    }
    label = static_cast<unsigned short>(value);
    return true;
  }
} // namespace

std::vector<unsigned short> vorn::ParseFiberExtractionLabels(const std::string &text)
{
  std::vector<unsigned short> labels;
  if (text == "ALL")
    return labels;
  std::string piece;
  auto flush = [&]()
  {
    unsigned short label = 0;
    if (ReadLabel(piece, label))
      labels.push_back(label);
    piece.clear();
  };
  for (char c : text)
  {
    if (c == ' ' || c == ',' || c == ';' || c == '\t')
      flush();
    else
      piece += c;
  }
  // The last piece has no separator after it: in "3, +7" this call adds the 7.
  flush();
  return labels;
}
