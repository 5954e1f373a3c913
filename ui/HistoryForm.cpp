#include "ui/HistoryForm.h"

#include "store/ScanStoreReports.h"
#include "ui/ListModelTexts.h"
#include "ui/WindowSettings.h"
#include "util/usutl.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

enum TScanColumn { scId, scTime, scHost, scFolder, scTotal, scFiles };
enum TGrowthColumn { gcFolder, gcThen, gcNow, gcChange };

// The role of a growth row's full path bytes, for FolderActivated.
constexpr int kPathRole = Qt::UserRole + 1;

QString Size(int64_t bytes) {
    return QString::fromStdString(IntToThousands(bytes));
}

QString Time(int64_t t) {
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QTreeWidget* MakeList(const QStringList& headers, const QString& name, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    for (int c = 1; c < headers.size(); ++c)
        list->headerItem()->setTextAlignment(c, Qt::AlignRight);
    return list;
}

void AlignRight(QTreeWidgetItem* item, int from, int to) {
    for (int c = from; c <= to; ++c)
        item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

std::string JoinPath(const std::string& root, const std::string& rel) {
    if (rel.empty()) return root;
    return root == "/" ? "/" + rel : root + "/" + rel;
}

} // namespace

THistoryForm::THistoryForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HistoryForm"));
    setWindowTitle(QStringLiteral("Scan History"));
    resize(1000, 680);
    auto* column = new QVBoxLayout(this);

    auto* storeRow = new QHBoxLayout;
    storeRow->addWidget(new QLabel(QStringLiteral("Store:"), this));
    FStoreEdit = new QLineEdit(this);
    FStoreEdit->setObjectName(QStringLiteral("StoreEdit"));
    FStoreEdit->setPlaceholderText(QString::fromStdString(TScanStore::DefaultLocation()));
    FStoreEdit->setToolTip(QStringLiteral("A SQLite file, or a postgresql:// URI of a catalogue"));
    storeRow->addWidget(FStoreEdit, 1);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("RefreshBtn"));
    storeRow->addWidget(refresh);
    column->addLayout(storeRow);

    FScans = MakeList({QStringLiteral("ID"), QStringLiteral("Time"), QStringLiteral("Host"),
                       QStringLiteral("Folder"), QStringLiteral("Total"), QStringLiteral("Files")},
                      QStringLiteral("ScanList"), this);
    FScans->setSelectionMode(QAbstractItemView::ExtendedSelection);
    column->addWidget(FScans, 1);

    auto* buttons = new QHBoxLayout;
    FOpen = new QPushButton(QStringLiteral("Open"), this);
    FOpen->setObjectName(QStringLiteral("OpenBtn"));
    FCompare = new QPushButton(QStringLiteral("Compare with \u2026"), this);
    FCompare->setObjectName(QStringLiteral("CompareBtn"));
    FCompare->setToolTip(QStringLiteral("Select two scans: the older is compared with the newer"));
    buttons->addWidget(FOpen);
    buttons->addWidget(FCompare);
    buttons->addStretch(1);
    column->addLayout(buttons);

    FMessage = new QLabel(this);
    FMessage->setObjectName(QStringLiteral("MessageLabel"));
    FMessage->setWordWrap(true);
    FMessage->setTextFormat(Qt::PlainText);
    column->addWidget(FMessage);

    FGrowth = MakeList({QStringLiteral("Folder"), QStringLiteral("Then"), QStringLiteral("Now"),
                        QStringLiteral("Change")},
                       QStringLiteral("GrowthList"), this);

    auto* chart = new QChart;
    chart->legend()->hide();
    FLine = new QLineSeries(chart);
    FPoints = new QScatterSeries(chart);
    FPoints->setObjectName(QStringLiteral("ScanPoints"));
    FPoints->setMarkerSize(9);
    chart->addSeries(FLine);
    chart->addSeries(FPoints);
    auto* timeAxis = new QDateTimeAxis(chart);
    timeAxis->setFormat(QStringLiteral("yyyy-MM-dd"));
    timeAxis->setTickCount(4);
    auto* sizeAxis = new QValueAxis(chart);
    sizeAxis->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(sizeAxis, Qt::AlignLeft);
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(FLine), static_cast<QAbstractSeries*>(FPoints)}) {
        series->attachAxis(timeAxis);
        series->attachAxis(sizeAxis);
    }
    FChart = new QChartView(chart, this);
    FChart->setObjectName(QStringLiteral("HistoryChart"));
    FChart->setRenderHint(QPainter::Antialiasing);
    FChart->setMinimumWidth(360);

    auto* lower = new QSplitter(this);
    lower->addWidget(FGrowth);
    lower->addWidget(FChart);
    lower->setStretchFactor(0, 1);
    lower->setStretchFactor(1, 1);
    column->addWidget(lower, 2);

    FChartTimer = new QTimer(this);
    FChartTimer->setSingleShot(true);
    FChartTimer->setInterval(200);
    connect(FChartTimer, &QTimer::timeout, this, &THistoryForm::RedrawChart);

    // The list first: keys go to the scans, never into the store's name.
    FScans->setFocus();
    setTabOrder(FScans, FOpen);

    const auto updateButtons = [this] {
        const qsizetype n = FScans->selectedItems().size();
        FOpen->setEnabled(n == 1);
        FCompare->setEnabled(n == 2);
    };
    updateButtons();
    connect(FScans, &QTreeWidget::itemSelectionChanged, this, updateButtons);
    connect(FScans, &QTreeWidget::itemActivated, this, [this] { OpenClick(); });
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(FStoreEdit, &QLineEdit::returnPressed, this, [this] { Refresh(); });
    connect(FOpen, &QPushButton::clicked, this, &THistoryForm::OpenClick);
    connect(FCompare, &QPushButton::clicked, this, &THistoryForm::CompareClick);
    connect(FPoints, &QScatterSeries::hovered, this, [this](const QPointF& point, bool state) {
        if (!state) {
            QToolTip::hideText();
            return;
        }
        const qsizetype i = ScanAtPoint(point);
        if (i < 0) return;
        const TPointScan& scan = FPointScans[static_cast<size_t>(i)];
        QToolTip::showText(QCursor::pos(),
                           QStringLiteral("Scan %1 of %2: %3 bytes")
                               .arg(scan.Id)
                               .arg(Time(scan.Started), Size(scan.Size)),
                           FChart);
    });
    connect(FPoints, &QScatterSeries::clicked, this, [this](const QPointF& point) {
        const qsizetype i = ScanAtPoint(point);
        if (i >= 0) OpenScan(FPointScans[static_cast<size_t>(i)].Id);
    });
    // A double-click, or Enter on the row.
    connect(FGrowth, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        Q_EMIT FolderActivated(item->data(gcFolder, kPathRole).toByteArray());
    });
}

