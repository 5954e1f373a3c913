// The treemap window offscreen, over real scans of trees made by the test:
// hovering names a tile's path and size, a click gives its type and path, a
// double-click its folder, the menu the file actions; the map re-roots, fades
// the other types, follows a new size, and lets go of the engine's records
// on Clear. The colours of the map are those of the list swatches.
#include "../core/TempTree.h"
#include "TreemapProbe.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/TreemapForm.h"
#include "ui/TreemapView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>
#include <string>

namespace {

// The byte 0xFF never occurs in valid UTF-8, so this name does not survive a trip through QString.
// Tests that use it compare bytes. The space after the escape also ends it, since a hex escape
// takes in every hex digit that follows.
const std::string kOdd = "odd\xff name.bin";

// 6,000,000 bytes and a few: big.iso alone is half of it.
void MakeTree(TempTree& t) {
    // The sums that the tests expect come from here: docs holds 1,400,000 bytes, pics 1,600,000
    // and big.iso 3,000,000, which makes 6,000,000. A changed size must be carried over to the
    // expected texts further down.
    t.Dir("docs");
    t.Dir("docs/old");
    t.Dir("pics");
    t.Dir("empty");
    t.File("big.iso", 3'000'000);
    t.File("docs/report.txt", 1'000'000);
    t.File("docs/old/notes.TXT", 400'000);
    t.File("pics/a.jpg", 900'000);
    t.File("pics/b.JPG", 600'000);
    t.File("pics/" + kOdd, 100'000);
    t.File("docs/zero.txt", 0);
}

// Gives the index of the record, or -1 when no folder has this path. As ShowFolder takes -1 for
// the whole scan, a caller has to check the result first, or a failed search would quietly show
// the root.
int FolderIndex(const TFolderAndExtInfo& info, const std::string& path) {
    for (int32_t i = 0; i < info.Folders.Count(); ++i)
        if (info.Folders.Items[i].Path.Str() == path) return i;
    return -1;
}

// The form's signals carry paths as bytes, so the expected path is compared in the same form,
// without any decoding.
QByteArray Bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}

} // namespace

// Every test function, and every row of its data, gets a new tree on disk, a finished scan of it
// and a visible form that shows no folder yet. Most tests then call ShowAndWait, find a tile by
// its path, send mouse events to the view and read the form's signals, labels or pixels.
class TTreemapFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> FTree;
    // Declared before the form, and so destroyed after it: the form's map refers to records that
    // this object owns.
    std::unique_ptr<TFolderAndExtInfo> FInfo;
    std::unique_ptr<TTreemapForm> FForm;

    // The centre of the tile of path in the view, after its layout is done.
    QPoint CentreOf(const std::string& path) { return TileOf(FForm->View, path); }
    // Just inside the frame of a folder's group, where no file lies.
    QPoint EdgeOf(const std::string& path) { return TileOf(FForm->View, path, true); }

    // Shows a folder, or the whole scan for -1, and returns once its layout is done. The spy is
    // connected before the work starts, so the signal cannot be missed. A failed QVERIFY leaves
    // just this helper, and the calling test goes on with its next line.
    void ShowAndWait(int folderIndex) {
        QSignalSpy done(FForm->View, &TTreemapView::LayoutDone);
        FForm->ShowFolder(*FInfo, folderIndex);
        QVERIFY(done.wait(5000));
    }

    QRgb PixelAt(QPoint p) { return PixelOf(FForm->View, p); }

private Q_SLOTS:
    void init() {
        FTree = std::make_unique<TempTree>();
        MakeTree(*FTree);
        FInfo = std::make_unique<TFolderAndExtInfo>();
        QVERIFY(FInfo->Scan(FTree->Root()));
        FForm = std::make_unique<TTreemapForm>();
        // The scan has to be complete before the form is told of it. No folder is chosen here,
        // which emptyUntilAFolderIsShown relies on.
        FForm->ScanFinished(*FInfo);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    }

    void cleanup() {
        // The form goes first, while the records its map refers to still exist. A test may already
        // have reset it, and resetting an empty pointer does nothing.
        FForm.reset();
        FInfo.reset();
        FTree.reset();
    }

    void sizeText_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("units");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << false << "0 bytes";
        QTest::newRow("one") << qint64(1) << false << "1 byte";
        QTest::newRow("below a KiB") << qint64(1023) << false << "1,023 bytes";
        QTest::newRow("below a KiB, units") << qint64(1023) << true << "1,023 bytes";
        QTest::newRow("a KiB") << qint64(1024) << false << "1,024 bytes (1.0 KiB)";
        QTest::newRow("MiB") << qint64(1'234'567) << false << "1,234,567 bytes (1.2 MiB)";
        QTest::newRow("MiB, units") << qint64(1'234'567) << true << "1.2 MiB (1,234,567 bytes)";
        // 1,048,575 bytes are 1,023.999 KiB, which would round to 1024.0 KiB with one decimal; the
        // text moves on to the next unit instead.
        QTest::newRow("just below a MiB rounds up to one")
            << qint64(1024 * 1024 - 1) << false << "1,048,575 bytes (1.0 MiB)";
        // The factors are widened to 64 bits before the multiplication, as 5,368,709,120 does not
        // fit in an int of 32 bits.
        QTest::newRow("5 GiB") << qint64(5) * (qint64(1) << 30) << false
                               << "5,368,709,120 bytes (5.0 GiB)";
        // 2^63 - 1 is one byte short of 8 EiB. At this value the text puts "at least" before the
        // rounded figure.
        QTest::newRow("the largest total") << std::numeric_limits<qint64>::max() << false
                                           << "9,223,372,036,854,775,807 bytes (at least 8.0 EiB)";
    }

    void sizeText() {
        QFETCH(qint64, size);
        QFETCH(bool, units);
        QFETCH(QString, text);
        QCOMPARE(SizeWithUnitText(size, units ? TSizeUnits::Binary : TSizeUnits::Exact), text);
    }

    void emptyUntilAFolderIsShown() {
        QVERIFY(FForm->View->Tree() == nullptr);
        QVERIFY(!FForm->View->Hint().isEmpty());
        QVERIFY(!FForm->ShownFolder());
        // An engine that has never scanned has nothing to show even for -1, which otherwise stands
        // for the whole scan.
        TFolderAndExtInfo never;
        FForm->ShowFolder(never, -1);
        QVERIFY(!FForm->ShownFolder());
        QVERIFY(FForm->View->Tree() == nullptr);
        FForm->ShowFolder(*FInfo, FInfo->Folders.Count()); // no such record
        QVERIFY(!FForm->ShownFolder());
    }

    void hoverShowsPathAndSize_data() {
        QTest::addColumn<QString>("rel");
        QTest::addColumn<bool>("edge");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file") << "big.iso" << false << "3,000,000 bytes (2.9 MiB)"
                                << ".iso";
        // The size of a folder is the sum of all below it: 1,000,000 for the report and 400,000
        // for the notes in docs/old.
        QTest::newRow("a folder's frame") << "docs" << true << "1,400,000 bytes (1.3 MiB)"
                                          << "folder";
        QTest::newRow("a type in upper case, shown lower")
            << "docs/old/notes.TXT" << false << "400,000 bytes (390.6 KiB)"
            << ".txt";
    }

    void hoverShowsPathAndSize() {
        QFETCH(QString, rel);
        QFETCH(bool, edge);
        QFETCH(QString, size);
        QFETCH(QString, kind);
        ShowAndWait(-1);
        const std::string path = FTree->Path(rel.toStdString());
        // The middle of a folder is covered by the tiles of its files, so the folder itself can be
        // hit only at its frame.
        const QPoint p = edge ? EdgeOf(path) : CentreOf(path);
        // A path without a tile gives the point (-1, -1), which lies outside the view. This check
        // stops the test there instead of sending the mouse nowhere.
        QVERIFY(FForm->View->rect().contains(p));
        QTest::mouseMove(FForm->View, p);
        const QString want = QString::fromStdString(path) + "   " + size + "   " + kind;
        QTRY_COMPARE(FForm->Status->text(), want);
        QCOMPARE(FForm->View->toolTip(), QString::fromStdString(path) + "\n" + size);
        // The header keeps the total of the folder shown, whatever tile the mouse is on.
        QVERIFY(FForm->Header->text().contains(QStringLiteral("6,000,000 bytes (5.7 MiB)")));
        // Off the map again, the status line says what to do.
        QTest::mouseMove(FForm.get(), QPoint(2, FForm->height() - 2));
        QTRY_VERIFY(FForm->Status->text() != want);
        QVERIFY(FForm->View->toolTip().isEmpty());
    }

    void clickGivesTypeAndFile_data() {
        QTest::addColumn<QString>("rel");
        QTest::addColumn<QByteArray>("ext");
        QTest::newRow("in the root") << "big.iso" << QByteArray(".iso");
        QTest::newRow("two levels down, spelled as the record")
            << "docs/old/notes.TXT" << QByteArray(".txt");
        // The null string marks the odd name, which a QString column could not carry unchanged;
        // the test puts the path together from kOdd instead.
        QTest::newRow("odd bytes in the name") << QString() << QByteArray(".bin");
    }

    void clickGivesTypeAndFile() {
        QFETCH(QString, rel);
        QFETCH(QByteArray, ext);
        ShowAndWait(-1);
        const std::string path = FTree->Path(rel.isNull() ? "pics/" + kOdd : rel.toStdString());
        QSignalSpy exts(FForm.get(), &TTreemapForm::ExtensionClicked);
        QSignalSpy files(FForm.get(), &TTreemapForm::FileClicked);
        QTest::mouseClick(FForm->View, Qt::LeftButton, {}, CentreOf(path));
        QCOMPARE(files.count(), 1);
        QCOMPARE(files.at(0).at(0).toByteArray(), Bytes(path));
        QCOMPARE(exts.count(), 1);
        // The record of the type is spelled as the first of its files that
        // the walk met, which need not be this one.
        QByteArray spelling;
        // Looks for the type's record without regard to letter case. Both report.txt and notes.TXT
        // count under one record, so the signal may say .txt or .TXT, and the expected spelling
        // has to be read from the scan.
        for (int32_t i = 0; i < FInfo->Extensions.Count(); ++i) {
            const std::string_view e = FInfo->Extensions.Items[i].Ext.View();
            if (QByteArray(e.data(), qsizetype(e.size())).toLower() == ext)
                spelling = QByteArray(e.data(), qsizetype(e.size()));
        }
        QVERIFY(!spelling.isEmpty());
        QCOMPARE(exts.at(0).at(0).toByteArray(), spelling);
    }

    void doubleClickNamesTheFolder() {
        ShowAndWait(-1);
        QSignalSpy folders(FForm.get(), &TTreemapForm::FolderActivated);
        // A file leads to the folder that holds it, here docs/old, and not to the file's own path.
        QTest::mouseDClick(FForm->View, Qt::LeftButton, {},
                           CentreOf(FTree->Path("docs/old/notes.TXT")));
        QCOMPARE(folders.count(), 1);
        QCOMPARE(folders.at(0).at(0).toByteArray(), Bytes(FTree->Path("docs/old")));
        QTest::mouseDClick(FForm->View, Qt::LeftButton, {}, EdgeOf(FTree->Path("pics")));
        QCOMPARE(folders.count(), 2);
        QCOMPARE(folders.at(1).at(0).toByteArray(), Bytes(FTree->Path("pics")));
        // The shown folder is the map already.
        QTest::mouseDClick(FForm->View, Qt::LeftButton, {}, CentreOf(FTree->Path("big.iso")));
        QCOMPARE(folders.count(), 2);
    }

    void menuOffersTheFileActions() {
        ShowAndWait(-1);
        const std::string path = FTree->Path("pics/" + kOdd);
        QSignalSpy show(FForm.get(), &TTreemapForm::ShowInFolderRequested);
        QSignalSpy copy(FForm.get(), &TTreemapForm::CopyPathRequested);
        // The menu is opened anew for each choice, so that each action is tried on a fresh menu
        // for the same tile.
        for (const QString& choice :
             {QStringLiteral("Show in Folder"), QStringLiteral("Copy path")}) {
            const QPoint p = CentreOf(path);
            QContextMenuEvent event(QContextMenuEvent::Mouse, p, FForm->View->mapToGlobal(p));
            QCoreApplication::sendEvent(FForm->View, &event);
            QMenu* menu = FForm->findChild<QMenu*>(QStringLiteral("TreemapMenu"));
            QVERIFY(menu != nullptr);
            QStringList texts;
            QAction* wanted = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                texts << a->text();
                if (a->text() == choice) wanted = a;
            }
            // This also proves that wanted was found: both texts are in the list, and choice is
            // one of them, so the pointer is not null on the next line.
            QCOMPARE(texts, QStringList({"Show in Folder", "Copy path"}));
            wanted->trigger();
            menu->close();
            // The closed menu is deleted through the event loop. Without the wait, the next round
            // could find the old menu by its name and trigger an action of that one.
            QTRY_VERIFY(FForm->findChild<QMenu*>(QStringLiteral("TreemapMenu")) == nullptr);
        }
        // One of each after two rounds: an action sends its own signal and not that of the other.
        QCOMPARE(show.count(), 1);
        QCOMPARE(show.at(0).at(0).toByteArray(), Bytes(path));
        QCOMPARE(copy.count(), 1);
        QCOMPARE(copy.at(0).at(0).toByteArray(), Bytes(path));
    }

