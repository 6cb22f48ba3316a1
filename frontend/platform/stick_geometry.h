// The on-screen stick's four overlapping direction sectors and the window of normalised distances
// inside which a touch counts. One instance serves the whole application.
#pragma once

#include <array>

class StickGeometry {
 public:
  StickGeometry();
  static StickGeometry& getInstance();

  void setMargin(float margin);
  float getMargin() const { return margin_; }
  void recomputeSectors();
  // Margin-free quadrants; the stored margin stays.
  void resetSectors();
  // Bounds in order right, left, down, up, each a from/to pair in degrees.
  std::array<float, 8> getSectors() const { return sectors_; }
  void copySectors(const StickGeometry& other) { sectors_ = other.sectors_; }
  // Negative values leave that radius unchanged.
  void setRadii(float minimum, float maximum);
  float getMinRadius() const { return minRadius_; }
  float getMaxRadius() const { return maxRadius_; }

  // Direction bits (8 right, 4 left, 2 down, 1 up) for a touch at `angle` degrees (0 right, growing
  // downwards) and `distance` from the centre in units of the stick's radius; 0 outside the
  // radius window.
  int directionBits(float angle, float distance) const;

 private:
  std::array<float, 8> sectors_;
  float margin_ = 10.0f;
  float minRadius_ = 0.1f;
  float maxRadius_ = 1.5f;
};
