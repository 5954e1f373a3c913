// The main window's side of the scan history: "Scan History" and its key,
// the history window listing the stored scans of the folder shown, a stored
// scan opened as a scan file is, a folder of the growth list selected in
// the folder list, and "Keep Scans", which stores each scan of a folder.
#include "scan/FolderAndExtInfo.h"
#include "store/StoredScanMaker.h"
#include "ui/HistoryForm.h"
#include "ui/ListModelTexts.h"
#include "ui/MainForm.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QThread>

#include <ctime>

namespace {

// The store names a folder without its closing '/'.
std::string StoredFolderName(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

void TMainForm::CreateHistory() {
    HistoryForm = new THistoryForm(this);
    HistoryForm->SetStore(TWindowSettings::HistoryStore());
    HistoryForm->OpenScanFile = [this](const std::string& file, const QString& title) {
        return OpenScanFile(file, nullptr, title);
    };
    connect(HistoryForm, &THistoryForm::FolderActivated, this, &TMainForm::TreemapFolderActivated);

    ShowHistory1 = PopupMenu1->addAction(QStringLiteral("Scan History"));
    ShowHistory1->setObjectName(QStringLiteral("ShowHistory1"));
    ShowHistory1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    ShowHistory1->setShortcutContext(Qt::WindowShortcut);
    addAction(ShowHistory1);
    connect(ShowHistory1, &QAction::triggered, this, [this] {
        HistoryForm->SetFolder(StoredFolderName(std::string(FolderInfo->RootPath())));
        HistoryForm->SetChartFolder(SelectedFolderPath());
        HistoryForm->Refresh();
        HistoryForm->show();
        HistoryForm->raise();
        HistoryForm->activateWindow();
    });
}

void TMainForm::CreateKeepScans() {
    KeepScans1 = new QAction(QStringLiteral("Keep Scans"), this);
    KeepScans1->setObjectName(QStringLiteral("KeepScans1"));
    KeepScans1->setCheckable(true);
    KeepScans1->setChecked(TWindowSettings::KeepScans());
    KeepScans1->setToolTip(
        QStringLiteral("Store every scan of a folder; the last %1 of each are kept")
            .arg(ScansKept));
    connect(KeepScans1, &QAction::triggered, this,
            [this] { TWindowSettings::SetKeepScans(KeepScans1->isChecked()); });
}

void TMainForm::StartKeeping(const std::string& Folder) {
    FKeeper.reset();
    if (!KeepScans1->isChecked()) return;
    try {
        FKeeper = std::make_unique<TStoredScanMaker>(StoredFolderName(Folder));
    } catch (const TStoreError& e) {
        StatusBar->showMessage(
            QStringLiteral("Cannot keep the scan: %1").arg(DisplayText(e.what())));
        return;
    }
    FolderInfo->Observer = FKeeper->Observer();
    FKeepStarted = static_cast<int64_t>(std::time(nullptr));
}

void TMainForm::KeepScan(bool Done) {
    FolderInfo->Observer = nullptr;
    const std::unique_ptr<TStoredScanMaker> maker = std::move(FKeeper);
    if (!maker || !Done) return;
    const auto fail = [this](const QString& why) {
        const QString text = QStringLiteral("Cannot keep the scan: %1").arg(why);
        StatusBar->showMessage(text);
        Q_EMIT ScanKept(text);
    };
    TScanToStore scan;
    try {
        if (maker->Failed()) throw TStoreError("the scan file could not be recorded");
        scan = maker->Make(*FolderInfo, FKeepStarted, static_cast<int64_t>(std::time(nullptr)));
    } catch (const TStoreError& e) {
        fail(DisplayText(e.what()));
        return;
    }
    WaitForKeeping();
    // The scan is a copy: the thread touches nothing of the window but the
    // queued answer, which is dropped if the window has gone.
    FKeepThread = QThread::create([this, fail, scan = std::move(scan)] {
        QString error;
        try {
            const auto store = TScanStore::Open(TScanStore::DefaultLocation());
            store->Store(scan);
            store->Keep(ScansKept, scan.Scan.Host, scan.Scan.Folder);
        } catch (const TStoreError& e) {
            error = DisplayText(e.what());
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, error, fail] {
                if (error.isEmpty())
                    Q_EMIT ScanKept(QString());
                else
                    fail(error);
            },
            Qt::QueuedConnection);
    });
    FKeepThread->setObjectName(QStringLiteral("KeepScanThread"));
    FKeepThread->start(QThread::LowPriority);
}

void TMainForm::WaitForKeeping() {
    if (!FKeepThread) return;
    FKeepThread->wait();
    delete FKeepThread;
    FKeepThread = nullptr;
}