THistoryForm::~THistoryForm() = default;

void THistoryForm::SetStore(const std::string& where) {
    FStore = where;
    // A password is never shown, not even to its owner.
    FStoreEdit->setText(QString::fromStdString(RedactedLocation(where)));
}

void THistoryForm::TakeTypedStore() {
    const std::string typed = FStoreEdit->text().trimmed().toStdString();
    // The masked text left as it was names the store it masks.
    if (typed == RedactedLocation(FStore)) return;
    SetStore(typed);
    TWindowSettings::SetHistoryStore(typed);
}

void THistoryForm::SetFolder(const std::string& folder) {
    FFolder = folder;
}

void THistoryForm::SetChartFolder(const std::string& folder) {
    FChartFolder = folder;
}

void THistoryForm::FollowFolder(const std::string& folder) {
    if (folder == FChartFolder) return;
    FChartFolder = folder;
    // A folder's size is read from every scan's folders: 75 ms for 20
    // scans of 100,000 folders, too long for each row a key passes.
    if (isVisible()) FChartTimer->start();
}

std::unique_ptr<TScanStore> THistoryForm::OpenToRead() const {
    TStoreOpenOptions options;
    options.Create = false;
    return TScanStore::Open(Location(), options);
}

std::vector<TStoredScan> THistoryForm::ListedScans(TScanStore& store) const {
    return store.History(FFolder.empty() ? std::nullopt : std::optional<std::string>(FFolder));
}

void THistoryForm::RedrawChart() {
    // Nothing kept yet: Refresh has said so already.
    if (FStore.empty() && !QFile::exists(QString::fromStdString(Location()))) return;
    try {
        auto store = OpenToRead();
        DrawChart(ListedScans(*store), store.get());
    } catch (const TStoreError& e) {
        DrawChart({}, nullptr);
        ShowError(DisplayText(e.what()));
    }
}

std::string THistoryForm::Location() const {
    return FStore.empty() ? TScanStore::DefaultLocation() : FStore;
}

void THistoryForm::ShowError(const QString& text) {
    FMessage->setText(text);
}

