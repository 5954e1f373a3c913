// In this window: places "Scan Folder" in its band under the tree, and "Scan
// Selected" and "Show Folder" side by side under the folder list.
//
// The control aligner: an invisible widget, as a rule filling its panel, that
// lays out a list of sibling widgets in one row or column of cells every time
// its own bounds change. The aligner owns its entry list (Controls) and the
// entries; it never owns the widgets that the entries refer to.
//
// Use, from the code that builds a window:
//   auto* aligner = new TControlAligner(panel);   // alone in the panel's layout
//   aligner->Controls()->Add(ScanBtn);            // ScanBtn: a child of panel
// The arranged widgets are children of the same panel and outside any QLayout.
// A window built in several steps may bracket them with BeginLoading() and
// Loaded(); nothing is moved in between, and Loaded() lays out once.
//
// Behaviour:
// - a cell with negative Cells lies over the enabled weight cells before it;
//   disabled entries are passed over, as they are everywhere else;
// - giving an entry the widget that it already holds keeps it (only the other
//   entries are looked at for a duplicate);
// - while the grid is drawn at run time it is repainted after every layout
//   request, so that it follows the settings as well as the bounds;
// - only the outermost LockAlign forgets a pending layout, so a nested lock
//   cannot drop a change made under the outer one;
// - once the parent is being destroyed nothing is laid out any more.
// Guards: with enabled weight entries but none of Cells above 0 their cells
// are 0 wide (no division by zero), and the sharing out of space taken or
// left by the cell limits always ends (see ControlAlignerLayout.h).
#pragma once

#include "ui/ControlAlignerLayout.h"

#include <QObject>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TControlAligner;
class TControlAlignerCollection;
class TControlRefCollection;

// An entry that refers to a widget, or to none; the widget is not owned. The
// reference is checked by the entry's list (AcceptControl) unless the list's
// holder is being put together.
class TControlRefCollectionItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QWidget* Control READ Control WRITE SetControl)

public:
    explicit TControlRefCollectionItem(TControlRefCollection* collection);

    int Index() const;
    QWidget* Control() const { return FControl; }
    // A widget that the list refuses (its owner, or one that another entry
    // holds) leaves the entry empty, silently.
    virtual void SetControl(QWidget* value);

protected:
    TControlRefCollection* RefCollection() const { return FCollection; }

private:
    friend class TControlRefCollection;
    friend class TControlAlignerCollection;
    void StoreControl(QWidget* value);

    TControlRefCollection* FCollection;
    QWidget* FControl = nullptr;
};

// A list of widget references with an owner (not owned). It owns its items
// and follows the widgets they refer to: a widget that goes away leaves its
// entries empty.
class TControlRefCollection : public QObject {
    Q_OBJECT

public:
    explicit TControlRefCollection(QObject* owner = nullptr);
    ~TControlRefCollection() override;
    TControlRefCollection(const TControlRefCollection&) = delete;
    TControlRefCollection& operator=(const TControlRefCollection&) = delete;

    QObject* RefOwner() const { return FRefOwner; }
    int Count() const { return static_cast<int>(FItems.size()); }

    int IndexOfControl(const QObject* control) const;
    // What an entry may refer to: nullptr stays nullptr; the owner and a
    // widget that an entry other than `forItem` holds are refused (nullptr).
    QWidget* AcceptControl(QWidget* control,
                           const TControlRefCollectionItem* forItem = nullptr) const;

    // Called for every change of the list or of an entry; nothing here.
    virtual void ItemsChanged() {}

protected:
    // Whether the holder of the list is being put together, when references
    // are taken unchecked.
    virtual bool HolderLoading() const { return false; }
    // A widget that entries refer to is going away.
    virtual void ControlDestroyed(QObject* control);
    void EmptyEntriesOf(const QObject* control);
    void Watch(QWidget* control);
    void Unwatch(QWidget* control);

    std::vector<std::unique_ptr<TControlRefCollectionItem>> FItems;

private:
    friend class TControlRefCollectionItem;
    QObject* FRefOwner;
};

