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
    SetFullText(QString(), text, QString());
}

void TStatusPanel::SetFullText(const QString& head, const QString& middle, const QString& tail) {
    FFullText = head + middle + tail;
    FHead = head.size();
    FTail = tail.size();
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
    const QString head = FFullText.left(FHead);
    const QString tail = FFullText.right(FTail);
    const QString middle = FFullText.mid(FHead, FFullText.size() - FHead - FTail);
    const QFontMetrics m = fontMetrics();
    const int kept = m.horizontalAdvance(head) + m.horizontalAdvance(tail);
    QString shown;
    if (kept + m.horizontalAdvance(QChar(0x2026)) <= room) {
        // No glyph is narrower than a pixel, so that many characters fill
        // the panel at least: the elision below then works on a short text.
        const int left = std::max(1, room - kept);
        shown = head + m.elidedText(Shortened(middle, left), Qt::ElideMiddle, left) + tail;
    } else {
        // Too narrow even for the kept parts: the whole line gives.
        shown = m.elidedText(Shortened(FFullText, room), Qt::ElideMiddle, room);
    }
    setText(shown);
    setToolTip(shown == FFullText ? QString() : FFullText);
}