bool THistoryForm::Refresh() {
    TakeTypedStore();
    FChartTimer->stop();
    DrawChart({}, nullptr);
    FScans->clear();
    FGrowth->clear();
    FMessage->clear();
    // Nothing kept yet is no fault: the default store is made by the first
    // scan stored.
    if (FStore.empty() && !QFile::exists(QString::fromStdString(Location()))) {
        ShowError(QStringLiteral("No scans are stored yet."));
        return true;
    }
    try {
        auto store = OpenToRead();
        const auto scans = ListedScans(*store);
        QList<QTreeWidgetItem*> items;
        for (const TStoredScan& s : scans) {
            auto* item = new QTreeWidgetItem;
            item->setText(scId, QString::number(s.Id));
            item->setData(scId, Qt::UserRole, QVariant::fromValue<qlonglong>(s.Id));
            item->setText(scTime, Time(s.Started));
            item->setText(scHost, DisplayText(s.Host));
            item->setText(scFolder, DisplayText(s.Folder));
            item->setText(scTotal, Size(s.Total));
            item->setText(scFiles, Size(s.FileCount));
            AlignRight(item, scTotal, scFiles);
            items.push_back(item);
        }
        FScans->addTopLevelItems(items);
        FScans->header()->resizeSections(QHeaderView::ResizeToContents);
        DrawChart(scans, store.get());
        if (scans.empty())
            ShowError(FFolder.empty()
                          ? QStringLiteral("No scans are stored.")
                          : QStringLiteral("No scans of %1 are stored.").arg(DisplayText(FFolder)));
        return true;
    } catch (const TStoreError& e) {
        ShowError(DisplayText(e.what()));
        return false;
    }
}

bool THistoryForm::OpenScan(int64_t id) {
    FMessage->clear();
    std::string bytes;
    QString title;
    try {
        auto store = TScanStore::Open(Location());
        bytes = store->ScanFile(id);
        if (const auto scan = store->Scan(id))
            title = QStringLiteral("Stored scan %1 of %2, made %3")
                        .arg(id)
                        .arg(DisplayText(scan->Host), Time(scan->Started));
    } catch (const TStoreError& e) {
        ShowError(DisplayText(e.what()));
        return false;
    }
    if (bytes.empty()) {
        ShowError(QStringLiteral("Scan %1 was stored without its scan file: it can be compared "
                                 "but not opened.")
                      .arg(id));
        return false;
    }
    // A private folder: the file names in a scan are as private as the store.
    FFiles = std::make_unique<QTemporaryDir>();
    const QString file = FFiles->filePath(QStringLiteral("stored scan %1.json.zst").arg(id));
    QFile out(file);
    if (!FFiles->isValid() || !out.open(QIODevice::WriteOnly) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !out.flush()) {
        ShowError(QStringLiteral("Cannot write the scan to %1: %2").arg(file, out.errorString()));
        return false;
    }
    out.close();
    return OpenScanFile && OpenScanFile(file.toStdString(), title);
}

bool THistoryForm::Compare(int64_t then, int64_t now) {
    FGrowth->clear();
    FMessage->clear();
    TScanComparison c;
    try {
        auto store = TScanStore::Open(Location());
        // The window shows a few hundred rows of each kind, not 100,000.
        c = CompareScans(*store, then, now, 500);
    } catch (const TStoreError& e) {
        ShowError(DisplayText(e.what()));
        return false;
    }
    std::vector<TFolderChange> all;
    for (auto* part : {&c.Grew, &c.Appeared, &c.Shrank, &c.Vanished})
        all.insert(all.end(), part->begin(), part->end());
    std::stable_sort(all.begin(), all.end(), [](const TFolderChange& a, const TFolderChange& b) {
        return a.Change() > b.Change();
    });
    QList<QTreeWidgetItem*> items;
    for (const TFolderChange& f : all) {
        const std::string path = JoinPath(c.Now.Folder, f.Path);
        auto* item = new QTreeWidgetItem;
        item->setText(gcFolder, DisplayText(path));
        item->setData(gcFolder, kPathRole,
                      QByteArray(path.data(), static_cast<qsizetype>(path.size())));
        item->setText(gcThen, Size(f.Then));
        item->setText(gcNow, Size(f.Now));
        item->setText(gcChange,
                      (f.Change() > 0 ? QStringLiteral("+") : QString()) + Size(f.Change()));
        AlignRight(item, gcThen, gcChange);
        items.push_back(item);
    }
    FGrowth->addTopLevelItems(items);
    FGrowth->header()->resizeSections(QHeaderView::ResizeToContents);
    ShowError(QStringLiteral("Scan %1 of %2 against scan %3 of %4: %5 then, %6 now")
                  .arg(c.Then.Id)
                  .arg(Time(c.Then.Started))
                  .arg(c.Now.Id)
                  .arg(Time(c.Now.Started), Size(c.Then.Total), Size(c.Now.Total)));
    return true;
}

