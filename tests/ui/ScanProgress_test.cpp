// The pacing of the progress routine, on a clock that the test moves: the
// first folder of a scan is shown at once, then at most once per interval,
// and the last path is kept whether shown or not.
#include "ui/ScanProgress.h"

#include <QTest>

#include <vector>

namespace {

TScanProgress::TClock::time_point FakeNow;
TScanProgress::TClock::time_point Now() {
    return FakeNow;
}

} // namespace

class TScanProgressTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pacing() {
        using std::chrono::milliseconds;
        TScanProgress progress(milliseconds(10), &Now);
        FakeNow = {};
        const struct {
            int atMs;
            bool shown;
        } steps[] = {
            {0, true},   {0, false}, {9, false},  {10, true},   {12, false},
            {19, false}, {25, true}, {25, false}, {1000, true},
        };
        for (const auto& s : steps) {
            FakeNow = TScanProgress::TClock::time_point(milliseconds(s.atMs));
            const std::string path = "/r/at" + std::to_string(s.atMs);
            QCOMPARE(progress.Entered(path), s.shown);
            QCOMPARE(progress.LastPath(), path);
        }

        // A new scan shows its first folder at once, however soon it starts.
        progress.Restart();
        QVERIFY(progress.LastPath().empty());
        QVERIFY(progress.Entered("/next"));
        QVERIFY(!progress.Entered("/next/a"));
    }
};

QTEST_MAIN(TScanProgressTest)
#include "ScanProgress_test.moc"