    void showsTheFolderAsked() {
        const int docs = FolderIndex(*FInfo, FTree->Path("docs"));
        QVERIFY(docs >= 0);
        ShowAndWait(docs);
        // As -1 is a valid answer that means the whole scan, -2 stands for no folder shown.
        QCOMPARE(FForm->ShownFolder().value_or(-2), docs);
        const TTreemapTree* tree = FForm->View->Tree();
        QVERIFY(tree->Nodes[0].Path == FTree->Path("docs"));
        QCOMPARE(tree->Nodes[0].Size, int64_t(1'400'000));
        // big.iso lies outside docs, so the map of docs has no tile for it.
        QCOMPARE(CentreOf(FTree->Path("big.iso")), QPoint(-1, -1));
        QVERIFY(FForm->View->rect().contains(CentreOf(FTree->Path("docs/old/notes.TXT"))));
        QVERIFY(FForm->Header->text().contains(QString::fromStdString(FTree->Path("docs"))));
        ShowAndWait(-1);
        QCOMPARE(FForm->ShownFolder().value_or(-2), -1);
        QCOMPARE(FForm->View->Tree()->Nodes[0].Size, int64_t(6'000'000));
    }

    // The map paints a type in the colour of its swatch; highlighting a type
    // (case ignored) keeps it and fades the others.
    void coloursAndHighlight() {
        ShowAndWait(-1);
        const QPoint jpg = CentreOf(FTree->Path("pics/a.jpg"));
        const QPoint iso = CentreOf(FTree->Path("big.iso"));
        const QRgb jpgColour = FForm->Colors().Color(".jpg").rgb();
        QCOMPARE(PixelAt(jpg), jpgColour);
        QCOMPARE(PixelAt(CentreOf(FTree->Path("pics/b.JPG"))), jpgColour);
        QCOMPARE(PixelAt(iso), FForm->Colors().Color(".iso").rgb());
        // The swatch is read in the middle of its 12 by 12 pixels, away from any border.
        QCOMPARE(FForm->Colors().Swatch(".JPG").pixmap(12, 12).toImage().pixel(6, 6), jpgColour);

        QSignalSpy done(FForm->View, &TTreemapView::LayoutDone);
        FForm->HighlightExtension(".JPG");
        // Highlighting draws the map again and ends with LayoutDone, as a new folder does. Reading
        // a pixel before that signal would still give the old picture. The same spy serves for
        // both changes, as each wait is for a further signal.
        QVERIFY(done.wait(5000));
        QCOMPARE(PixelAt(jpg), jpgColour);
        QVERIFY(PixelAt(iso) != FForm->Colors().Color(".iso").rgb());
        FForm->ClearHighlight();
        QVERIFY(done.wait(5000));
        QCOMPARE(PixelAt(iso), FForm->Colors().Color(".iso").rgb());
    }