void THistoryForm::DrawChart(const std::vector<TStoredScan>& scans, TScanStore* store) {
    FLine->clear();
    FPoints->clear();
    FPointScans.clear();
    QChart* chart = FChart->chart();
    if (scans.empty()) {
        chart->setTitle(QString());
        return;
    }
    const TStoredScan& newest = scans.front();
    const std::string folder = FFolder.empty() ? newest.Folder : FFolder;
    // The chart's folder as the store names it: its path below the scanned
    // folder, empty for the scanned folder itself.
    std::string below;
    const std::string within = folder == "/" ? folder : folder + "/";
    if (store && FChartFolder.size() > within.size() && FChartFolder.rfind(within, 0) == 0) {
        below = FChartFolder.substr(within.size());
        while (!below.empty() && below.back() == '/')
            below.pop_back();
    }
    chart->setTitle(DisplayText(below.empty() ? folder : within + below));
    // The list is newest first; the line runs forward in time.
    for (auto s = scans.rbegin(); s != scans.rend(); ++s)
        if (s->Folder == folder && s->Host == newest.Host)
            FPointScans.push_back({s->Id, s->Started, s->Total});
    if (!below.empty()) {
        std::vector<int64_t> ids;
        for (const TPointScan& p : FPointScans)
            ids.push_back(p.Id);
        const auto sizes = store->FolderSizes(ids, below);
        // A scan from before the folder was made has no point.
        std::vector<TPointScan> present;
        for (size_t i = 0; i < sizes.size(); ++i)
            if (sizes[i]) present.push_back({FPointScans[i].Id, FPointScans[i].Started, *sizes[i]});
        FPointScans = std::move(present);
    }
    if (FPointScans.empty()) return;
    int64_t first = INT64_MAX, last = INT64_MIN, largest = 0;
    for (const TPointScan& p : FPointScans) {
        first = std::min(first, p.Started);
        last = std::max(last, p.Started);
        largest = std::max(largest, p.Size);
    }
    // Sizes in the binary unit that keeps the axis' labels short.
    static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    int unit = 0;
    double scale = 1.0;
    while (unit < 5 && static_cast<double>(largest) / scale >= 10240.0) {
        scale *= 1024.0;
        ++unit;
    }
    QList<QPointF> points;
    for (const TPointScan& p : FPointScans)
        points.push_back(
            QPointF(static_cast<double>(p.Started) * 1000.0, static_cast<double>(p.Size) / scale));
    FLine->replace(points);
    FPoints->replace(points);
    // A lone scan, or scans a second apart, still get a span to stand in.
    const int64_t span = last - first;
    const int64_t margin = std::max<int64_t>(span / 10, 1);
    auto* timeAxis = static_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).first());
    timeAxis->setRange(QDateTime::fromSecsSinceEpoch(first - margin),
                       QDateTime::fromSecsSinceEpoch(last + margin));
    timeAxis->setFormat(span < 600         ? QStringLiteral("hh:mm:ss")
                        : span < 2 * 86400 ? QStringLiteral("MM-dd hh:mm")
                                           : QStringLiteral("yyyy-MM-dd"));
    QAbstractAxis* sizeAxis = chart->axes(Qt::Vertical).first();
    sizeAxis->setRange(0.0, static_cast<double>(largest) / scale * 1.1 + 1.0);
    sizeAxis->setTitleText(QString::fromLatin1(kUnits[unit]));
}

qsizetype THistoryForm::ScanAtPoint(const QPointF& point) const {
    const QList<QPointF> points = FPoints->points();
    for (qsizetype i = 0; i < points.size(); ++i)
        if (points[i] == point) return i;
    return -1;
}

void THistoryForm::OpenClick() {
    const auto selected = FScans->selectedItems();
    if (selected.size() == 1) OpenScan(selected[0]->data(scId, Qt::UserRole).toLongLong());
}

void THistoryForm::CompareClick() {
    const auto selected = FScans->selectedItems();
    if (selected.size() != 2) return;
    int64_t a = selected[0]->data(scId, Qt::UserRole).toLongLong();
    int64_t b = selected[1]->data(scId, Qt::UserRole).toLongLong();
    // The list is newest first: the lower row is the older scan.
    if (FScans->indexOfTopLevelItem(selected[0]) < FScans->indexOfTopLevelItem(selected[1]))
        std::swap(a, b);
    Compare(a, b);
}
