#include "ui/StatusPanel.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString TStatusPanel::Shortened(const QString& text, int maxChars) {
    if (maxChars < 2 || text.size() <= maxChars) return text;
    qsizetype head = (maxChars - 1) / 2;
    qsizetype tail = maxChars - 1 - head;
    if (head > 0 && text.at(head - 1).isHighSurrogate()) --head;
    qsizetype tailStart = text.size() - tail;
    if (tailStart < text.size() && text.at(tailStart).isLowSurrogate()) ++tailStart;
    return text.left(head) + QChar(0x2026) + text.mid(tailStart);
}

void TStatusPanel::SetFullText(const QString& text) {
    FFullText = text;
    ShowFitting();
}

QSize TStatusPanel::minimumSizeHint() const {
    return {1, QLabel::minimumSizeHint().height()};
}

QSize TStatusPanel::sizeHint() const {
    // The text's length must not widen the window.
    return {1, QLabel::sizeHint().height()};
}

void TStatusPanel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) ShowFitting();
}

void TStatusPanel::ShowFitting() {
    const int room = std::max(1, contentsRect().width() - 2 * margin());
    // No glyph is narrower than a pixel, so room characters fill the panel
    // at least: the elision below then works on a short text only.
    const QString cut = Shortened(FFullText, room);
    const QString shown = fontMetrics().elidedText(cut, Qt::ElideMiddle, room);
    setText(shown);
    setToolTip(shown == FFullText ? QString() : FFullText);
}