    void coloursOfTypes() {
        // Letter case does not make another type; the leading types of a scan
        // lie at least 30 degrees of hue apart.
        QCOMPARE(TTreemapColors::TextHash(".JPG"), TTreemapColors::TextHash(".jpg"));
        // The two texts are the UTF-8 bytes of a capital and a small a with umlaut, so folding the
        // case of ASCII letters alone would not pass.
        QCOMPARE(TTreemapColors::TextHash(".\xC3\x84RGER"),
                 TTreemapColors::TextHash(".\xC3\xA4rger"));
        QVERIFY(TTreemapColors::TextHash(".jpg") != TTreemapColors::TextHash(".png"));
        QCOMPARE(TTreemapColors::TextColor(".Png"), TTreemapColors::TextColor(".pNG"));

        TempTree t;
        // Fourteen types of 1,000 to 14,000 bytes: no two are equal in size, so the order by size
        // is beyond doubt.
        for (int i = 0; i < 14; ++i)
            t.File("f" + std::to_string(i) + ".e" + std::to_string(i), 1000 * (i + 1));
        TFolderAndExtInfo info;
        QVERIFY(info.Scan(t.Root()));
        TTreemapColors unsorted;
        // Assigned before the sort, while the other object is assigned after it. The last loop
        // compares the two, so this order of calls must stay.
        unsorted.Assign(info.Extensions);
        TTreemapColors colours;
        info.Extensions.SortBySize();
        colours.Assign(info.Extensions);
        std::vector<int> hues;
        for (int i = 0; i < TTreemapColors::LeadingTypes; ++i)
            hues.push_back(colours.Color(info.Extensions.Items[i].Ext.View()).hsvHue());
        for (size_t a = 0; a < hues.size(); ++a)
            for (size_t b = a + 1; b < hues.size(); ++b) {
                // Hue is a circle, so the shorter way round counts. For 350 and 10 the difference
                // is 340, but they lie 20 degrees apart and would fail.
                const int d = std::abs(hues[a] - hues[b]);
                QVERIFY2(std::min(d, 360 - d) >= 30,
                         qPrintable(QStringLiteral("%1 %2").arg(hues[a]).arg(hues[b])));
            }
        // The same scan gives the same colours, whatever the buffer's order.
        for (int i = 0; i < info.Extensions.Count(); ++i) {
            const std::string_view ext = info.Extensions.Items[i].Ext.View();
            QCOMPARE(unsorted.Color(ext), colours.Color(ext));
        }
    }

