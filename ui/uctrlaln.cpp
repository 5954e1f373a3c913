#include "ui/uctrlaln.h"

#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Brackets a group of changes so that they end in at most one layout; also
// when something in between throws.
class TAlignBatch {
public:
    explicit TAlignBatch(TControlAligner* aligner) : FAligner(aligner) {
        if (FAligner) FAligner->LockAlign();
    }
    ~TAlignBatch() {
        if (FAligner) FAligner->UnlockAlign();
    }
    TAlignBatch(const TAlignBatch&) = delete;
    TAlignBatch& operator=(const TAlignBatch&) = delete;

private:
    TControlAligner* FAligner;
};

TAlignRect ToAlignRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect ToQRect(const TAlignRect& r) {
    return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
}

void CheckIndex(int index, int count) {
    if (index < 0 || index >= count)
        throw std::out_of_range("control aligner: entry index " + std::to_string(index) +
                                " out of range");
}

} // namespace

// ---- TControlRefCollectionItem

TControlRefCollectionItem::TControlRefCollectionItem(TControlRefCollection* collection)
    : FCollection(collection) {}

int TControlRefCollectionItem::Index() const {
    if (!FCollection) return -1;
    for (int i = 0; i < FCollection->Count(); ++i)
        if (FCollection->FItems[static_cast<std::size_t>(i)].get() == this) return i;
    return -1;
}

void TControlRefCollectionItem::SetControl(QWidget* value) {
    // While the window is still being put together the references are taken
    // as they come; the duplicate check would see half-built lists.
    const bool loading = FCollection && FCollection->HolderLoading();
    StoreControl(loading || !FCollection ? value : FCollection->AcceptControl(value, this));
}

void TControlRefCollectionItem::StoreControl(QWidget* value) {
    QWidget* old = FControl;
    FControl = value;
    if (!FCollection) return;
    if (value) FCollection->Watch(value);
    if (old && old != value) FCollection->Unwatch(old);
}

// ---- TControlRefCollection

TControlRefCollection::TControlRefCollection(QObject* owner) : FRefOwner(owner) {}

TControlRefCollection::~TControlRefCollection() = default;

int TControlRefCollection::IndexOfControl(const QObject* control) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->FControl && static_cast<const QObject*>(FItems[i]->FControl) == control)
            return static_cast<int>(i);
    return -1;
}

QWidget* TControlRefCollection::AcceptControl(QWidget* control,
                                              const TControlRefCollectionItem* forItem) const {
    if (!control) return nullptr;
    if (FRefOwner && control == FRefOwner) return nullptr;
    for (const auto& item : FItems)
        if (item.get() != forItem && item->FControl == control) return nullptr;
    return control;
}

void TControlRefCollection::Watch(QWidget* control) {
    connect(control, &QObject::destroyed, this, &TControlRefCollection::ControlDestroyed,
            Qt::UniqueConnection);
}

void TControlRefCollection::Unwatch(QWidget* control) {
    if (IndexOfControl(control) < 0)
        disconnect(control, &QObject::destroyed, this, &TControlRefCollection::ControlDestroyed);
}

// Only the address is compared: the widget is half destroyed by now.
void TControlRefCollection::ControlDestroyed(QObject* control) {
    EmptyEntriesOf(control);
}

void TControlRefCollection::EmptyEntriesOf(const QObject* control) {
    for (const auto& item : FItems)
        if (item->FControl && static_cast<const QObject*>(item->FControl) == control) {
            // Dropped without Unwatch: the sender is in its destructor and
            // takes its connections with it.
            item->FControl = nullptr;
            ItemsChanged();
        }
}

// ---- TControlAlignerItem

TControlAlignerItem::TControlAlignerItem(TControlAlignerCollection* collection)
    : TControlRefCollectionItem(collection) {}

TControlAlignerCollection* TControlAlignerItem::Collection() const {
    return static_cast<TControlAlignerCollection*>(RefCollection());
}

void TControlAlignerItem::SetControl(QWidget* value) {
    TControlRefCollectionItem::SetControl(value);
    SettingsChanged();
}

void TControlAlignerItem::SetCells(int value) {
    FSettings.Cells = value;
    SettingsChanged();
}

void TControlAlignerItem::SetCellsDecode(TCellsDecode value) {
    FSettings.CellsDecode = value;
    SettingsChanged();
}

void TControlAlignerItem::SetCellsMinPixels(int value) {
    FSettings.CellsMinPixels = std::max(value, 0);
    SettingsChanged();
}

void TControlAlignerItem::SetCellsMaxPixels(int value) {
    FSettings.CellsMaxPixels = std::max(value, 0);
    SettingsChanged();
}

void TControlAlignerItem::SetAlign(TControlInnerAlign value) {
    FSettings.Align = value;
    SettingsChanged();
}

void TControlAlignerItem::SetAlignSpacing(int value) {
    FSettings.AlignSpacing = value;
    SettingsChanged();
}

void TControlAlignerItem::SetAlignment(TCtrlOtherAlignment value) {
    FSettings.Alignment = value;
    SettingsChanged();
}

