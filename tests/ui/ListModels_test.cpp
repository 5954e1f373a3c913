// The result lists' texts and models: the cell rules on awkward values, and
// that a list of 100,000 records is shown without asking for every row.
#include "scan/ScanRecords.h"
#include "ui/FileListModel.h"
#include "ui/FolderListModel.h"
#include "ui/ListDelegates.h"
#include "ui/ListModelTexts.h"

#include <QIdentityProxyModel>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Counts the rows whose texts a view asked for.
class TAskedRows : public QIdentityProxyModel {
public:
    // Mutable because data() is const. As a set it counts a row once, however often the view asks
    // for its texts.
    mutable QSet<int> Rows;
    QVariant data(const QModelIndex& index, int role) const override {
        // Requests for other roles, such as fonts or size hints, pass through uncounted; the count
        // is about texts being made.
        if (role == Qt::DisplayRole) Rows.insert(index.row());
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

// Qt Test runs a private slot such as rateText() once per row that its rateText_data() adds, and
// QFETCH reads the columns by name. A new case is thus one more newRow(), with its values in the
// order of the addColumn() calls.
class TListModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rateText_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("rate");
        // 100 / 3 is 33.3 and 200 / 3 is 66.6; the second row tells truncation from rounding,
        // which would give 67%.
        QTest::newRow("1 of 3 truncated") << qint64(1) << qint64(3) << "33%";
        QTest::newRow("2 of 3 truncated") << qint64(2) << qint64(3) << "66%";
        QTest::newRow("all") << qint64(7) << qint64(7) << "100%";
        QTest::newRow("nothing of something") << qint64(0) << qint64(5) << "0%";
        // Without a total there is no share to show, so the text is empty rather than "0%", and
        // nothing is divided by 0.
        QTest::newRow("total 0: empty") << qint64(0) << qint64(0) << "";
        // 5 * 2^30 is 5,368,709,120, above the 4,294,967,295 that 32 bits hold.
        QTest::newRow("beyond 32 bits")
            << qint64(5) * (qint64(1) << 30) << qint64(10) * (qint64(1) << 30) << "50%";
        // The smallest size whose product with 100 leaves qint64: 92,233,720,368,547,759 * 100 is
        // 9,223,372,036,854,775,900, which is 93 above the largest value. The total, big * 3,
        // still fits.
        const qint64 big = std::numeric_limits<qint64>::max() / 100 + 1;
        QTest::newRow("size * 100 beyond 64 bits") << big << big * 3 << "33%";
        // The total is exactly twice the size, so 50% is exact; an approximate way of avoiding the
        // overflow could fall just below it and truncate to 49%.
        QTest::newRow("half of nearly all 64 bits")
            << std::numeric_limits<qint64>::max() / 2 << std::numeric_limits<qint64>::max() - 1
            << "50%";
    }

    void rateText() {
        QFETCH(qint64, size);
        QFETCH(qint64, total);
        QFETCH(QString, rate);
        QCOMPARE(QString::fromStdString(RateText(size, total)), rate);
    }

    void extensionCaption_data() {
        QTest::addColumn<QByteArray>("ext");
        // Byte arrays rather than QString, since some rows hold bytes that are not valid UTF-8 and
        // would be changed by a conversion.
        QTest::addColumn<QByteArray>("caption");
        QTest::newRow("upper case") << QByteArray(".TXT") << QByteArray(".txt");
        QTest::newRow("mixed, digits") << QByteArray(".Mp3") << QByteArray(".mp3");
        QTest::newRow("none") << QByteArray("") << QByteArray("");
        // C3 84 is a capital letter in UTF-8 outside A to Z. It keeps its case while the RGER
        // after it turns to rger, so the lowering must not depend on a locale.
        QTest::newRow("only A to Z change")
            << QByteArray(".\xC3\x84RGER") << QByteArray(".\xC3\x84rger");
        // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so a range check that is off by one
        // at either end would change them.
        QTest::newRow("other bytes as they stand")
            << QByteArray(".[Z]@\xff") << QByteArray(".[z]@\xff");
    }

    void extensionCaption() {
        QFETCH(QByteArray, ext);
        QFETCH(QByteArray, caption);
        QCOMPARE(QByteArray::fromStdString(ExtensionCaption(ext.toStdString())), caption);
    }