// One entry: a reference to a widget (or none) and how its cell is sized and
// where the widget goes in it. Every setter stores the value it is given and asks
// the aligner for a layout.
class TControlAlignerItem : public TControlRefCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int Cells READ Cells WRITE SetCells)
    Q_PROPERTY(ControlAlign::TCellsDecode CellsDecode READ CellsDecode WRITE SetCellsDecode)
    Q_PROPERTY(int CellsMinPixels READ CellsMinPixels WRITE SetCellsMinPixels)
    Q_PROPERTY(int CellsMaxPixels READ CellsMaxPixels WRITE SetCellsMaxPixels)
    Q_PROPERTY(ControlAlign::TControlInnerAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int AlignSpacing READ AlignSpacing WRITE SetAlignSpacing)
    Q_PROPERTY(ControlAlign::TCtrlOtherAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int AspRatHoriz READ AspRatHoriz WRITE SetAspRatHoriz)
    Q_PROPERTY(int AspRatVert READ AspRatVert WRITE SetAspRatVert)
    Q_PROPERTY(bool AspRatAllowEnlarge READ AspRatAllowEnlarge WRITE SetAspRatAllowEnlarge)
    Q_PROPERTY(int MinWidth READ MinWidth WRITE SetMinWidth)
    Q_PROPERTY(int MinHeight READ MinHeight WRITE SetMinHeight)
    Q_PROPERTY(int MaxWidth READ MaxWidth WRITE SetMaxWidth)
    Q_PROPERTY(int MaxHeight READ MaxHeight WRITE SetMaxHeight)

public:
    // Items are made by TControlAlignerCollection::Add and Insert.
    explicit TControlAlignerItem(TControlAlignerCollection* collection);

    TControlAlignerCollection* Collection() const;

    // The inherited check, then a layout.
    void SetControl(QWidget* value) override;

    int Cells() const { return FSettings.Cells; }
    void SetCells(int value);
    TCellsDecode CellsDecode() const { return FSettings.CellsDecode; }
    void SetCellsDecode(TCellsDecode value);
    // A negative limit is stored as 0, which means none.
    int CellsMinPixels() const { return FSettings.CellsMinPixels; }
    void SetCellsMinPixels(int value);
    int CellsMaxPixels() const { return FSettings.CellsMaxPixels; }
    void SetCellsMaxPixels(int value);
    TControlInnerAlign Align() const { return FSettings.Align; }
    void SetAlign(TControlInnerAlign value);
    int AlignSpacing() const { return FSettings.AlignSpacing; }
    void SetAlignSpacing(int value);
    TCtrlOtherAlignment Alignment() const { return FSettings.Alignment; }
    void SetAlignment(TCtrlOtherAlignment value);
    bool Enabled() const { return FSettings.Enabled; }
    void SetEnabled(bool value);
    int AspRatHoriz() const { return FSettings.AspRatHoriz; }
    void SetAspRatHoriz(int value);
    int AspRatVert() const { return FSettings.AspRatVert; }
    void SetAspRatVert(int value);
    bool AspRatAllowEnlarge() const { return FSettings.AspRatAllowEnlarge; }
    void SetAspRatAllowEnlarge(bool value);
    int MinWidth() const { return FSettings.MinWidth; }
    void SetMinWidth(int value);
    int MinHeight() const { return FSettings.MinHeight; }
    void SetMinHeight(int value);
    int MaxWidth() const { return FSettings.MaxWidth; }
    void SetMaxWidth(int value);
    int MaxHeight() const { return FSettings.MaxHeight; }
    void SetMaxHeight(int value);

    const TAlignerItemSettings& Settings() const { return FSettings; }
    // The cell's extent along the main direction from the last layout in
    // which the entry took part; negative for a cell over earlier cells.
    double CellSize() const { return FCellSize; }

    // Copies the control and the cell and placement settings, but not the
    // size limits (MinWidth..MaxHeight, CellsMinPixels, CellsMaxPixels).
    void Assign(const TControlAlignerItem& source);

    void SettingsChanged();

private:
    friend class TControlAligner;
    friend class TControlAlignerCollection;

    TAlignerItemSettings FSettings;
    double FCellSize = 0;
};

// The entries of one aligner, in layout order. It owns its items; every
// change of the list asks the owning aligner (if any) for one layout.
class TControlAlignerCollection : public TControlRefCollection {
    Q_OBJECT

public:
    // owner: the aligner served, not owned; none for a free-standing list to
    // be copied into an aligner with Assign.
    explicit TControlAlignerCollection(TControlAligner* owner = nullptr);
    ~TControlAlignerCollection() override;

    TControlAligner* Owner() const { return FOwner; }
    // Throws std::out_of_range for an index outside 0..Count()-1.
    TControlAlignerItem* Items(int index) const;

    TControlAlignerItem* Add(QWidget* control = nullptr);
    TControlAlignerItem* Insert(int index);
    void Delete(int index);
    void Move(int fromIndex, int toIndex);
    void Clear();
    // Makes this list a copy of source, entry by entry (TControlAlignerItem::Assign).
    void Assign(const TControlAlignerCollection& source);

