// The treemap's own window: the files below one folder of the last scan as
// tiles nested by folder, coloured by type, with the folder's path above and
// the hovered tile's path and size below. It reads the engine's records in
// slices and never changes them. It owns its view and the colours;
// it holds views of the engine's texts, so Clear() must run before every scan.
// It acts on nothing itself: clicks and menu choices leave as signals with
// the record's path bytes, for the main window to act on.
#pragma once

#include "ui/ListModelTexts.h"
#include "ui/TreemapColors.h"
#include "ui/TreemapSource.h"

#include <QByteArray>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QMenu;
class QTimer;
class TFolderAndExtInfo;
class TTreemapView;

// Where the treemap's window goes, in screen coordinates with its frame: on
// the side of main with more of the screen's area, at least 40 % of its width
// (and leastWidth) wide; beside main where that side has the room, else over
// main at that side's edge of the screen. size is the window's own.
QRect TreemapPlace(const QRect& area, const QRect& main, QSize size, int leastWidth);

class TTreemapForm final : public QWidget {
    Q_OBJECT

public:
    explicit TTreemapForm(QWidget* parent = nullptr);
    ~TTreemapForm() override;

    // After every scan: picks the colours from the whole scan's types, for
    // the map and for the swatches of the extension lists.
    void ScanFinished(const TFolderAndExtInfo& info);
    const TTreemapColors& Colors() const { return FColors; }

    // Shows folder record folderIndex of info's Folders, or the scan's root
    // for -1; a scan that has not run shows a hint. Returns at once.
    void ShowFolder(const TFolderAndExtInfo& info, int folderIndex);
    // Files of the type ext (case ignored; empty for files without one)
    // stand out until ClearHighlight.
    void HighlightExtension(const QByteArray& ext);
    void ClearHighlight();
    // The form of the sizes in the header and the status line.
    void SetSizeUnits(TSizeUnits units);
    // Forgets the folder and shows the hint; afterwards no engine text is read.
    void Clear();

    // The folder shown: its record index (-1 the root) or nothing.
    std::optional<int> ShownFolder() const { return FShown; }

    TTreemapView* View = nullptr;
    QLabel* Header = nullptr;
    QLabel* Status = nullptr;

Q_SIGNALS:
    // A file's tile was clicked: its type (as the folder's record spells it)
    // and its path.
    void ExtensionClicked(const QByteArray& ext);
    void FileClicked(const QByteArray& path);
    // A sub-folder's group was double-clicked.
    void FolderActivated(const QByteArray& path);
    void ShowInFolderRequested(const QByteArray& path);
    void ShowFolderRequested(const QByteArray& path);
    void CopyPathRequested(const QByteArray& path);
    // The window is about to be closed by the user, with its last geometry.
    void Closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void GatherSlice();
    // The shown folder's path, shortened in the middle, and its size, whole.
    void ShowHeader();
    void ApplyHighlight();
    QByteArray NodePath(int32_t node) const;
    void NodeHovered(int32_t node);
    void NodeClicked(int32_t node);
    void NodeDoubleClicked(int32_t node);
    void NodeMenuRequested(int32_t node, QPoint globalPos);

    TTreemapColors FColors;
    TTreemapSource FSource;
    std::vector<std::string_view> FExtTexts;
    QTimer* FSliceTimer = nullptr;
    std::optional<int> FShown;
    std::optional<std::string> FHighlight;
    TSizeUnits FSizeUnits = TSizeUnits::Exact;
    int32_t FHovered = -1; // the node the status line names
};
