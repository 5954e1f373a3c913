// The pacing of the progress routine, on a clock that the test moves: the
// first folder of a scan is shown at once, then at most once per interval,
// and the path kept is the last one shown, or the one the walk stopped at.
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
            bool keep;
            bool shown;
            const char* kept;
        } steps[] = {
            {0, false, true, "/r/at0"},      {0, false, false, "/r/at0"},
            {9, false, false, "/r/at0"},     {10, false, true, "/r/at10"},
            {12, false, false, "/r/at10"},   {13, true, false, "/r/at13"},
            {19, false, false, "/r/at13"},   {25, true, true, "/r/at25"},
            {25, false, false, "/r/at25"},   {1000, false, true, "/r/at1000"},
        };
        for (const auto& s : steps) {
            FakeNow = TScanProgress::TClock::time_point(milliseconds(s.atMs));
            const std::string path = "/r/at" + std::to_string(s.atMs);
            QCOMPARE(progress.Entered(path, s.keep), s.shown);
            QCOMPARE(progress.LastPath(), std::string(s.kept));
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
