// One panel of the main window's status bar: a single line that shows as
// much of its text as fits, with the whole text as the tooltip when cut.
// A path of tens of thousands of characters is cut to the panel's width
// before any layout, so showing it costs the same as showing a short one.
#pragma once

#include <QLabel>
#include <QString>

class TStatusPanel final : public QLabel {
    Q_OBJECT

public:
    explicit TStatusPanel(QWidget* parent = nullptr);

    // The whole text; QLabel::text() is the part that is shown.
    void SetFullText(const QString& text);
    // head + middle + tail, of which only middle (a path) is shortened:
    // head and tail (a size, what was counted) are shown whole while they fit.
    void SetFullText(const QString& head, const QString& middle, const QString& tail);
    const QString& FullText() const { return FFullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // text when it has at most maxChars characters, else its two ends around
    // an ellipsis, maxChars in all; never splits a surrogate pair.
    static QString Shortened(const QString& text, int maxChars);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowFitting();

    QString FFullText;
    qsizetype FHead = 0;
    qsizetype FTail = 0;
};
