#include "ui/uDskTreeView.h"

#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "storage/ubuf.h"
#include "ui/FormPieces.h"
#include "ui/ListModelTexts.h"
#include "ui/uDirScan.h"
#include "util/usutl.h"

#include <QCollator>
#include <QPalette>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// The bytes of the node's name: a folder's name, or a drive's mount point.
constexpr int kNameRole = Qt::UserRole;
// Whether the node's sub-folders were read since the last rebuild.
constexpr int kLoadedRole = Qt::UserRole + 1;

std::vector<TMountEntry> GetDriveList(const std::string& mountTable,
                                      const std::string& labelFolder) {
    return GetDriveMounts(mountTable.c_str(), labelFolder.c_str());
}

QByteArray NodeName(const QTreeWidgetItem* node) {
    return node->data(0, kNameRole).toByteArray();
}

QTreeWidgetItem* FindSiblingByName(const QTreeWidgetItem* parent, std::string_view name) {
    // Linux names are case-sensitive: Foo and foo may be two folders, and only
    // the exact bytes name the one that was asked for.
    const QByteArray key(name.data(), static_cast<qsizetype>(name.size()));
    for (int i = 0; i < parent->childCount(); ++i)
        if (NodeName(parent->child(i)) == key) return parent->child(i);
    return nullptr;
}

} // namespace

TDiskTreeView::TDiskTreeView(QWidget* parent)
    : QTreeWidget(parent), FMountTable(DefaultMountTable), FLabelFolder(DefaultLabelFolder) {
    setColumnCount(1);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays as visible as with the focus.
    KeepSelectionColours(this);

    const QStyle* st = style();
    FDriveIcon = QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                  st->standardIcon(QStyle::SP_DriveHDIcon));
    FFolderIcon = QIcon::fromTheme(QStringLiteral("folder"), st->standardIcon(QStyle::SP_DirIcon));
    FFolderOpenIcon =
        QIcon::fromTheme(QStringLiteral("folder-open"), st->standardIcon(QStyle::SP_DirOpenIcon));

    connect(this, &QTreeWidget::itemExpanded, this, &TDiskTreeView::NodeExpanded);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TDiskTreeView::SelectionChanged);
}

void TDiskTreeView::SetMountTable(std::string mountTable, std::string labelFolder) {
    FMountTable = std::move(mountTable);
    FLabelFolder = std::move(labelFolder);
}

std::string TDiskTreeView::NodePath(const QTreeWidgetItem* Node) {
    TCharBuffer buf;
    for (const QTreeWidgetItem* n = Node; n != nullptr; n = n->parent()) {
        const QByteArray name = NodeName(n);
        const std::string_view bytes(name.constData(), static_cast<size_t>(name.size()));
        if (n->parent() != nullptr) {
            buf.InsertText(0, std::string_view(&PathDelim, 1));
            buf.InsertText(0, bytes);
        } else {
            // A drive's name is its mount point, which "/" already ends.
            buf.InsertText(0, IncludeTrailingChar(bytes, PathDelim));
        }
    }
    return buf.AsString();
}

std::string TDiskTreeView::SelectedPath() const {
    const auto selected = selectedItems();
    return selected.isEmpty() ? std::string() : NodePath(selected.first());
}

