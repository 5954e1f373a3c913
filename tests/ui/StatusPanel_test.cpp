// A status panel shows what fits of its text, the whole text as tooltip when
// cut, and cuts a path of any length to its width before laying it out.
#include "ui/StatusPanel.h"

#include <QTest>

// Each test pairs a data slot with a check slot. The first pair calls the static Shortened with a
// limit in characters. The other two show a real panel of fixed width and compare its text with
// the font's own measurements, so they hold for whatever font the offscreen platform supplies.
class TStatusPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shortened_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("shortened");
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("fits") << "/usr/lib" << 8 << "/usr/lib";
        // The ellipsis counts towards the limit: of 7 characters one is the ellipsis, and the
        // other 6 are split into 3 from the head and 3 from the tail.
        QTest::newRow("both ends kept") << "/abcdefghij" << 7 << "/ab" + ellipsis + "hij";
        QTest::newRow("no room to cut") << "/abc" << 1 << "/abc";
        // U+1F600 is two UTF-16 units; neither end may keep half of it.
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
        // The text is 9 units long. A limit of 5 leaves 2 for each end, but the head's second unit
        // would be half of the pair, so the head gives it up and the result has 4 units.
        QTest::newRow("pair at the head's end")
            << "/" + face + "xyz123" << 5 << "/" + ellipsis + "23";
        QTest::newRow("pair at the tail's start")
            << "/abcdefg" + face + "z" << 6 << "/a" + ellipsis + face + "z";
    }

    void shortened() {
        QFETCH(QString, text);
        QFETCH(int, maxChars);
        QFETCH(QString, shortened);
        QCOMPARE(TStatusPanel::Shortened(text, maxChars), shortened);
    }

    void showsWhatFitsAndTheWholeAsTooltip_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("short") << 10;
        QTest::newRow("longer than the panel") << 500;
        QTest::newRow("a path of a 10,000-level chain") << 20'000;
    }

    void showsWhatFitsAndTheWholeAsTooltip() {
        QFETCH(int, length);
        TStatusPanel panel;
        panel.setFixedWidth(200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QString text = QStringLiteral("/");
        // The text grows by two characters from a single slash, so a length of 10 gives 11
        // characters.
        while (text.size() < length)
            text += QStringLiteral("d/");
        panel.SetFullText(text);
        QCOMPARE(panel.FullText(), text);
        const bool fits =
            panel.fontMetrics().horizontalAdvance(text) <= panel.contentsRect().width();
        if (fits) {
            QCOMPARE(panel.text(), text);
            QVERIFY(panel.toolTip().isEmpty());
        } else {
            // Characters are compared with pixels here: a panel 200 pixels wide may keep at most
            // 200 of the 20,001 characters.
            QVERIFY(panel.text().size() <= panel.width());
            QVERIFY(panel.fontMetrics().horizontalAdvance(panel.text()) <=
                    panel.contentsRect().width());
            QCOMPARE(panel.toolTip(), text);
        }
        // The panel's text never widens it.
        QCOMPARE(panel.sizeHint().width(), 1);
    }

    void keptPartsStayWhole_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("keptWhole");
        QTest::newRow("room for all") << 2000 << true;
        QTest::newRow("room for the kept parts") << 320 << true;
        QTest::newRow("not even for them") << 40 << false;
    }

    // A total and what was counted stay whole around a path that gives.
    void keptPartsStayWhole() {
        QFETCH(int, width);
        QFETCH(bool, keptWhole);
        TStatusPanel panel;
        panel.setFixedWidth(width);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QString head = QStringLiteral(" 4,045,480,070,839  [");
        const QString path = QStringLiteral("/usr/share/a/long/path").repeated(20);
        const QString tail = QStringLiteral("]  (disk use)");
        panel.SetFullText(head, path, tail);
        QCOMPARE(panel.FullText(), head + path + tail);
        const QString shown = panel.text();
        QVERIFY(panel.fontMetrics().horizontalAdvance(shown) <= panel.contentsRect().width());
        // The comparison works both ways: at 40 pixels the test fails if head and tail are both
        // still whole.
        QCOMPARE(shown.startsWith(head) && shown.endsWith(tail), keptWhole);
        // The tooltip is empty exactly when nothing was cut, whichever way the path fits.
        QCOMPARE(shown == panel.FullText(), panel.toolTip().isEmpty());
    }
};

QTEST_MAIN(TStatusPanelTest)
#include "StatusPanel_test.moc"
