// The control aligner: the cell arithmetic as a table of rows and columns,
// and the widget on real buttons offscreen (moving, loading, locking, and
// emptying an entry whose button is destroyed).
#include "ui/uctrlaln.h"

#include <QMetaEnum>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <climits>
#include <memory>
#include <vector>

namespace {

// The default size is that of the 130x25 button used in TBar, so table rows with the same width as
// a shown bar should give the same positions as the real widgets.
struct TEntryCase {
    TAlignerItemSettings Settings;
    bool HasControl = true;
    int Width = 130;
    int Height = 25;
};

// Expected holds one placement for each enabled entry, in entry order, and its Index is the
// entry's place in Entries. A disabled entry is therefore left out and makes a gap in the indexes,
// such as 0 then 2. Main and Other come last so that a row can omit them and get a centred
// horizontal bar.
struct TLayoutCase {
    const char* Name;
    TAlignRect Rect;
    std::vector<TEntryCase> Entries;
    std::vector<TCellPlacement> Expected;
    TCtrlMainAlignment Main = ctmHorizontal;
    TCtrlOtherAlignment Other = ctoCenter;
};

// An entry with nothing set has weight 1 and a centred control that keeps its own size.
constexpr TAlignerItemSettings Weight{};
// The cell is n pixels wide and is taken off the row before the weights share what remains:
// Pixels(100) beside one Weight in a row of 300 gives 0-100 and 100-300.
constexpr TAlignerItemSettings Pixels(int n) {
    return {.Cells = n, .CellsDecode = cdPixels};
}
// Here n is a weight. A zero weight gives an empty cell, and a negative one lays the cell back
// over the ones before it, counted in units of weight: with weights 2, 1 and -2 in 300 pixels a
// unit is 100, so the last cell covers 100-300 and starts inside the first.
constexpr TAlignerItemSettings Cells(int n) {
    return {.Cells = n};
}
// The 20 pixel width lets the control fit into most of the cells tried, so its centred X shows
// where the cell lies.
TEntryCase Small(TAlignerItemSettings s) {
    return {s, true, 20, 25};
}

// A placement reads index, X, Y, width, height and then the cell as left, top, right, bottom.
// Edges are worked out from the fractional sizes and rounded down, so no pixel is lost at the end:
// 343 over two equal weights splits at 171.5, which gives 0-171 and 171-343. The controls then sit
// at (171 - 130) / 2 = 20 and 171 + (172 - 130) / 2 = 192.
const std::vector<TLayoutCase>& LayoutCases() {
    // The two kinds of limit settle a conflict in opposite ways: CellsMinPixels 200 with
    // CellsMaxPixels 100 gives a cell of 100, while MinWidth 80 with MaxWidth 50 gives a control
    // of 80. Space that a limit frees goes back to the other weights: a cell capped at 50 in 300
    // leaves 250, or 125 for each of two others. Pixel sizes and lower limits may push cells past
    // the row, as 200 + 50 + 200 does by ending at 450.
    static const std::vector<TLayoutCase> cases = {
        {"first bar", {0, 0, 190, 43}, {{Weight}}, {{0, 30, 9, 130, 25, {0, 0, 190, 43}}}},
        {"second bar",
         {0, 0, 343, 43},
         {{Weight}, {Weight}},
         {{0, 20, 9, 130, 25, {0, 0, 171, 43}}, {1, 192, 9, 130, 25, {171, 0, 343, 43}}}},
        {"three equal cells end at the edge",
         {0, 0, 100, 20},
         {{Weight, true, 10, 10}, {Weight, true, 10, 10}, {Weight, true, 10, 10}},
         {{0, 11, 5, 10, 10, {0, 0, 33, 20}},
          {1, 44, 5, 10, 10, {33, 0, 66, 20}},
          {2, 78, 5, 10, 10, {66, 0, 100, 20}}}},
        {"pixel cell then weight cell",
         {0, 0, 300, 43},
         {Small(Pixels(100)), Small(Weight)},
         {{0, 40, 9, 20, 25, {0, 0, 100, 43}}, {1, 190, 9, 20, 25, {100, 0, 300, 43}}}},
        {"pixel cells wider than the row",
         {0, 0, 300, 43},
         {Small(Pixels(200)), Small(Weight), Small(Pixels(200))},
         {{0, 90, 9, 20, 25, {0, 0, 200, 43}},
          {1, 190, 9, 20, 25, {200, 0, 200, 43}},
          {2, 290, 9, 20, 25, {200, 0, 400, 43}}}},
        {"CellsMinPixels widens a starved cell",
         {0, 0, 300, 43},
         {Small(Pixels(200)), Small({.CellsMinPixels = 50}), Small(Pixels(200))},
         {{0, 90, 9, 20, 25, {0, 0, 200, 43}},
          {1, 215, 9, 20, 25, {200, 0, 250, 43}},
          {2, 340, 9, 20, 25, {250, 0, 450, 43}}}},
        {"CellsMinPixels",
         {0, 0, 300, 43},
         {Small({.CellsMinPixels = 200}), Small(Weight)},
         {{0, 90, 9, 20, 25, {0, 0, 200, 43}}, {1, 240, 9, 20, 25, {200, 0, 300, 43}}}},
        {"CellsMaxPixels",
         {0, 0, 300, 43},
         {Small({.CellsMaxPixels = 100}), Small(Weight)},
         {{0, 40, 9, 20, 25, {0, 0, 100, 43}}, {1, 190, 9, 20, 25, {100, 0, 300, 43}}}},
        {"upper cell limit wins over the lower",
         {0, 0, 300, 43},
         {Small({.CellsMinPixels = 200, .CellsMaxPixels = 100}), Small(Weight)},
         {{0, 40, 9, 20, 25, {0, 0, 100, 43}}, {1, 190, 9, 20, 25, {100, 0, 300, 43}}}},
        {"space left by a limit is shared by weight",
         {0, 0, 300, 43},
         {Small({.CellsMaxPixels = 50}), Small(Weight), Small(Weight)},
         {{0, 15, 9, 20, 25, {0, 0, 50, 43}},
          {1, 102, 9, 20, 25, {50, 0, 175, 43}},
          {2, 227, 9, 20, 25, {175, 0, 300, 43}}}},
        {"cell over both earlier cells",
         {0, 0, 300, 43},
         {Small(Weight), Small(Weight), Small(Cells(-2))},
         {{0, 65, 9, 20, 25, {0, 0, 150, 43}},
          {1, 215, 9, 20, 25, {150, 0, 300, 43}},
          {2, 140, 9, 20, 25, {0, 0, 300, 43}}}},
        {"cell over part of a larger cell",
         {0, 0, 300, 43},
         {Small(Cells(2)), Small(Weight), Small(Cells(-2))},
         {{0, 90, 9, 20, 25, {0, 0, 200, 43}},
          {1, 240, 9, 20, 25, {200, 0, 300, 43}},
          {2, 190, 9, 20, 25, {100, 0, 300, 43}}}},
        {"cell over earlier cells passes over a disabled one",
         {0, 0, 300, 43},
         {Small(Weight), Small({.Enabled = false}), Small(Weight), Small(Cells(-2))},
         {{0, 65, 9, 20, 25, {0, 0, 150, 43}},
          {2, 215, 9, 20, 25, {150, 0, 300, 43}},
          {3, 140, 9, 20, 25, {0, 0, 300, 43}}}},
        {"ciaHoriz with AlignSpacing",
         {0, 0, 343, 43},
         {{{.Align = ciaHoriz, .AlignSpacing = 10}}, {{.Align = ciaHoriz, .AlignSpacing = 10}}},
         {{0, 10, 9, 151, 25, {0, 0, 171, 43}}, {1, 181, 9, 152, 25, {171, 0, 343, 43}}}},
        {"aspect ratio, the height decides",
         {0, 0, 200, 100},
         {{{.Align = ciaBoth, .AspRatHoriz = 40, .AspRatVert = 30}, true, 10, 10}},
         {{0, 34, 0, 133, 100, {0, 0, 200, 100}}}},
        {"aspect ratio without enlarging",
         {0, 0, 200, 100},
         {{{.Align = ciaBoth, .AspRatHoriz = 40, .AspRatVert = 30, .AspRatAllowEnlarge = false},
           true,
           10,
           10}},
         {{0, 80, 35, 40, 30, {0, 0, 200, 100}}}},
        {"aspect ratio, the width decides",
         {0, 0, 60, 100},
         {{{.Align = ciaBoth, .AspRatHoriz = 40, .AspRatVert = 30}, true, 10, 10}},
         {{0, 0, 27, 60, 45, {0, 0, 60, 100}}}},
        {"aspect ratio follows the width",
         {0, 0, 100, 40},
         {{{.Align = ciaHoriz, .AspRatHoriz = 2, .AspRatVert = 1}, true, 10, 10}},
         {{0, 0, -5, 100, 50, {0, 0, 100, 40}}}},
        {"aspect ratio follows the height",
         {0, 0, 200, 40},
         {{{.Align = ciaVert, .AspRatHoriz = 2, .AspRatVert = 1}, true, 10, 10}},
         {{0, 60, 0, 80, 40, {0, 0, 200, 40}}}},
        {"MinWidth over MaxWidth",
         {0, 0, 200, 43},
         {{{.Align = ciaHoriz, .MinWidth = 80, .MaxWidth = 50}}},
         {{0, 60, 9, 80, 25, {0, 0, 200, 43}}}},
        {"ciaBoth with MaxHeight and spacing",
         {0, 0, 200, 43},
         {{{.Align = ciaBoth, .AlignSpacing = 2, .MaxHeight = 20}}},
         {{0, 2, 11, 196, 20, {0, 0, 200, 43}}}},
        {"disabled entry takes no cell",
         {0, 0, 300, 43},
         {Small(Weight), Small({.Enabled = false}), Small(Weight)},
         {{0, 65, 9, 20, 25, {0, 0, 150, 43}}, {2, 215, 9, 20, 25, {150, 0, 300, 43}}}},
        {"entry without a control keeps its share",
         {0, 0, 343, 43},
         {{Weight, false, 0, 0}, {Weight}},
         {{0, 0, 0, 0, 0, {0, 0, 0, 0}}, {1, 192, 9, 130, 25, {171, 0, 343, 43}}}},
        {"no weight above 0 gives empty cells",
         {0, 0, 300, 43},
         {Small(Pixels(100)), Small(Cells(0)), Small(Cells(0))},
         {{0, 40, 9, 20, 25, {0, 0, 100, 43}},
          {1, 90, 9, 20, 25, {100, 0, 100, 43}},
          {2, 90, 9, 20, 25, {100, 0, 100, 43}}}},
        {"only zero and negative weights",
         {0, 0, 300, 43},
         {Small(Cells(0)), Small(Cells(-1))},
         {{0, -10, 9, 20, 25, {0, 0, 0, 43}}, {1, -10, 9, 20, 25, {0, 0, 0, 43}}}},
        {"excess that no cell can take ends",
         {0, 0, 10, 43},
         {{Weight, true, 2, 25}, {{.Cells = 99999, .CellsMinPixels = 20}, true, 2, 25}},
         {{0, -1, 9, 2, 25, {0, 0, 0, 43}}, {1, 9, 9, 2, 25, {0, 0, 20, 43}}}},
        {"vertical bar",
         {0, 0, 43, 190},
         {{Weight, true, 25, 130}},
         {{0, 9, 30, 25, 130, {0, 0, 43, 190}}},
         ctmVertical},
        {"vertical, begin across and end along",
         {0, 0, 43, 200},
         {{Weight, true, 25, 30}, {{.AlignSpacing = 3, .Alignment = ctoEnd}, true, 25, 30}},
         {{0, 0, 35, 25, 30, {0, 0, 43, 100}}, {1, 0, 167, 25, 30, {0, 100, 43, 200}}},
         ctmVertical,
         ctoBegin},
        {"rectangle off the origin, begin along and end across",
         {10, 7, 200, 50},
         {{{.AlignSpacing = 5, .Alignment = ctoBegin}}},
         {{0, 15, 25, 130, 25, {10, 7, 200, 50}}},
         ctmHorizontal,
         ctoEnd},
    };
    return cases;
}

// The trailing 0 is the starting CellSize. PlaceCells writes that field, so each test works on a
// fresh list and leaves the shared table untouched. The order is kept, which lets Index refer to
// both lists.
std::vector<TLayoutEntry> ToEntries(const std::vector<TEntryCase>& cases) {
    std::vector<TLayoutEntry> entries;
    for (const TEntryCase& c : cases)
        entries.push_back({c.Settings, c.HasControl, c.Width, c.Height, 0});
    return entries;
}

// Gives a failed row its whole placement in one message instead of the first differing number. The
// cast settles which overload of QByteArray::number takes the index.
QByteArray Describe(const TCellPlacement& p) {
    return QByteArray("#") + QByteArray::number(static_cast<qulonglong>(p.Index)) + " at " +
           QByteArray::number(p.X) + "," + QByteArray::number(p.Y) + " size " +
           QByteArray::number(p.W) + "x" + QByteArray::number(p.H) + " cell " +
           QByteArray::number(p.Cell.Left) + "," + QByteArray::number(p.Cell.Top) + "-" +
           QByteArray::number(p.Cell.Right) + "," + QByteArray::number(p.Cell.Bottom);
}

// A top-level panel with an aligner filling it, as the main window builds it.
struct TBar {
    // The panel is the Qt parent of the aligner and the buttons and deletes them with itself. The
    // raw pointers below own nothing and dangle once Panel is reset.
    std::unique_ptr<QWidget> Panel = std::make_unique<QWidget>();
    TControlAligner* Aligner = nullptr;
    // Buttons[i] starts out in entry i. Tests that move or delete entries break that match, but
    // this list keeps the order of creation.
    std::vector<QPushButton*> Buttons;