void TDiskTreeView::LoadDrives() {
    FOpenIconNode = nullptr;
    clear();
    for (const TMountEntry& drive : GetDriveList(FMountTable, FLabelFolder)) {
        auto* node = new QTreeWidgetItem(this);
        node->setText(0, DisplayText(drive.MountPoint) + QLatin1Char(' ') +
                             DisplayText(drive.DisplayName()));
        node->setData(0, kNameRole, QByteArray::fromStdString(drive.MountPoint));
        InitNode(node, false);
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    FDrivesLoaded = true;
    DoSelectionChanged();
}

void TDiskTreeView::EnsureDrivesLoaded() {
    if (!FDrivesLoaded) LoadDrives();
}

void TDiskTreeView::InitNode(QTreeWidgetItem* Node, bool Probe) {
    if (Probe)
        Node->setChildIndicatorPolicy(HasSubFolders(NodePath(Node))
                                          ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicator);
    Node->setData(0, kLoadedRole, false);
    Node->setIcon(0, Node->parent() == nullptr ? FDriveIcon : FFolderIcon);
}

bool TDiskTreeView::LoadChildren(QTreeWidgetItem* Node) {
    if (!Node->data(0, kLoadedRole).toBool()) {
        DoTreeEvent(dteBeginLoad);
        try {
            std::vector<std::string> names;
            try {
                GetSubFolders(NodePath(Node), names, gfNamesOnly);
            } catch (...) {
                // A read that failed counts as one that found nothing.
                names.clear();
            }

            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::vector<QString> shown;
            std::vector<QCollatorSortKey> keys;
            shown.reserve(names.size());
            keys.reserve(names.size());
            for (const std::string& n : names) {
                shown.push_back(DisplayText(n));
                // Some collations (C, C.UTF-8) order by code point whatever
                // the case setting: folded names ignore case under all of them.
                keys.push_back(collator.sortKey(shown.back().toCaseFolded()));
            }
            std::vector<size_t> order(names.size());
            std::iota(order.begin(), order.end(), size_t{0});
            // Names the collation ties (a and A) keep one order: their bytes'.
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                const int c = keys[a].compare(keys[b]);
                return c != 0 ? c < 0 : names[a] < names[b];
            });

            QList<QTreeWidgetItem*> children;
            children.reserve(static_cast<qsizetype>(names.size()));
            for (size_t i : order) {
                auto* child = new QTreeWidgetItem(QStringList(shown[i]));
                child->setData(0, kNameRole, QByteArray::fromStdString(names[i]));
                children.append(child);
            }
            Node->addChildren(children);
            for (QTreeWidgetItem* child : children)
                InitNode(child, true);
        } catch (...) {
            DoTreeEvent(dteEndLoad);
            throw;
        }
        DoTreeEvent(dteEndLoad);
        Node->setData(0, kLoadedRole, true);
        if (Node->childCount() == 0)
            Node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    }
    return Node->childCount() > 0;
}

void TDiskTreeView::NodeExpanded(QTreeWidgetItem* Node) {
    if (!LoadChildren(Node)) {
        Node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        Node->setExpanded(false);
    }
}

void TDiskTreeView::SelectPath(std::string_view Path) {
    EnsureDrivesLoaded();
    if (Path.empty()) return;
    const std::string s = IncludeTrailingChar(Path, PathDelim);

    // The drive: the longest mount point that is a leading part of the path
    // on whole names.
    QTreeWidgetItem* found = nullptr;
    size_t start = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* drive = topLevelItem(i);
        const QByteArray name = NodeName(drive);
        const std::string mount = IncludeTrailingChar(
            std::string_view(name.constData(), static_cast<size_t>(name.size())), PathDelim);
        if (s.starts_with(mount) && (found == nullptr || mount.size() > start)) {
            found = drive;
            start = mount.size();
        }
    }
    if (found == nullptr) return;

    QTreeWidgetItem* level = found;
    for (size_t p = s.find(PathDelim, start); p != std::string::npos;
         p = s.find(PathDelim, start)) {
        LoadChildren(level);
        QTreeWidgetItem* n = FindSiblingByName(level, std::string_view(s).substr(start, p - start));
        if (n == nullptr) break;
        found = level = n;
        start = p + 1;
    }

    for (QTreeWidgetItem* a = found->parent(); a != nullptr; a = a->parent())
        a->setExpanded(true);
    setCurrentItem(found);
    scrollToItem(found);
}

void TDiskTreeView::RefreshTree() {
    const std::string kept = SelectedPath();
    LoadDrives();
    SelectPath(kept);
}

void TDiskTreeView::showEvent(QShowEvent* event) {
    QTreeWidget::showEvent(event);
    EnsureDrivesLoaded();
}

void TDiskTreeView::SelectionChanged() {
    if (FOpenIconNode != nullptr) FOpenIconNode->setIcon(0, FFolderIcon);
    FOpenIconNode = nullptr;
    const auto selected = selectedItems();
    if (!selected.isEmpty() && selected.first()->parent() != nullptr) {
        FOpenIconNode = selected.first();
        FOpenIconNode->setIcon(0, FFolderOpenIcon);
    }
    DoSelectionChanged();
}

void TDiskTreeView::DoSelectionChanged() {
    Q_EMIT OnSelectionChanged(this);
}

void TDiskTreeView::DoTreeEvent(TDiskTreeViewEvent Event) {
    Q_EMIT OnTreeEvent(this, Event);
}
