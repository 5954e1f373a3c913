// The window over a scan file: the file's tree is walked by the same engine
// as a folder, and the results are shown as those of a folder scanned here.
// The paths in them belong to the machine that wrote the file, so the
// actions on the file system are taken only for paths that exist here.
#include "scan/FolderAndExtInfo.h"
#include "scanfile/ScanFileScan.h"
#include "scanfile/ScanFileStreamSearch.h"
#include "ui/ListModelTexts.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>

#include <sys/stat.h>

struct TMainForm::TScanFileSource {
    std::string File;
    std::string Root;
    QString Title;
    int64_t Timestamp = -1;
    TScanFileStream Stream; // read by the walk, once
};

bool TMainForm::OpenScanFile(const std::string& File, QString* Error, const QString& Title) {
    auto source = std::make_shared<TScanFileSource>();
    source->File = File;
    source->Title = Title;
    const auto refuse = [&] {
        const QString text = DisplayText(source->Stream.Error().Text());
        if (Error)
            *Error = text;
        else
            QMessageBox::warning(this, QStringLiteral("Quorvix"),
                                 QStringLiteral("Cannot open the scan file \u201c%1\u201d: %2")
                                     .arg(DisplayText(File), text));
        return false;
    };
    if (FolderInfo->Busy()) {
        if (Error) *Error = QStringLiteral("a scan is running");
        return false;
    }
    if (!source->Stream.Open(File)) return refuse();
    source->Root = source->Stream.RootName();
    source->Timestamp = source->Stream.Timestamp();
    // The rest of the file is read by the walk: a fault in it shows only now.
    RunScan(TScanSource{source->Root, source});
    if (source->Stream.Failed()) {
        // Not a stopped scan: no result line, as before any scan.
        StatusPanels[1]->SetFullText(QString());
        return refuse();
    }
    return true;
}

bool TMainForm::WalkSource(const TScanSource& Source) {
    // The records hold their own copies of a scan file's names.
    return Source.File ? ScanFromFile(*FolderInfo, Source.File->Stream)
                       : FolderInfo->Scan(Source.Folder);
}

void TMainForm::ShowScanFileInStatus() {
    if (!FScanFile) return;
    // A title says when its scan was made itself.
    if (!FScanFile->Title.isEmpty()) {
        StatusPanels[0]->SetFullText(
            QStringLiteral("%1: %2").arg(FScanFile->Title, DisplayText(FScanFile->Root)));
        return;
    }
    const QString date =
        FScanFile->Timestamp < 0
            ? QStringLiteral("of an unknown date")
            : QStringLiteral("of ") + QDateTime::fromSecsSinceEpoch(FScanFile->Timestamp)
                                          .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    StatusPanels[0]->SetFullText(
        QStringLiteral("Scan file %1: %2, %3")
            .arg(DisplayText(FScanFile->File), DisplayText(FScanFile->Root), date));
}

bool TMainForm::PathIsHere(const std::string& Path) {
    struct stat st;
    if (!FScanFile || ::lstat(Path.c_str(), &st) == 0) return true;
    QMessageBox::information(
        this, QStringLiteral("Quorvix"),
        QStringLiteral("\u201c%1\u201d is not on this computer: the scan came from the file "
                       "\u201c%2\u201d.")
            .arg(DisplayText(Path), DisplayText(FScanFile->File)));
    return false;
}

const std::string& TMainForm::ScanFileShown() const {
    static const std::string none;
    return FScanFile ? FScanFile->File : none;
}