void TControlAlignerItem::SetEnabled(bool value) {
    FSettings.Enabled = value;
    SettingsChanged();
}

void TControlAlignerItem::SetAspRatHoriz(int value) {
    FSettings.AspRatHoriz = value;
    SettingsChanged();
}

void TControlAlignerItem::SetAspRatVert(int value) {
    FSettings.AspRatVert = value;
    SettingsChanged();
}

void TControlAlignerItem::SetAspRatAllowEnlarge(bool value) {
    FSettings.AspRatAllowEnlarge = value;
    SettingsChanged();
}

void TControlAlignerItem::SetMinWidth(int value) {
    FSettings.MinWidth = value;
    SettingsChanged();
}

void TControlAlignerItem::SetMinHeight(int value) {
    FSettings.MinHeight = value;
    SettingsChanged();
}

void TControlAlignerItem::SetMaxWidth(int value) {
    FSettings.MaxWidth = value;
    SettingsChanged();
}

void TControlAlignerItem::SetMaxHeight(int value) {
    FSettings.MaxHeight = value;
    SettingsChanged();
}

void TControlAlignerItem::Assign(const TControlAlignerItem& source) {
    if (&source == this) return;
    TAlignBatch batch(Collection() ? Collection()->Owner() : nullptr);
    SetControl(source.Control());
    const TAlignerItemSettings& s = source.FSettings;
    FSettings.Cells = s.Cells;
    FSettings.CellsDecode = s.CellsDecode;
    FSettings.Align = s.Align;
    FSettings.AlignSpacing = s.AlignSpacing;
    FSettings.Enabled = s.Enabled;
    FSettings.Alignment = s.Alignment;
    FSettings.AspRatVert = s.AspRatVert;
    FSettings.AspRatHoriz = s.AspRatHoriz;
    FSettings.AspRatAllowEnlarge = s.AspRatAllowEnlarge;
    SettingsChanged();
}

void TControlAlignerItem::SettingsChanged() {
    if (Collection()) Collection()->ItemsChanged();
}

// ---- TControlAlignerCollection

TControlAlignerCollection::TControlAlignerCollection(TControlAligner* owner)
    : TControlRefCollection(owner), FOwner(owner) {}

// The items go without asking for a layout: the owner is going away too.
TControlAlignerCollection::~TControlAlignerCollection() = default;

TControlAlignerItem* TControlAlignerCollection::Items(int index) const {
    CheckIndex(index, Count());
    return static_cast<TControlAlignerItem*>(FItems[static_cast<std::size_t>(index)].get());
}

TControlAlignerItem* TControlAlignerCollection::Add(QWidget* control) {
    TAlignBatch batch(FOwner);
    TControlAlignerItem* item = Insert(Count());
    if (control) item->SetControl(control);
    return item;
}

TControlAlignerItem* TControlAlignerCollection::Insert(int index) {
    if (index < 0 || index > Count()) CheckIndex(index, Count());
    auto item = std::make_unique<TControlAlignerItem>(this);
    TControlAlignerItem* result = item.get();
    FItems.insert(FItems.begin() + index, std::move(item));
    Update();
    return result;
}

