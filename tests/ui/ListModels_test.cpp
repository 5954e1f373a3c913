// The result lists' texts and models: the cell rules on awkward values, and
// that a list of 100,000 records is shown without asking for every row.
#include "scan/ScanRecords.h"
#include "ui/FileListModel.h"
#include "ui/FolderListModel.h"
#include "ui/ListModelTexts.h"

#include <QIdentityProxyModel>
#include <QSet>
#include <QTest>
#include <QTreeView>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Counts the rows whose texts a view asked for.
class TAskedRows : public QIdentityProxyModel {
public:
    mutable QSet<int> Rows;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) Rows.insert(index.row());
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

class TListModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rateText_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("rate");
        QTest::newRow("1 of 3 truncated") << qint64(1) << qint64(3) << "33%";
        QTest::newRow("2 of 3 truncated") << qint64(2) << qint64(3) << "66%";
        QTest::newRow("all") << qint64(7) << qint64(7) << "100%";
        QTest::newRow("nothing of something") << qint64(0) << qint64(5) << "0%";
        QTest::newRow("total 0: empty") << qint64(0) << qint64(0) << "";
        QTest::newRow("beyond 32 bits")
            << qint64(5) * (qint64(1) << 30) << qint64(10) * (qint64(1) << 30) << "50%";
        const qint64 big = std::numeric_limits<qint64>::max() / 100 + 1;
        QTest::newRow("size * 100 beyond 64 bits") << big << big * 3 << "33%";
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
        QTest::addColumn<QByteArray>("caption");
        QTest::newRow("upper case") << QByteArray(".TXT") << QByteArray(".txt");
        QTest::newRow("mixed, digits") << QByteArray(".Mp3") << QByteArray(".mp3");
        QTest::newRow("none") << QByteArray("") << QByteArray("");
        QTest::newRow("only A to Z change")
            << QByteArray(".\xC3\x84RGER") << QByteArray(".\xC3\x84rger");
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
        QCOMPARE(QByteArray::fromStdString(
                     std::string(FolderPart(RelativePath(p, static_cast<size_t>(rootLength))))),
                 folder);
    }

    // The size in binary units that a size cell's tooltip gives.
    void binarySize_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 bytes";
        QTest::newRow("below one KiB") << qint64(1023) << "1023 bytes";
        QTest::newRow("one KiB") << qint64(1024) << "1.0 KiB";
        QTest::newRow("one and a half KiB") << qint64(1536) << "1.5 KiB";
        QTest::newRow("rounds up into the next unit") << qint64(1024 * 1024 - 1) << "1.0 MiB";
        QTest::newRow("23.6 GiB") << qint64(25'340'000'000) << "23.6 GiB";
        QTest::newRow("TiB apart from GiB") << qint64(25'340'000'000'000) << "23.0 TiB";
        QTest::newRow("the largest count means at least")
            << std::numeric_limits<qint64>::max() << "at least 8.0 EiB";
    }

    void binarySize() {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(BinarySizeText(size), text);
        QVERIFY(SizeToolTip(size).startsWith(text + QStringLiteral(" (")));
    }

    void hundredThousandRowsAskOnlyForTheVisible() {
        TFolderBuffer folders;
        TFileBuffer files;
        for (int i = 0; i < 100'000; ++i) {
            folders.Add();
            folders.Items[folders.LastIndex()].Path = TText("/r/f" + std::to_string(i));
            folders.Items[folders.LastIndex()].Size = 100'000 - i;
            files.Append(TText("/r/f" + std::to_string(i) + "/x.txt"), i);
        }
        TFolderListModel folderModel;
        TFileListModel fileModel;
        folderModel.Fill(folders);
        fileModel.SetFiles(&files, 3);
        QCOMPARE(fileModel.index(99'999, TFileListModel::colPath).data().toString(),
                 QStringLiteral("f99999/"));

        for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&folderModel),
                                          static_cast<QAbstractItemModel*>(&fileModel)}) {
            TAskedRows asked;
            asked.setSourceModel(model);
            QTreeView view;
            view.setUniformRowHeights(true);
            view.setModel(&asked);
            view.resize(400, 300);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QCOMPARE(asked.rowCount(), 100'000);
            QTRY_VERIFY(!asked.Rows.isEmpty());
            QVERIFY2(asked.Rows.size() < 100, qPrintable(QString::number(asked.Rows.size())));
        }
        // Text of the last row, made when asked.
        QCOMPARE(folderModel.index(99'999, TFolderListModel::colSize).data().toString(),
                 QStringLiteral("1"));
    }
};

QTEST_MAIN(TListModelsTest)
#include "ListModels_test.moc"