    void newSizeNewLayout() {
        ShowAndWait(-1);
        QSignalSpy done(FForm->View, &TTreemapView::LayoutDone);
        FForm->resize(420, 900);
        QVERIFY(done.wait(5000));
        // Node 0 is the folder shown; its rectangle must fill the whole view in the new size,
        // which shows that the layout was made again and not stretched.
        const QRectF r = FForm->View->NodeRect(0);
        QCOMPARE(r.size(), QSizeF(FForm->View->size()));
        const QPoint p = CentreOf(FTree->Path("big.iso"));
        QVERIFY(FForm->View->rect().contains(p));
        QCOMPARE(PixelAt(p), FForm->Colors().Color(".iso").rgb());
    }

    // Clear lets go of the records at once, even in the middle of a layout,
    // so the next scan may free them (the sanitizer build reads any stale one).
    void clearBeforeTheNextScan() {
        TempTree many;
        for (int d = 0; d < 20; ++d) {
            many.Dir("d" + std::to_string(d));
            // A file has 1 + f * d bytes, from 1 up to 3,782, so none of the 4,000 files is empty
            // and all of them take part in the layout.
            for (int f = 0; f < 200; ++f)
                many.File("d" + std::to_string(d) + "/f" + std::to_string(f) + ".x", 1 + f * d);
        }
        QVERIFY(FInfo->Scan(many.Root()));
        for (int round = 0; round < 3; ++round) {
            FForm->ShowFolder(*FInfo, -1);
            QTest::qWait(round); // 0, 1 and 2 ms into the work
            FForm->Clear();
            QVERIFY(FForm->View->Tree() == nullptr);
            // The scan replaces the records that the interrupted layout was reading. It may run
            // only after Clear has returned.
            QVERIFY(FInfo->Scan(many.Root()));
        }
        ShowAndWait(-1);
        QCOMPARE(FForm->View->Tree()->Nodes[0].Size, FInfo->TotalSize());
        // Closing the window in the middle of a layout is as safe.
        FForm->ShowFolder(*FInfo, -1);
        // The records in FInfo still exist here; what is tested is that the form can be destroyed
        // while its layout is being worked out.
        FForm.reset();
    }
};

QTEST_MAIN(TTreemapFormTest)
#include "TreemapForm_test.moc"
