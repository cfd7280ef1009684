// Polygons of more points than one device call carries (the band engine
// counts a shape's points in 16 bits), cut into pieces that draw the same
// pixels.
#pragma once

#include <functional>

#include "ddi_device16.h"

inline constexpr int kMaxDevicePoints = 32767;

// One piece: its points, their count (at most kMaxDevicePoints) and the clip
// rectangle it is drawn through; false stops the cutting.
using PolygonPiece = std::function<bool(const QZPOINT* points, int count, const QZRECT* clip)>;

// The fill of a closed polygon (either fill rule) as pieces that each fill
// one band of rows (or one cell of a band) exactly as the whole polygon
// does, drawn through that band's rectangle within `clip` (null: none).
// False when a piece failed or a cell of one pixel still needs more points
// than a call carries.
bool FillPieces(const QZPOINT* points, int count, const QZRECT* clip, const PolygonPiece& piece);

// The outline of a closed polygon as polylines of at most kMaxDevicePoints
// points, each starting where the one before ended, the last one closing
// the outline; each is drawn through `clip`.
bool OutlinePieces(const QZPOINT* points, int count, const QZRECT* clip, const PolygonPiece& piece);
