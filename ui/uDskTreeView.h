// The tree of drives (mounted filesystems) and folders in which the user picks
// what to scan. It fills itself: drive nodes when first shown, a node's
// sub-folders when it is first opened. The view owns its items; each item
// holds the bytes of its name, the shown text is for display only.
#pragma once

#include <QIcon>
#include <QTreeWidget>

#include <cstdint>
#include <string>
#include <string_view>

enum TDiskTreeViewEvent : uint8_t { dteBeginLoad, dteEndLoad };

class TDiskTreeView : public QTreeWidget {
    Q_OBJECT

public:
    explicit TDiskTreeView(QWidget* parent = nullptr);

    // Where the drives come from; the machine's mount table and udev's label
    // links unless set. Takes effect at the next build of the drive nodes.
    void SetMountTable(std::string mountTable, std::string labelFolder = {});

    // The path of the selected node, ending with "/"; empty when none is.
    std::string SelectedPath() const;
    // Selects the deepest node that matches a leading part of Path, reading
    // the folders on the way; nothing changes when no drive matches.
    void SelectPath(std::string_view Path);
    // Rebuilds the tree and selects the former selection again.
    void RefreshTree();

    bool DrivesLoaded() const { return FDrivesLoaded; }

    // The path of a node, from the bytes of its names, ending with "/".
    static std::string NodePath(const QTreeWidgetItem* Node);

Q_SIGNALS:
    void OnSelectionChanged(TDiskTreeView* Sender);
    // Around every read of a node's sub-folders.
    void OnTreeEvent(TDiskTreeView* Sender, TDiskTreeViewEvent Event);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadDrives();
    void EnsureDrivesLoaded();
    bool LoadChildren(QTreeWidgetItem* Node);
    void InitNode(QTreeWidgetItem* Node, bool Probe);
    void NodeExpanded(QTreeWidgetItem* Node);
    void SelectionChanged();
    void DoSelectionChanged();
    void DoTreeEvent(TDiskTreeViewEvent Event);

    std::string FMountTable;
    std::string FLabelFolder;
    bool FDrivesLoaded = false;
    QIcon FDriveIcon;
    QIcon FFolderIcon;
    QIcon FFolderOpenIcon;
    // The folder node that shows the open icon: the selected one.
    QTreeWidgetItem* FOpenIconNode = nullptr;
};
