#pragma once
// A colour as red, green, blue and alpha; the record says nothing of the
// scale, its user does (fractions 0 to 1 unless a name says otherwise).
namespace qlm {

struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const Colour&) const = default;
};

}  // namespace qlm