    void fileColumns_data() {
        QTest::addColumn<QByteArray>("path");
        // The number of leading bytes that belong to the scanned folder, its closing slash
        // included: 6 for "/data/", 1 for "/".
        QTest::addColumn<int>("rootLength");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("folder");
        QTest::newRow("in the root")
            << QByteArray("/data/a.txt") << 6 << QByteArray("a.txt") << QByteArray("");
        QTest::newRow("two levels down") << QByteArray("/data/Docs/2010/r.doc") << 6
                                         << QByteArray("r.doc") << QByteArray("Docs/2010/");
        QTest::newRow("scan of /")
            << QByteArray("/etc/x") << 1 << QByteArray("x") << QByteArray("etc/");
        QTest::newRow("a colon is part of a name")
            << QByteArray("/data/c:d/e:f.txt") << 6 << QByteArray("e:f.txt") << QByteArray("c:d/");
        // With 3 bytes there is nothing to cut after the sixth. The expected "/" means that the
        // path is then taken whole, not read past its end.
        QTest::newRow("path shorter than the root")
            << QByteArray("/da") << 6 << QByteArray("da") << QByteArray("/");
    }

    void fileColumns() {
        QFETCH(QByteArray, path);
        QFETCH(int, rootLength);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, folder);
        const std::string p = path.toStdString();
        QCOMPARE(QByteArray::fromStdString(std::string(FileNamePart(p))), name);
        // RelativePath drops the root's bytes, then FolderPart keeps what stands up to the last
        // slash, slash included: "/data/Docs/2010/r.doc" becomes "Docs/2010/r.doc" and then
        // "Docs/2010/".
        QCOMPARE(QByteArray::fromStdString(
                     std::string(FolderPart(RelativePath(p, static_cast<size_t>(rootLength))))),
                 folder);
    }

    // A size cell in either form, and its tooltip, which gives the other.
    void sizeCell_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("units");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::newRow("exact, below one KiB") << qint64(1023) << false << "1,023"
                                              << "1023 B (1,023 bytes)";
        QTest::newRow("exact, one byte") << qint64(1) << false << "1"
                                         << "1 B (1 byte)";
        // 4,724,464,025 / 2^30 is a hair below 4.4, so this row also shows that the one decimal is
        // rounded; truncation would give 4.3.
        QTest::newRow("exact, GiB") << qint64(4'724'464'025) << false << "4,724,464,025"
                                    << "4.4 GiB (4,724,464,025 bytes)";
        QTest::newRow("units, below one KiB") << qint64(512) << true << "512 B"
                                              << "512 bytes";
        QTest::newRow("units, GiB") << qint64(4'724'464'025) << true << "4.4 GiB"
                                    << "4,724,464,025 bytes";
        // 2^63 - 1 bytes are just under 8 EiB and round to 8.0. The text says "at least" because
        // this count is the top of the range; the tooltip still gives the plain number.
        QTest::newRow("units, the largest count means at least")
            << std::numeric_limits<qint64>::max() << true << "at least 8.0 EiB"
            << "9,223,372,036,854,775,807 bytes";
    }

    void sizeCell() {
        QFETCH(qint64, size);
        QFETCH(bool, units);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        const TSizeUnits u = units ? TSizeUnits::Binary : TSizeUnits::Exact;
        QCOMPARE(SizeText(size, u), text);
        QCOMPARE(SizeToolTip(size, u), tip);
    }

    // Every row of a model shows the new form at once, and the views are told.
    void sizeUnitsReachEveryRow() {
        TFolderBuffer folders;
        // 3 * 2^30 bytes are 3.0 GiB and 1536 bytes are 1.5 KiB.
        for (int64_t size : {int64_t{3} << 30, int64_t{1536}}) {
            folders.Add();
            folders.Items[folders.LastIndex()].Path = TText("/r/f" + std::to_string(size));
            folders.Items[folders.LastIndex()].Size = size;
        }
        TFolderListModel model;
        model.Fill(folders);
        // Attached after Fill(), so that the count below holds the signals of SetSizeUnits()
        // alone: one for the whole list, not one per row.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.SetSizeUnits(TSizeUnits::Binary);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("3.0 GiB"));
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("1.5 KiB"));
        // The role for the number is untouched by the units, so code that reads it still gets
        // bytes.
        QCOMPARE(model.index(1, 0).data(TRecordListModel::SizeRole).toLongLong(), 1536);
        model.SetSizeUnits(TSizeUnits::Exact);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("3,221,225,472"));
    }

    // Behind each size, a bar as long as the row's share of the total:
    // half the cell for a folder with half the bytes, none for an empty one.
    void shareBars() {
        TFolderBuffer folders;
        // Of the total of 1000 given to the delegate below, these are a half, a quarter and
        // nothing: bars of 100, 50 and 0 pixels in a column 200 wide.
        for (int64_t size : {int64_t{500}, int64_t{250}, int64_t{0}}) {
            folders.Add();
            folders.Items[folders.LastIndex()].Path = TText("/r/f" + std::to_string(size));
            folders.Items[folders.LastIndex()].Size = size;
        }
        TFolderListModel model;
        model.Fill(folders);
        QTreeView view;
        view.setModel(&model);
        // The space for the branch marks would indent the first column and narrow the cell that is
        // measured.
        view.setRootIsDecorated(false);
        // The view does not take ownership of a delegate, hence the view as its parent. The column
        // width is set after setModel(), as the header has no section to resize before.
        view.setItemDelegateForColumn(TFolderListModel::colSize,
                                      new TShareBarDelegate([] { return int64_t{1000}; }, &view));
        view.setColumnWidth(0, 200);
        view.resize(400, 200);
        // Texts right-aligned would cover the bar's start: leave them out.
        const QImage image = view.viewport()->grab().toImage();
        const QColor base = view.palette().color(QPalette::Base);
        // Walks right from the cell's left edge until a pixel has the plain background colour and
        // returns the distance. visualRect() gives viewport coordinates, which fit the image
        // because the viewport itself was grabbed. The walk starts one pixel in, so a cell without
        // a bar yields 1, not 0.
        const auto tintedUpTo = [&](int row) {
            const QRect cell = view.visualRect(model.index(row, 0));
            int x = cell.left() + 1;
            while (x < cell.right() && image.pixelColor(x, cell.center().y() + 3) != base)
                ++x;
            return x - cell.left();
        };
        QVERIFY(std::abs(tintedUpTo(0) - 100) <= 3);
        QVERIFY(std::abs(tintedUpTo(1) - 50) <= 3);
        QVERIFY(tintedUpTo(2) <= 2);
    }

    void hundredThousandRowsAskOnlyForTheVisible() {
        TFolderBuffer folders;
        TFileBuffer files;
        for (int i = 0; i < 100'000; ++i) {
            folders.Add();
            folders.Items[folders.LastIndex()].Path = TText("/r/f" + std::to_string(i));
            // Sizes fall from 100,000 to 1, so the folder in the last row has size 1, which the
            // end of the test looks for.
            folders.Items[folders.LastIndex()].Size = 100'000 - i;
            files.Append(TText("/r/f" + std::to_string(i) + "/x.txt"), i);
        }
        TFolderListModel folderModel;
        TFileListModel fileModel;
        folderModel.Fill(folders);
        // 3 is the length of "/r/", so the path column shows "f99999/" for the last file.
        fileModel.SetFiles(&files, 3);
        QCOMPARE(fileModel.index(99'999, TFileListModel::colPath).data().toString(),
                 QStringLiteral("f99999/"));

        for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&folderModel),
                                          static_cast<QAbstractItemModel*>(&fileModel)}) {
            // A fresh proxy for each model, so that the counts do not add up. It is declared
            // before the view and so outlives it.
            TAskedRows asked;
            asked.setSourceModel(model);
            QTreeView view;
            // Lets the view measure one row and use that height for the rest, instead of asking
            // row after row for its size.
            view.setUniformRowHeights(true);
            view.setModel(&asked);
            view.resize(400, 300);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QCOMPARE(asked.rowCount(), 100'000);
            // The texts are asked for when the view paints, which may come after the window is
            // exposed; without this wait the check below could pass on an empty set.
            QTRY_VERIFY(!asked.Rows.isEmpty());
            QVERIFY2(asked.Rows.size() < 100, qPrintable(QString::number(asked.Rows.size())));
        }
        // Text of the last row, made when asked.
        QCOMPARE(folderModel.index(99'999, TFolderListModel::colSize).data().toString(),
                 QStringLiteral("1"));
    }
};

// Creates the application object that the widgets need and runs the slots. The .moc below is
// included because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TListModelsTest)
#include "ListModels_test.moc"
