// In this window: the positions of the three buttons in their bands, worked
// out from the bands' sizes whenever the window or a splitter moves.
//
// The arithmetic behind the control aligner: how a row (or column) is cut into
// cells and where each control goes in its cell, from the entries' settings,
// each control's current size and a rectangle. It touches no widget; the
// aligner (uctrlaln.h) owns the entries and applies what this computes.
#pragma once

#include <QtCore/qobjectdefs.h>

#include <cstddef>
#include <span>
#include <vector>

// The enumerations live in a namespace of their own only so that Qt's property
// system knows their names; the using-declarations below put them in reach
// unqualified, as the rest of the program writes them.
namespace ControlAlign {
Q_NAMESPACE

enum TCtrlMainAlignment { ctmHorizontal, ctmVertical };
Q_ENUM_NS(TCtrlMainAlignment)

enum TCtrlOtherAlignment { ctoBegin, ctoCenter, ctoEnd };
Q_ENUM_NS(TCtrlOtherAlignment)

enum TControlInnerAlign { ciaNone, ciaHoriz, ciaVert, ciaBoth };
Q_ENUM_NS(TControlInnerAlign)

enum TCellsDecode { cdWeight, cdPixels };
Q_ENUM_NS(TCellsDecode)

enum TDescendStoreControls { dscObeyStoreControlsProp, dscNeverSave };
Q_ENUM_NS(TDescendStoreControls)
} // namespace ControlAlign

using ControlAlign::TCellsDecode;
using ControlAlign::TControlInnerAlign;
using ControlAlign::TCtrlMainAlignment;
using ControlAlign::TCtrlOtherAlignment;
using ControlAlign::TDescendStoreControls;
using enum ControlAlign::TCellsDecode;
using enum ControlAlign::TControlInnerAlign;
using enum ControlAlign::TCtrlMainAlignment;
using enum ControlAlign::TCtrlOtherAlignment;
using enum ControlAlign::TDescendStoreControls;

// One entry's settings, with the defaults of a new entry.
struct TAlignerItemSettings {
    int Cells = 1;
    TCellsDecode CellsDecode = cdWeight;
    int CellsMinPixels = 0;
    int CellsMaxPixels = 0;
    TControlInnerAlign Align = ciaNone;
    int AlignSpacing = 0;
    TCtrlOtherAlignment Alignment = ctoCenter;
    bool Enabled = true;
    int AspRatHoriz = 0;
    int AspRatVert = 0;
    bool AspRatAllowEnlarge = true;
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
};

// What the computation needs of one entry. CellSize carries over from one
// layout to the next: a disabled entry keeps the value of its last layout.
struct TLayoutEntry {
    TAlignerItemSettings Settings;
    bool HasControl = false;
    int Width = 0; // the control's current size
    int Height = 0;
    double CellSize = 0;
};

// Right and Bottom lie one past the last pixel, so Right - Left is the width.
struct TAlignRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TAlignRect&, const TAlignRect&) = default;
};

// One enabled entry's result: the control's new bounds and its cell. An entry
// without a control gets zeros and an empty cell, but still takes its room.
struct TCellPlacement {
    std::size_t Index = 0;
    int X = 0;
    int Y = 0;
    int W = 0;
    int H = 0;
    TAlignRect Cell;
};

// Sets CellSize of every enabled entry for a main extent of `extent` pixels.
//
// Two cases that would otherwise go wrong end cleanly here:
// - enabled weight entries of which none has Cells above 0 get a cell of 0
//   instead of a division by zero;
// - sharing out what the limits took or left over counts only the cells that
//   can still move (room above the 0.001 below which a share is dropped), and
//   stops when a pass moves nothing, so it can never repeat without end.
// A cell with negative Cells lies over the enabled weight cells before it;
// disabled entries are passed over there as everywhere else.
void ComputeCellSizes(std::span<TLayoutEntry> entries, int extent);

// The size of a control inside an offered width and height, for an entry
// whose Align is not ciaNone; width and height come in as the control's own.
void FitControlSize(const TAlignerItemSettings& settings, int offeredWidth, int offeredHeight,
                    int& width, int& height);

// Computes the cells for `rect` (in the parent's coordinates) and places every
// enabled entry, in list order.
std::vector<TCellPlacement> PlaceCells(std::span<TLayoutEntry> entries, TCtrlMainAlignment main,
                                       TCtrlOtherAlignment other, const TAlignRect& rect);
