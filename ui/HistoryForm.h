// The window of stored scans: the scans kept in a store (the default one,
// or a file or PostgreSQL URI given), newest first, of one folder or of
// all; "Open" hands the chosen scan's scan file to the main window, and
// "Compare with ..." on two scans fills the growth list, largest growth
// first. The form owns its store connection, opened anew on each Refresh;
// it acts on nothing of the main window itself: opening and selecting a
// folder leave through the callback and the signal. Beside the lists a
// chart draws a folder's size over its stored scans (the folder listed, or
// one below it that the main window has selected): a point tells its scan's
// time and size when pointed at, and opens the scan when clicked.
#pragma once

#include <QByteArray>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QChartView;
class QLabel;
class QScatterSeries;
class QLineSeries;
class QLineEdit;
class QPushButton;
class QTemporaryDir;
class QTimer;
class QTreeWidget;
struct TStoredScan;
class TScanStore;

class THistoryForm final : public QWidget {
    Q_OBJECT

public:
    explicit THistoryForm(QWidget* parent = nullptr);
    ~THistoryForm() override;

    // The store read: a SQLite file or a postgresql:// URI; empty for the
    // default store. Shown with any password masked; one typed into the
    // window is remembered in the settings, without its password.
    void SetStore(const std::string& where);
    // Only the scans of this folder (a full path); empty for all.
    void SetFolder(const std::string& folder);
    // The folder whose size the chart draws over those scans: the folder
    // listed or one below it (a full path); empty for the one listed. Read
    // by the next Refresh.
    void SetChartFolder(const std::string& folder);
    // The same, drawn at once when the window is shown; a selection that
    // moves row by row reads the store once it rests.
    void FollowFolder(const std::string& folder);
    // Reads the list of stored scans again; false with the reason shown in
    // the window when the store cannot be read.
    bool Refresh();

    // Opens a scan file in the main window, title naming it there; given by
    // the main window. The file is this form's and lives until the next
    // open or the form's end.
    std::function<bool(const std::string& file, const QString& title)> OpenScanFile;

    // Opens the stored scan id, as "Open" does.
    bool OpenScan(int64_t id);
    // Compares stored scan then with now into the growth list.
    bool Compare(int64_t then, int64_t now);

Q_SIGNALS:
    // A row of the growth list activated: the folder's full path.
    void FolderActivated(const QByteArray& path);

private:
    void OpenClick();
    void CompareClick();
    void ShowError(const QString& text);
    // The chart of the scans listed of one host and folder: the folder
    // given, or the newest scan's when all are listed; the size of the
    // chart's folder below it, read from store, where one is set.
    void DrawChart(const std::vector<TStoredScan>& scans, TScanStore* store);
    // The chart again, from the store, for the chart's folder now set.
    void RedrawChart();
    // The index in FPointScans of a point of the chart, or -1.
    qsizetype ScanAtPoint(const QPointF& point) const;
    std::string Location() const;
    // The store, to be read: never made here. TStoreError when it cannot be.
    std::unique_ptr<TScanStore> OpenToRead() const;
    // The scans of the folder listed (of all, when none is set), newest first.
    std::vector<TStoredScan> ListedScans(TScanStore& store) const;
    // A store typed into the window becomes the one read.
    void TakeTypedStore();

    QLineEdit* FStoreEdit = nullptr;
    QTreeWidget* FScans = nullptr;
    QPushButton* FOpen = nullptr;
    QPushButton* FCompare = nullptr;
    QLabel* FMessage = nullptr;
    QTreeWidget* FGrowth = nullptr;
    QChartView* FChart = nullptr;
    QLineSeries* FLine = nullptr;
    QScatterSeries* FPoints = nullptr;
    struct TPointScan {
        int64_t Id, Started, Size; // the chart folder's size in scan Id
    };
    std::vector<TPointScan> FPointScans; // the scan of each point, in order
    std::string FStore;                  // the store to open, its password kept for this session
    std::string FFolder;
    std::string FChartFolder;
    QTimer* FChartTimer = nullptr;
    std::unique_ptr<QTemporaryDir> FFiles; // the opened scans' files
};