    // Asks the owning aligner for a layout.
    void ItemsChanged() override;

protected:
    bool HolderLoading() const override;
    void ControlDestroyed(QObject* control) override;

private:
    friend class TControlAligner;
    friend class TControlAlignerItem;
    void Update();

    TControlAligner* FOwner;
};

class TControlAligner : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool StoreControlsProperty READ StoreControlsProperty WRITE SetStoreControlsProperty)
    Q_PROPERTY(ControlAlign::TDescendStoreControls DescendStoreControls READ DescendStoreControls
                   WRITE SetDescendStoreControls)
    Q_PROPERTY(TControlAlignerCollection* Controls READ Controls WRITE SetControls)
    Q_PROPERTY(
        ControlAlign::TCtrlMainAlignment MainAlignment READ MainAlignment WRITE SetMainAlignment)
    Q_PROPERTY(ControlAlign::TCtrlOtherAlignment OtherAlignment READ OtherAlignment WRITE
                   SetOtherAlignment)
    Q_PROPERTY(bool DrawGridAtRunTime READ DrawGridAtRunTime WRITE SetDrawGridAtRunTime)

public:
    // The cell routine of LayoutItems: the entry, the control's new bounds and
    // the cell (in the parent's coordinates; a null rectangle for an entry
    // without a control).
    using TCellRoutine = std::function<void(TControlAlignerItem& item, int x, int y, int w, int h,
                                            const QRect& cell)>;

    // A new aligner is 100 by 100 and lies below its siblings, so that the
    // widgets it arranges stay on top of it and get their clicks.
    explicit TControlAligner(QWidget* parent = nullptr);
    ~TControlAligner() override;

    TControlAlignerCollection* Controls() const { return FControls.get(); }
    // Copies the given list into Controls (a null pointer changes nothing).
    void SetControls(TControlAlignerCollection* value);
    TCtrlMainAlignment MainAlignment() const { return FMainAlignment; }
    void SetMainAlignment(TCtrlMainAlignment value);
    TCtrlOtherAlignment OtherAlignment() const { return FOtherAlignment; }
    void SetOtherAlignment(TCtrlOtherAlignment value);
    bool DrawGridAtRunTime() const { return FDrawGridAtRunTime; }
    void SetDrawGridAtRunTime(bool value);

    // ---- Persistence only: whether Controls belongs in a saved description
    // of the window. Nothing in the layout reads these; the window never
    // saves itself, and they are kept for writers of window descriptions.
    bool StoreControlsProperty() const { return FStoreControlsProperty; }
    void SetStoreControlsProperty(bool value) { FStoreControlsProperty = value; }
    TDescendStoreControls DescendStoreControls() const { return FDescendStoreControls; }
    void SetDescendStoreControls(TDescendStoreControls value) { FDescendStoreControls = value; }
    // Whether the window built from a base window's description counts this
    // aligner as taken over from the base (decides IsControlsStored).
    bool InheritedFromAncestor() const { return FInherited; }
    void SetInheritedFromAncestor(bool value) { FInherited = value; }
    // Whether Controls belongs in a saved description of the window (Qt's
    // STORED takes no function, so writers ask this).
    bool IsControlsStored() const;
    // ---- End of persistence only.

    // Lays out now, or once the lock is released or loading has ended.
    void RealignItems();
    // Lays out at once over the aligner's own bounds, then OnAfterAlign.
    void AlignItems();
    void LayoutItems(const QRect& rect, const TCellRoutine& cellRoutine);
    void LockAlign();
    void UnlockAlign();

    void BeginLoading();
    void Loaded();
    bool IsLoading() const { return FLoading; }
    bool IsDestroying() const { return FDestroying; }

Q_SIGNALS:
    void OnAfterAlign(QObject* Sender);

protected:
    // A widget that entries refer to is going away: they are emptied, with
    // at most one layout for all of them.
    virtual void Notification(QObject* component);

    bool event(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TControlAlignerCollection;
    void BoundsChanged();
    void WatchParent();
    void ParentDestroyed();

    bool FStoreControlsProperty = true;
    TDescendStoreControls FDescendStoreControls = dscObeyStoreControlsProp;
    std::unique_ptr<TControlAlignerCollection> FControls;
    TCtrlMainAlignment FMainAlignment = ctmHorizontal;
    TCtrlOtherAlignment FOtherAlignment = ctoCenter;
    bool FDrawGridAtRunTime = false;
    bool FInherited = false;
    int FLockCount = 0;
    bool FPending = false;
    bool FLoading = false;
    bool FDestroying = false;
    QRect FLaidOutBounds;
    QMetaObject::Connection FParentWatch;
};
