#pragma once
// Sizes, points and rectangles in points, one record each for every part of
// the app. Which way y grows is the user's to say (it differs between a page
// and a window).
namespace qlm {

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

}  // namespace qlm
