// Pieces that both of the program's windows are built from: the scale from
// the layouts' unscaled pixels to the desktop's font, the fonts that the layouts name,
// the bold header row with its rule, the link label, and the column layout.
// Widgets made here belong to the parent given.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

class QVBoxLayout;
class QWidget;

// The layouts' pixel sizes are set for an 8-point MS Sans Serif at 96 dpi;
// the desktop's font holds fewer characters in the same pixels. These turn
// an unscaled size into the desktop's pixels (device independent, so a
// screen's scale factor applies on top), never smaller than the unscaled one.
double FontScaleX();
double FontScaleY();
int ScaledX(int unscaledPixels);
int ScaledY(int unscaledPixels);
QSize Scaled(QSize unscaledSize);

// family at a character height of pixelHeight unscaled pixels; where the
// family is missing, the desktop's font at the same size relative to the
// layouts' 11-pixel font.
QFont LayoutFont(const QString& family, int pixelHeight);

// A caption in bold followed by a single line along the row's bottom that
// fills the rest of the row.
QWidget* MakeHeaderRow(const QString& caption, QWidget* parent);

// A vertical layout of w with the given borders and no spacing.
QVBoxLayout* Column(QWidget* w, int left, int top, int right, int bottom);

// A label that acts as a link: underlined in the palette's link colour with
// the hand cursor, reached with Tab and activated by a left click on it, by
// Enter or by Space.
class TLinkLabel final : public QLabel {
    Q_OBJECT

public:
    TLinkLabel(const QString& text, QFont font, QWidget* parent);

Q_SIGNALS:
    void Activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyLinkColour();
};

// The selection of a list keeps its colours when the list loses the focus,
// so that the selected row stays plain to see.
void KeepSelectionColours(QWidget* view);