    TBar(int width, int buttons) {
        Panel->resize(width, 43);
        // The aligner must be created before the buttons: later siblings are stacked above earlier
        // ones, so this order keeps it from covering them and taking their clicks.
        Aligner = new TControlAligner(Panel.get());
        auto* layout = new QVBoxLayout(Panel.get());
        // Without margins the aligner fills the panel exactly, so a bar of 343 has the same
        // rectangle as the table row with two cells and the same expected positions.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(Aligner);
        for (int i = 0; i < buttons; ++i) {
            auto* b = new QPushButton(QStringLiteral("Button"), Panel.get());
            // With the default ciaNone a control keeps its own size, so this size decides the
            // centred positions the tests expect.
            b->setGeometry(0, 0, 130, 25);
            Buttons.push_back(b);
            Aligner->Controls()->Add(b);
        }
    }

    // Returns false if the window is not exposed in time, so callers wrap it in QVERIFY. The box
    // layout gives the aligner its size through the event loop, and callers then wait with
    // QTRY_COMPARE for the first positions.
    bool Show() {
        Panel->show();
        return QTest::qWaitForWindowExposed(Panel.get());
    }
};

} // namespace

// Qt Test runs the private slots as tests and takes the rows for a test from the slot of the same
// name with _data added, so such a pair must be renamed together.
class TControlAlignerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The column carries only the index of the case, and layout looks the case up again in the
    // same static table.
    void layout_data() {
        QTest::addColumn<int>("row");
        const auto& cases = LayoutCases();
        for (int i = 0; i < static_cast<int>(cases.size()); ++i)
            QTest::newRow(cases[static_cast<std::size_t>(i)].Name) << i;
    }

    void layout() {
        QFETCH(int, row);
        const TLayoutCase& c = LayoutCases()[static_cast<std::size_t>(row)];
        std::vector<TLayoutEntry> entries = ToEntries(c.Entries);
        const std::vector<TCellPlacement> got = PlaceCells(entries, c.Main, c.Other, c.Rect);
        // The sizes must be compared before the loop, because it indexes Expected by the length of
        // the result. A failed QCOMPARE leaves the function, so the loop never reads past the end.
        QCOMPARE(got.size(), c.Expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const TCellPlacement& g = got[i];
            const TCellPlacement& e = c.Expected[i];
            const bool same = g.Index == e.Index && g.X == e.X && g.Y == e.Y && g.W == e.W &&
                              g.H == e.H && g.Cell == e.Cell;
            QVERIFY2(same, Describe(g) + " expected " + Describe(e));
        }
    }

    // CellSize is an output that stays in the entry between calls, so both calls must use the same
    // vector. The first gives each entry 150 of 300. In the second the remaining entry takes the
    // whole 100, and the disabled one is passed over and still reads 150.
    void disabledEntryKeepsItsLastCellSize() {
        std::vector<TLayoutEntry> entries = ToEntries({Small(Weight), Small(Weight)});
        PlaceCells(entries, ctmHorizontal, ctoCenter, {0, 0, 300, 43});
        QCOMPARE(entries[1].CellSize, 150.0);
        entries[1].Settings.Enabled = false;
        PlaceCells(entries, ctmHorizontal, ctoCenter, {0, 0, 100, 43});
        QCOMPARE(entries[0].CellSize, 100.0);
        QCOMPARE(entries[1].CellSize, 150.0);
    }

    // Nothing overflows: edges and positions saturate at the int range.
    void hugeSettingsSaturate() {
        // Two cells of INT_MAX pixels come before the third, so its position has to be summed well
        // beyond the int range. The huge spacing and ratio put the same strain on the placing of
        // the control inside its cell.
        std::vector<TLayoutEntry> entries =
            ToEntries({Small(Pixels(INT_MAX)), Small(Pixels(INT_MAX)),
                       Small({.Align = ciaBoth,
                              .AlignSpacing = INT_MAX,
                              .Alignment = ctoBegin,
                              .AspRatHoriz = INT_MAX,
                              .AspRatVert = 1})});
        // The row starts 10 below INT_MAX, so even the far edge of the first cell is out of range
        // for an int.
        const std::vector<TCellPlacement> got =
            PlaceCells(entries, ctmHorizontal, ctoEnd, {INT_MAX - 10, 0, INT_MAX, 43});
        QCOMPARE(got.size(), std::size_t{3});
        QCOMPARE(got[2].Cell.Left, INT_MAX);
        QCOMPARE(got[2].X, INT_MAX);
    }

    // The number in which is an index into the candidates array of acceptControl, so the rows and
    // that array must keep the same order.
    void acceptControl_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("kept");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("the aligner itself") << 1 << false;
        QTest::newRow("held by another entry") << 2 << false;
        QTest::newRow("already held by this entry") << 3 << true;
        QTest::newRow("a free sibling") << 4 << true;
    }

    void acceptControl() {
        QFETCH(int, which);
        QFETCH(bool, kept);
        TBar bar(343, 2);
        // The panel is its parent, which makes it a sibling of the aligner and leaves its deletion
        // to the panel.
        QPushButton* free = new QPushButton(bar.Panel.get());
        QWidget* candidates[] = {nullptr, bar.Aligner, bar.Buttons[0], bar.Buttons[1], free};
        // Entry 1 already holds Buttons[1], which is what makes candidate 3 the case of setting
        // the same control again.
        TControlAlignerItem* item = bar.Aligner->Controls()->Items(1);
        item->SetControl(candidates[which]);
        // A refused control empties the entry; it does not leave the former one in place. Giving
        // entry 1 the button of entry 0 ends with entry 1 empty and, as the next check shows,
        // entry 0 unchanged.
        QCOMPARE(item->Control(), kept ? candidates[which] : nullptr);
        QCOMPARE(bar.Aligner->Controls()->Items(0)->Control(), bar.Buttons[0]);
    }

    // Negative values are taken as 0 and not refused with an error, and a later positive value is
    // stored as it is.
    void negativeCellLimitsStoredAsZero() {
        TControlAligner aligner;
        TControlAlignerItem* item = aligner.Controls()->Add();
        item->SetCellsMinPixels(-5);
        item->SetCellsMaxPixels(-1);
        QCOMPARE(item->CellsMinPixels(), 0);
        QCOMPARE(item->CellsMaxPixels(), 0);
        item->SetCellsMinPixels(7);
        QCOMPARE(item->CellsMinPixels(), 7);
    }

    // Reads the values by property name through the meta-object, so renaming a property or an enum
    // key fails here even where all C++ callers still compile.
    void propertiesCarryDefaultsAndNames() {
        TControlAligner aligner;
        const QVariant main = aligner.property("MainAlignment");
        // The key can be looked up only while the enum is registered with the meta-object system.
        QCOMPARE(QMetaEnum::fromType<TCtrlMainAlignment>().valueToKey(main.toInt()),
                 "ctmHorizontal");
        QCOMPARE(aligner.property("OtherAlignment").value<TCtrlOtherAlignment>(), ctoCenter);
        QCOMPARE(aligner.property("DrawGridAtRunTime").toBool(), false);
        QCOMPARE(aligner.size(), QSize(100, 100));
        // setProperty returns true only for a declared property. For an unknown name it would add
        // a dynamic property and return false, so the result is checked as well as the value.
        QVERIFY(aligner.setProperty("OtherAlignment", QVariant::fromValue(ctoEnd)));
        QCOMPARE(aligner.OtherAlignment(), ctoEnd);

        const TControlAlignerItem* item = aligner.Controls()->Add();
        QCOMPARE(item->property("Cells").toInt(), 1);
        QCOMPARE(item->property("Enabled").toBool(), true);
        QCOMPARE(item->property("AspRatAllowEnlarge").toBool(), true);
        QCOMPARE(item->property("Alignment").value<TCtrlOtherAlignment>(), ctoCenter);
        QCOMPARE(item->property("Align").value<TControlInnerAlign>(), ciaNone);
        QCOMPARE(item->property("CellsDecode").value<TCellsDecode>(), cdWeight);
        QCOMPARE(item->Control(), nullptr);
        // This list belongs to no aligner, so its item has never been laid out and its cell size
        // must read 0.
        TControlAlignerCollection freeList;
        QCOMPARE(freeList.Add()->CellSize(), 0.0);
    }

    void assignCopiesAllButTheLimits() {
        TBar bar(343, 1);
        TControlAlignerCollection source;
        // The button is also held by entry 0 of the bar. That is allowed, because a control has to
        // be unique only within one list.
        TControlAlignerItem* s = source.Add(bar.Buttons[0]);
        s->SetCells(3);
        s->SetCellsDecode(cdPixels);
        s->SetAlign(ciaBoth);
        s->SetAlignSpacing(4);
        s->SetEnabled(false);
        s->SetAlignment(ctoEnd);
        s->SetAspRatHoriz(4);
        s->SetAspRatVert(3);
        s->SetAspRatAllowEnlarge(false);
        // The six limits get values of their own, so that copying any of them by mistake would
        // show against the defaults below.
        s->SetMinWidth(1);
        s->SetMinHeight(2);
        s->SetMaxWidth(3);
        s->SetMaxHeight(4);
        s->SetCellsMinPixels(5);
        s->SetCellsMaxPixels(6);

        TControlAlignerItem* target = bar.Aligner->Controls()->Items(0);
        // Entry 0 held this same button from the start. Emptying it first makes the later check
        // prove that Assign brought the control over.
        target->SetControl(nullptr);
        target->Assign(*s);
        QCOMPARE(target->Control(), bar.Buttons[0]);
        QCOMPARE(target->Cells(), 3);
        QCOMPARE(target->CellsDecode(), cdPixels);
        QCOMPARE(target->Align(), ciaBoth);
        QCOMPARE(target->AlignSpacing(), 4);
        QCOMPARE(target->Enabled(), false);
        QCOMPARE(target->Alignment(), ctoEnd);
        QCOMPARE(target->AspRatHoriz(), 4);
        QCOMPARE(target->AspRatVert(), 3);
        QCOMPARE(target->AspRatAllowEnlarge(), false);
        const TAlignerItemSettings defaults;
        QCOMPARE(target->MinWidth(), defaults.MinWidth);
        QCOMPARE(target->MinHeight(), defaults.MinHeight);
        QCOMPARE(target->MaxWidth(), defaults.MaxWidth);
        QCOMPARE(target->MaxHeight(), defaults.MaxHeight);
        QCOMPARE(target->CellsMinPixels(), defaults.CellsMinPixels);
        QCOMPARE(target->CellsMaxPixels(), defaults.CellsMaxPixels);

        // Within one list the copy may not hold the same button twice.
        TControlAlignerItem* twin = bar.Aligner->Controls()->Add();
        // Refusing the button does not stop the rest of the copy: the twin ends up without a
        // control but with Cells at 3.
        twin->Assign(*target);
        QCOMPARE(twin->Control(), nullptr);
        QCOMPARE(twin->Cells(), 3);
    }

    // Each row sets the flag that should not count to the opposite of the result. An aligner that
    // is not inherited stores its list even with dscNeverSave and a false property, and an
    // inherited one with dscNeverSave stores nothing even when the property is true.
    void isControlsStored_data() {
        QTest::addColumn<bool>("inherited");
        QTest::addColumn<TDescendStoreControls>("descend");
        QTest::addColumn<bool>("storeProperty");
        QTest::addColumn<bool>("stored");
        QTest::newRow("own aligner") << false << dscNeverSave << false << true;
        QTest::newRow("inherited, obeying, true")
            << true << dscObeyStoreControlsProp << true << true;
        QTest::newRow("inherited, obeying, false")
            << true << dscObeyStoreControlsProp << false << false;
        QTest::newRow("inherited, never") << true << dscNeverSave << true << false;
    }

    void isControlsStored() {
        QFETCH(bool, inherited);
        QFETCH(TDescendStoreControls, descend);
        QFETCH(bool, storeProperty);
        QFETCH(bool, stored);
        TControlAligner aligner;
        aligner.SetInheritedFromAncestor(inherited);
        aligner.SetDescendStoreControls(descend);
        aligner.SetStoreControlsProperty(storeProperty);
        QCOMPARE(aligner.IsControlsStored(), stored);
    }

    void resizingThePanelMovesTheButtons() {
        TBar bar(343, 2);
        QVERIFY(bar.Show());
        QTRY_COMPARE(bar.Buttons[0]->geometry(), QRect(20, 9, 130, 25));
        // One layout moves both buttons, so once the first is in place the second can be compared
        // without waiting.
        QCOMPARE(bar.Buttons[1]->geometry(), QRect(192, 9, 130, 25));
        // The aligner lies below the buttons: a click on a button reaches it.
        QCOMPARE(bar.Panel->childAt(bar.Buttons[1]->geometry().center()), bar.Buttons[1]);

        // The cells become 0-95 and 95-190, narrower than the buttons, which then stick out on
        // both sides. The offset (95 - 130) / 2 is -17.5, and positions round down also below
        // zero: -18 for the first and 95 - 17.5 = 77.5, so 77, for the second.
        bar.Panel->resize(190, 43);
        QTRY_COMPARE(bar.Buttons[0]->geometry(), QRect(-18, 9, 130, 25));
        QCOMPARE(bar.Buttons[1]->geometry(), QRect(77, 9, 130, 25));
    }

    void movingEntriesReordersTheCells() {
        TBar bar(343, 2);
        QVERIFY(bar.Show());
        QTRY_COMPARE(bar.Buttons[0]->x(), 20);
        // Changes to the list lay out before the call returns, so the positions are compared at
        // once, without the event loop.
        bar.Aligner->Controls()->Move(1, 0);
        QCOMPARE(bar.Buttons[1]->x(), 20);
        QCOMPARE(bar.Buttons[0]->x(), 192);
        // After the move entry 0 is that of Buttons[1]. The entry that remains gets all 343
        // pixels, and (343 - 130) / 2 rounds down to 106.
        bar.Aligner->Controls()->Delete(0);
        QCOMPARE(bar.Buttons[0]->x(), 106);
    }

    void destroyingAButtonEmptiesItsEntryWithOneLayout() {
        TBar bar(343, 3);
        QVERIFY(bar.Show());
        // Three cells split 343 at 114 and 228, so the middle button sits at 114 + (114 - 130) / 2
        // = 106.
        QTRY_COMPARE(bar.Buttons[1]->x(), 106);
        QSignalSpy layouts(bar.Aligner, &TControlAligner::OnAfterAlign);

        // With the third entry off, two cells share the row and the middle button moves to 192.
        // This also shows that the spy counts one layout for one change.
        bar.Aligner->Controls()->Items(2)->SetEnabled(false);
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(bar.Buttons[1]->x(), 192);
        // The entry stays in the list without a control and keeps its share of the row. That is
        // why the count is still 3, Buttons[1] is still entry 1 and its position does not change,
        // although a layout has run.
        delete bar.Buttons[0];
        QCOMPARE(layouts.count(), 2);
        QCOMPARE(layouts.last().at(0).value<QObject*>(), static_cast<QObject*>(bar.Aligner));
        QCOMPARE(bar.Aligner->Controls()->Count(), 3);
        QCOMPARE(bar.Aligner->Controls()->Items(0)->Control(), nullptr);
        QCOMPARE(bar.Aligner->Controls()->IndexOfControl(bar.Buttons[1]), 1);
        QCOMPARE(bar.Buttons[1]->x(), 192);

        // A sibling that no entry refers to goes without a layout.
        delete new QPushButton(bar.Panel.get());
        QCOMPARE(layouts.count(), 2);
    }

    void destroyingThePanelLaysOutNothing() {
        // The bar is on the heap so that the panel can be destroyed while the spy and the rest of
        // the test live on.
        auto bar = std::make_unique<TBar>(343, 2);
        // Now the button goes before the aligner when the panel deletes its
        // children, and its entry is emptied while the panel is going away.
        bar->Buttons[0]->lower();
        QVERIFY(bar->Show());
        QSignalSpy layouts(bar->Aligner, &TControlAligner::OnAfterAlign);
        // Deletes the aligner and the buttons too, so the pointers in bar must not be used after
        // this. The spy is a separate object and its count can still be read.
        bar->Panel.reset();
        QCOMPARE(layouts.count(), 0);
    }

    void lockingGathersChangesIntoOneLayout() {
        TBar bar(343, 2);
        QVERIFY(bar.Show());
        QTRY_COMPARE(bar.Buttons[0]->x(), 20);
        QSignalSpy layouts(bar.Aligner, &TControlAligner::OnAfterAlign);

        bar.Aligner->LockAlign();
        bar.Aligner->Controls()->Items(0)->SetAlignment(ctoBegin);
        bar.Aligner->Controls()->Items(0)->SetAlignSpacing(4);
        // Both changes are stored, but nothing moves while the lock is held.
        QCOMPARE(bar.Buttons[0]->x(), 20);
        // A nested lock must not drop the change made under the outer one.
        bar.Aligner->LockAlign();
        bar.Aligner->UnlockAlign();
        QCOMPARE(layouts.count(), 0);
        // Only the unlock that matches the first lock lays out, once for both changes. The button
        // lands at 4, the left edge of its cell plus the spacing of 4.
        bar.Aligner->UnlockAlign();
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(bar.Buttons[0]->x(), 4);

        // A lock under which nothing changed ends without a layout.
        bar.Aligner->LockAlign();
        bar.Aligner->UnlockAlign();
        QCOMPARE(layouts.count(), 1);
    }

    void nothingMovesUntilLoaded() {
        auto panel = std::make_unique<QWidget>();
        panel->resize(190, 43);
        auto* aligner = new TControlAligner(panel.get());
        // There is no box layout on this panel, so the aligner gets its rectangle by hand and the
        // only thing that could move the button is the aligner itself.
        aligner->setGeometry(0, 0, 190, 43);
        auto* button = new QPushButton(panel.get());
        button->setGeometry(0, 0, 130, 25);
        QSignalSpy layouts(aligner, &TControlAligner::OnAfterAlign);

        aligner->BeginLoading();
        aligner->Controls()->Add(button);
        // References are taken as they come while loading.
        aligner->Controls()->Add(button);
        aligner->SetOtherAlignment(ctoEnd);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // Showing the panel, adding entries and changing the alignment have all happened by now,
        // and none of them may lay out before Loaded.
        QCOMPARE(button->pos(), QPoint(0, 0));
        QCOMPARE(aligner->Controls()->Items(1)->Control(), button);
        // Takes the duplicate out again so that the final layout has a single cell of 190.
        aligner->Controls()->Delete(1);

        // Loaded makes up for everything held back since BeginLoading with a single layout. The
        // button goes to (190 - 130) / 2 = 30 across and, with ctoEnd, to 43 - 25 = 18 down.
        aligner->Loaded();
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(button->pos(), QPoint(30, 18));
    }

    void assigningAListLaysOutOnce() {
        TBar bar(343, 2);
        QVERIFY(bar.Show());
        QTRY_COMPARE(bar.Buttons[0]->x(), 20);
        QSignalSpy layouts(bar.Aligner, &TControlAligner::OnAfterAlign);
        TControlAlignerCollection other;
        // The new list reverses the buttons and gives the first a weight of 3, so the positions
        // below prove that both the order and the settings came across. Three quarters of 343 is
        // 257.25, which puts the split at 257.
        other.Add(bar.Buttons[1])->SetCells(3);
        other.Add(bar.Buttons[0]);
        bar.Aligner->SetControls(&other);
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(bar.Aligner->Controls()->Count(), 2);
        // Cells 0-257 and 257-343.
        QCOMPARE(bar.Buttons[1]->x(), 63);
        // The second cell is 86 wide and the button 130, so it starts 22 before the cell, at 257 -
        // 22 = 235.
        QCOMPARE(bar.Buttons[0]->x(), 235);
    }

    void gridIsDrawnOnlyWhenAsked() {
        TBar bar(100, 2);
        QVERIFY(bar.Show());
        QSignalSpy layouts(bar.Aligner, &TControlAligner::OnAfterAlign);
        // Counts exact matches only. The buttons are siblings of the aligner and not its children,
        // so grab does not paint them into the image and they cannot hide the grid.
        const auto countColour = [&](QColor colour) {
            const QImage image = bar.Aligner->grab().toImage();
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y) == colour) ++n;
            return n;
        };
        // These two must equal the colours the aligner draws with; a change there has to be
        // repeated here.
        const QColor frame(128, 0, 128);
        const QColor cell(128, 128, 0);
        QCOMPARE(countColour(frame), 0);
        QCOMPARE(countColour(cell), 0);

        bar.Aligner->SetDrawGridAtRunTime(true);
        // The grid affects painting only, so turning it on must not lay out the controls again.
        QCOMPARE(layouts.count(), 0);
        QVERIFY(countColour(frame) > 0);
        const QImage image = bar.Aligner->grab().toImage();
        // Two equal cells in 100 pixels meet at x = 50, so this column should run along the border
        // between them. A horizontal line would cross it in only a pixel or so, and more than 5
        // matches therefore point to a vertical line, even a broken one.
        int onEdge = 0;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(50, y) == cell) ++onEdge;
        QVERIFY(onEdge > 5);
        // Checked again after the grabs, because painting must not start a layout either.
        QCOMPARE(layouts.count(), 0);
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests. The moc file is
// included because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TControlAlignerTest)
#include "uctrlaln_test.moc"
