/*
 * Turns a touch on the on-screen stick into direction bits. One process-wide instance keeps four
 * from/to degree sectors, widened by a margin so that neighbouring directions overlap, and a
 * window of radii. setMargin rebuilds the sectors from the margin, while resetSectors and
 * copySectors replace them and leave the stored margin as it is.
 */
#include "stick_geometry.h"

#include <cmath>

StickGeometry::StickGeometry() : sectors_{305, 55, 125, 235, 35, 145, 215, 325} {}

StickGeometry& StickGeometry::getInstance() {
  static StickGeometry instance;
  return instance;
}

void StickGeometry::setMargin(float margin) {
  margin_ = margin;
  recomputeSectors();
}

void StickGeometry::recomputeSectors() {
  const float m = margin_;
  // Each quadrant grows by m on both sides. With m = 10, right spans 305..55 (wrapping through 0)
  // and down spans 35..145, so a touch at 40 degrees falls in both and sets two bits, 8 | 2 = 0xA.
  sectors_ = {315 - m, 45 + m, 135 - m, 225 + m, 45 - m, 135 + m, 225 - m, 315 + m};
}

void StickGeometry::resetSectors() { sectors_ = {315, 45, 135, 225, 45, 135, 225, 315}; }

void StickGeometry::setRadii(float minimum, float maximum) {
  if (minimum >= 0) minRadius_ = minimum;
  if (maximum >= 0) maxRadius_ = maximum;
}

int StickGeometry::directionBits(float angle, float distance) const {
  if (!(distance > minRadius_ && distance < maxRadius_)) return 0;
  if (!std::isfinite(angle)) return 0;
  // fmod keeps the sign of its argument: -30 stays -30 and then becomes 330, so every finite angle
  // ends up in 0..360 before the sector tests.
  angle = std::fmod(angle, 360.0f);
  if (angle < 0) angle += 360.0f;
  static constexpr int kBits[4] = {0x8, 0x4, 0x2, 0x1};
  int bits = 0;
  for (int s = 0; s < 4; ++s) {
    const float from = sectors_[2 * s];
    const float to = sectors_[2 * s + 1];
    // A sector whose start lies past its end wraps through 0.
    const bool inside = from <= to ? (angle >= from && angle <= to) : (angle >= from || angle <= to);
    if (inside) bits |= kBits[s];
  }
  return bits;
}
