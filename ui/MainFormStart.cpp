// The folder or scan file that the command line names, opened once the
// window is shown.
#include "platform/Paths.h"
#include "ui/ListModelTexts.h"
#include "ui/MainForm.h"
#include "util/usutl.h"

#include <QMessageBox>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

void RefuseFolder(QWidget* parent, const std::string& path, const QString& reason) {
    QMessageBox::warning(parent, QStringLiteral("Quorvix"),
                         QStringLiteral("Cannot open the folder \u201c%1\u201d: %2.")
                             .arg(DisplayText(path), reason));
}

void RefuseFolder(QWidget* parent, const std::string& path, const char* reason) {
    RefuseFolder(parent, path, QString::fromLocal8Bit(reason));
}

} // namespace

void TMainForm::OpenFolderAtStart(const std::string& Path) {
    struct stat st;
    if (Path.empty() || ::stat(Path.c_str(), &st) != 0) {
        RefuseFolder(this, Path, std::strerror(Path.empty() ? ENOENT : errno));
        return;
    }
    if (S_ISREG(st.st_mode)) {
        // A file given for the folder is taken for a scan file.
        QString error;
        if (!OpenScanFile(Path, &error))
            RefuseFolder(this, Path,
                         QStringLiteral("it is not a folder, nor a scan file (%1)").arg(error));
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        RefuseFolder(this, Path, "it is not a folder");
        return;
    }
    // The tree holds real paths: a relative name or one through a link is
    // found under the folder it stands for.
    char* real = ::realpath(Path.c_str(), nullptr);
    if (real == nullptr) {
        RefuseFolder(this, Path, std::strerror(errno));
        return;
    }
    const std::string folder(real);
    std::free(real);
    DiskTreeView->SelectPath(folder);
    // The tree may stop short of the folder (a hidden name it does not list);
    // scanning the nearest folder it has would report another folder.
    if (IncludeTrailingChar(DiskTreeView->SelectedPath(), PathDelim) !=
        IncludeTrailingChar(folder, PathDelim)) {
        RefuseFolder(this, Path, "it is not in the folder tree");
        return;
    }
    ScanBtnClick();
}