void TControlAlignerCollection::Delete(int index) {
    CheckIndex(index, Count());
    std::unique_ptr<TControlRefCollectionItem> item =
        std::move(FItems[static_cast<std::size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    if (item->FControl) Unwatch(item->FControl);
    Update();
}

void TControlAlignerCollection::Move(int fromIndex, int toIndex) {
    CheckIndex(fromIndex, Count());
    CheckIndex(toIndex, Count());
    const auto from = FItems.begin() + fromIndex;
    const auto to = FItems.begin() + toIndex;
    if (from < to)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    Update();
}

void TControlAlignerCollection::Clear() {
    std::vector<std::unique_ptr<TControlRefCollectionItem>> old;
    old.swap(FItems);
    for (const auto& item : old)
        if (item->FControl) Unwatch(item->FControl);
    Update();
}

void TControlAlignerCollection::Assign(const TControlAlignerCollection& source) {
    if (&source == this) return;
    TAlignBatch batch(FOwner);
    Clear();
    for (const auto& item : source.FItems)
        Add()->Assign(static_cast<const TControlAlignerItem&>(*item));
}

void TControlAlignerCollection::ItemsChanged() {
    if (FOwner) FOwner->RealignItems();
}

void TControlAlignerCollection::Update() {
    ItemsChanged();
}

bool TControlAlignerCollection::HolderLoading() const {
    return FOwner && FOwner->IsLoading();
}

void TControlAlignerCollection::ControlDestroyed(QObject* control) {
    // The aligner empties the entries with one layout for all of them.
    if (FOwner)
        FOwner->Notification(control);
    else
        EmptyEntriesOf(control);
}

// ---- TControlAligner

TControlAligner::TControlAligner(QWidget* parent)
    : QWidget(parent), FControls(std::make_unique<TControlAlignerCollection>(this)) {
    resize(100, 100);
    WatchParent();
}

TControlAligner::~TControlAligner() {
    FDestroying = true;
    FControls.reset();
}

void TControlAligner::SetControls(TControlAlignerCollection* value) {
    if (value) FControls->Assign(*value);
}

void TControlAligner::SetMainAlignment(TCtrlMainAlignment value) {
    FMainAlignment = value;
    RealignItems();
}

void TControlAligner::SetOtherAlignment(TCtrlOtherAlignment value) {
    FOtherAlignment = value;
    RealignItems();
}

void TControlAligner::SetDrawGridAtRunTime(bool value) {
    FDrawGridAtRunTime = value;
    update();
}

bool TControlAligner::IsControlsStored() const {
    if (!FInherited) return true;
    return FDescendStoreControls == dscObeyStoreControlsProp && FStoreControlsProperty;
}

void TControlAligner::RealignItems() {
    if (FLockCount > 0 || FLoading)
        FPending = true;
    else
        AlignItems();
    if (FDrawGridAtRunTime) update();
}

void TControlAligner::AlignItems() {
    if (FLoading || FDestroying) return;
    FLaidOutBounds = geometry();
    LayoutItems(FLaidOutBounds,
                [](TControlAlignerItem& item, int x, int y, int w, int h, const QRect&) {
                    // A cell narrower than twice the spacing offers a negative size,
                    // which no widget can take.
                    if (QWidget* control = item.Control())
                        control->setGeometry(x, y, std::max(w, 0), std::max(h, 0));
                });
    if (!FDestroying) Q_EMIT OnAfterAlign(this);
}

void TControlAligner::LayoutItems(const QRect& rect, const TCellRoutine& cellRoutine) {
    // Guarded, because a routine that moves widgets can run code that edits
    // the list under our feet.
    std::vector<QPointer<TControlAlignerItem>> items;
    std::vector<TLayoutEntry> entries;
    items.reserve(static_cast<std::size_t>(FControls->Count()));
    entries.reserve(items.capacity());
    for (int i = 0; i < FControls->Count(); ++i) {
        TControlAlignerItem* item = FControls->Items(i);
        items.emplace_back(item);
        TLayoutEntry e;
        e.Settings = item->Settings();
        e.CellSize = item->FCellSize;
        if (const QWidget* control = item->Control()) {
            e.HasControl = true;
            e.Width = control->width();
            e.Height = control->height();
        }
        entries.push_back(e);
    }

    const std::vector<TCellPlacement> placements =
        PlaceCells(entries, FMainAlignment, FOtherAlignment, ToAlignRect(rect));
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]->FCellSize = entries[i].CellSize;
    for (const TCellPlacement& p : placements)
        if (TControlAlignerItem* item = items[p.Index])
            cellRoutine(*item, p.X, p.Y, p.W, p.H, ToQRect(p.Cell));
}

void TControlAligner::LockAlign() {
    // Only the outermost lock forgets an earlier request; a nested one
    // would otherwise drop a change made under the outer lock.
    if (FLockCount++ == 0) FPending = false;
}

void TControlAligner::UnlockAlign() {
    --FLockCount;
    if (FLockCount == 0 && FPending) RealignItems();
}

void TControlAligner::BeginLoading() {
    FLoading = true;
}

void TControlAligner::Loaded() {
    FLoading = false;
    RealignItems();
}

void TControlAligner::Notification(QObject* component) {
    TAlignBatch batch(this);
    FControls->EmptyEntriesOf(component);
}

bool TControlAligner::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) WatchParent();
    return QWidget::event(e);
}

void TControlAligner::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    BoundsChanged();
}

void TControlAligner::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    BoundsChanged();
}

// Qt reports one change of the bounds as a move and a resize; the second
// finds the bounds already laid out.
void TControlAligner::BoundsChanged() {
    if (geometry() != FLaidOutBounds) AlignItems();
}

void TControlAligner::WatchParent() {
    disconnect(FParentWatch);
    FParentWatch = {};
    // Below the siblings that it arranges: it must neither cover them nor
    // take their clicks.
    lower();
    if (QWidget* parent = parentWidget())
        FParentWatch =
            connect(parent, &QObject::destroyed, this, &TControlAligner::ParentDestroyed);
}

// The parent deletes its children one by one after this: none of them is to
// be laid out again.
void TControlAligner::ParentDestroyed() {
    FDestroying = true;
}

void TControlAligner::paintEvent(QPaintEvent*) {
    if (!FDrawGridAtRunTime) return;
    QPainter painter(this);
    QPen pen(QColor(128, 0, 128));
    pen.setWidth(1);
    pen.setStyle(Qt::DashDotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt's outline of a w-wide rectangle covers w + 1 pixels.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    pen.setColor(QColor(128, 128, 0));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    const QPoint origin = pos();
    LayoutItems(geometry(),
                [&painter, origin](TControlAlignerItem&, int, int, int, int, const QRect& cell) {
                    if (!cell.isEmpty())
                        painter.drawRect(cell.translated(-origin).adjusted(0, 0, -1, -1));
                });
}
