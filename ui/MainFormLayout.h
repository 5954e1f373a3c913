// Pieces that the program's windows are built from: the fonts that the
// layouts name (the desktop's font where a named one is missing) and the
// bold header row with its rule. Widgets made here belong to the parent given.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

// family at a character height of pixelHeight device-independent pixels.
QFont LayoutFont(const QString& family, int pixelHeight);

// A caption in bold followed by a single line along the row's bottom that
// fills the rest of the row.
QWidget* MakeHeaderRow(const QString& caption, QWidget* parent);
