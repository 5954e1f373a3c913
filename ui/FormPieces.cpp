#include "ui/FormPieces.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The metrics of the font the layouts' pixels are set for: MS Sans Serif
// 8 pt at 96 dpi has digits 5 pixels wide, letters about 5.5 on average, and
// lines 13 pixels high.
constexpr double kLayoutDigitWidth = 5.0;
constexpr double kLayoutLetterWidth = 5.5;
constexpr double kLayoutLineHeight = 13.0;
constexpr int kLayoutFontPixels = 11;

QFontMetricsF DesktopMetrics() {
    return QFontMetricsF(QApplication::font());
}

} // namespace

double FontScaleX() {
    const QFontMetricsF m = DesktopMetrics();
    const double digits = m.horizontalAdvance(QStringLiteral("0123456789")) / 10.0;
    const double letters = m.horizontalAdvance(QStringLiteral(
                               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) /
                           52.0;
    // Sizes and counts are digits, names letters: each column must hold both.
    return std::max({1.0, digits / kLayoutDigitWidth, letters / kLayoutLetterWidth});
}

double FontScaleY() {
    return std::max(1.0, DesktopMetrics().height() / kLayoutLineHeight);
}

int ScaledX(int unscaledPixels) {
    return static_cast<int>(std::lround(unscaledPixels * FontScaleX()));
}

int ScaledY(int unscaledPixels) {
    return static_cast<int>(std::lround(unscaledPixels * FontScaleY()));
}

QSize Scaled(QSize unscaledSize) {
    return {ScaledX(unscaledSize.width()), ScaledY(unscaledSize.height())};
}

QFont LayoutFont(const QString& family, int pixelHeight) {
    if (QFontDatabase::hasFamily(family)) {
        QFont font(family);
        font.setPixelSize(ScaledY(pixelHeight));
        return font;
    }
    QFont font = QApplication::font();
    const double desktopPixels = QFontInfo(font).pixelSize();
    font.setPixelSize(std::max(
        1, static_cast<int>(std::lround(desktopPixels * pixelHeight / kLayoutFontPixels))));
    return font;
}

QWidget* MakeHeaderRow(const QString& caption, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel(caption, row);
    QFont bold = LayoutFont(QStringLiteral("MS Sans Serif"), 11);
    bold.setBold(true);
    label->setFont(bold);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* rule = new QFrame(row);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(rule, 1, Qt::AlignBottom);
    row->setFixedHeight(ScaledY(20));
    return row;
}

QVBoxLayout* Column(QWidget* w, int left, int top, int right, int bottom) {
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

TLinkLabel::TLinkLabel(const QString& text, QFont font, QWidget* parent) : QLabel(text, parent) {
    font.setUnderline(true);
    setFont(font);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ApplyLinkColour();
}

void TLinkLabel::ApplyLinkColour() {
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::WindowText, pal.color(group, QPalette::Link));
    setPalette(pal);
}

void TLinkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new desktop palette brings a new link colour.
    if (event->type() == QEvent::ApplicationPaletteChange) {
        setPalette(QPalette());
        ApplyLinkColour();
    }
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT Activated();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Q_EMIT Activated();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void TLinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void KeepSelectionColours(QWidget* view) {
    QPalette pal = view->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    view->setPalette(pal);
}
