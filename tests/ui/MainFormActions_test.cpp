// The folder and file actions driven on the real window, offscreen: rows
// clicked, buttons and menu items triggered, the clipboard read back, a fake
// file manager on the test's own session bus, and the folder opener replaced
// by a recorder. The scanned tree is made by the test in a temporary folder.
#include "../core/TempTree.h"
#include "MainFormParts.h"
#include "PrivateSessionBus.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/FileListModel.h"
#include "ui/FileManager.h"
#include "ui/FolderListModel.h"
#include "ui/MainForm.h"
#include "ui/QuorvixAboutForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <memory>
#include <string>

namespace {

// Blanks, '#', '%' and a byte that is not UTF-8, in a folder and a file name.
const std::string kOddDir = "odd #\xff name";
// The last dot still starts ".txt", so the file is found under that extension in spite of the odd
// bytes before it.
const std::string kOddFile = "a b#c%\xfe.txt";
// The same names percent-encoded byte by byte: blank is %20, '#' is %23, '%' is %25, and the bytes
// FF and FE are %FF and %FE. A bare '#' would start a fragment and a bare '%' an escape.
const char kOddDirUri[] = "odd%20%23%FF%20name";
const char kOddFileUri[] = "a%20b%23c%25%FE.txt";

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// Stands in for a desktop's file manager. The class info gives the interface name under which its
// slots are exported; without it Qt would derive one from the class name, and calls to the
// FileManager1 interface would not find the slots.
class TFakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per call, holding the URIs of that call, so a test sees both how often it was
    // asked and for what.
    QList<QStringList> Calls, FolderCalls;
    QString StartupId;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Calls << uris;
        StartupId = startupId;
    }
    void ShowFolders(const QStringList& uris, const QString& startupId) {
        FolderCalls << uris;
        StartupId = startupId;
    }
};

// A second connection to the session bus, as a file manager has; what it
// registered goes with it, also when a check fails half-way.
struct TBusPeer {
    // Must stay above Bus, whose initializer uses it: members are initialized in the order of
    // their declaration. The name has to be unique in the process, as Qt keeps its connections by
    // name.
    QString Name;
    QDBusConnection Bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, Name);
    // Gives the service name back first, so that no caller finds an owner whose object is already
    // gone, and closes the connection last.
    ~TBusPeer() {
        Bus.unregisterService(kFileManager);
        Bus.unregisterObject(kFileManagerPath);
        QDBusConnection::disconnectFromBus(Name);
    }
};

QString Clipboard() {
    return QGuiApplication::clipboard()->text();
}

} // namespace

// For each test row init() makes a fresh tree and window and scans the tree, so a test starts with
// the folder list filled and no row selected. The tests select rows through the helpers, trigger
// an action, then read its effect from the clipboard, from the opened folders, from the fake file
// manager or from the engine. QObject stays the first base, as moc requires.
class TMainFormActionsTest : public QObject, public TMainFormFixture {
    Q_OBJECT

    // The expected URI, spelled out rather than made by the code under test.
    QString Uri(const QString& encodedRel) const {
        // Both texts go in with one arg() call, which does not look for markers in what it has
        // inserted; a "%20" in encodedRel therefore stays as it is. The root is put in unencoded,
        // so its path must need no escapes.
        return QStringLiteral("file://%1/%2").arg(QString::fromStdString(root), encodedRel);
    }

    // There is no wait between the click and the check: the click returns when the scan is done. A
    // failed QVERIFY in a helper leaves the helper alone and the calling test goes on, though it
    // is marked as failed.
    void Scan(const std::string& folder) {
        ui->DiskTreeView->SelectPath(folder);
        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
        QVERIFY(ui->FoldersListView->model()->rowCount() > 0);
    }

    // Compares with the path as the list holds it, without a closing slash, and gives -1 when no
    // row matches.
    int FolderRow(const std::string& path) const {
        for (int r = 0; r < ui->FolderList->rowCount(); ++r)
            if (ui->FolderList->PathAt(r) == path) return r;
        return -1;
    }

    // Shows the files of the root list's extension ext and selects the file.
    void SelectFile(const std::string& ext, const std::string& file) {
        // The index in the engine's buffer is used as the row to click in ExtRootView, so this
        // relies on the view showing the extensions in the buffer's order.
        const TExtensionBuffer& exts = form->Engine().Extensions;
        int e = 0;
        while (e < exts.Count() && exts.Items[e].Ext.View() != ext)
            ++e;
        QVERIFY(e < exts.Count());
        ui->ExtPageControl->setCurrentIndex(TMainForm::RootPage);
        // This click fills FileList with the files of the extension, so the search for the file
        // has to come after it.
        ClickRow(ui->ExtRootView, e);
        int row = 0;
        while (row < ui->FileList->rowCount() && ui->FileList->PathAt(row) != file)
            ++row;
        QVERIFY(row < ui->FileList->rowCount());
        ClickRow(ui->ExtInstancesList, row);
    }

    QAction* LargestFiles1() const { return ui->Find<QAction>("LargestFiles1"); }

    // One text per row, the full path, a blank and the size as shown, such as "/.../top.txt 10". A
    // byte that is not UTF-8 becomes U+FFFD here; expected rows match because they take the same
    // conversion.
    QStringList FileRows() const {
        QStringList rows;
        for (int r = 0; r < ui->FileList->rowCount(); ++r)
            rows << QString::fromStdString(std::string(ui->FileList->PathAt(r))) +
                        QLatin1Char(' ') +
                        ui->FileList->index(r, TFileListModel::colSize).data().toString();
        return rows;
    }

    // The folder actions come as a button and as a menu item.
    static void ButtonOrMenuItem() {
        QTest::addColumn<bool>("menu");
        QTest::newRow("button") << false;
        QTest::newRow("menu item") << true;
    }

private Q_SLOTS:
    // Runs before each test row. The tree gives Docs 1,200 bytes, 1,000 of its own and 200 in
    // 2010; the odd folder has 50 and the root itself 10. The recorder can be put in place only
    // once the form exists, and the window must be on screen before Scan() clicks in it.
    void init() {
        t = std::make_unique<TempTree>();
        t->Dir("disk");
        root = t->Path("disk/data");
        // Parents come before their children. The literals are wrapped in std::string because the
        // last element is one, and a braced list needs a single type.
        for (const std::string& d : {std::string("data"), std::string("data/Docs"),
                                     std::string("data/Docs/2010"), "data/" + kOddDir})
            t->Dir("disk/" + d);
        t->File("disk/data/top.txt", 10);
        t->File("disk/data/Docs/report.doc", 1000);
        t->File("disk/data/Docs/2010/old.doc", 200);
        t->File("disk/data/" + kOddDir + "/" + kOddFile, 50);
        MakeForm();
        RecordOpenedFolders();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Scan(root);
    }

    // Qt Test calls this after a failed row too, so the window does not reach the next one.
    void cleanup() { DropForm(); }

    void menus() {
        // Separators become "-", so that a moved or missing one fails the comparison as a moved
        // item does.
        const auto texts = [](const QMenu* menu) {
            QStringList list;
            for (const QAction* a : menu->actions())
                list << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return list;
        };
        // The first items keep their places; the treemap's and the history's
        // items, "Largest Files" and the size choices come after them.
        QCOMPARE(texts(ui->PopupMenu1),
                 (QStringList{"Scan Selected", "-", "Show Folder", "-", "Copy path", "-",
                              "Show Treemap", "Scan History", "-", "Largest Files", "-",
                              "Sizes in Units", "Count Disk Use", "Keep Scans"}));
        QCOMPARE(texts(ui->PopupMenu2),
                 (QStringList{"Show in Folder", "-", "Copy path", "-", "Sizes in Units",
                              "Count Disk Use", "Keep Scans"}));
        QCOMPARE(ui->RescanBtn->text(), QStringLiteral("Scan Selected"));
        QCOMPARE(ui->ShowInExpBtn->text(), QStringLiteral("Show Folder"));

        // Opened as the user opens them, with and without a selected row.
        const auto open = [](QMenu* menu, QAbstractItemView* view) {
            Q_EMIT view->customContextMenuRequested(QPoint(5, 5));
            QTRY_VERIFY(menu->isVisible());
            menu->close();
        };
        // The pass without a row has to come first: ClickRow leaves the row selected.
        for (bool selected : {false, true}) {
            if (selected) ClickRow(ui->FoldersListView, 0);
            open(ui->PopupMenu1, ui->FoldersListView);
            for (QAction* a : {ui->Collect1, ui->OpeninExplorer1, ui->Copypath1})
                QCOMPARE(a->isEnabled(), selected);
            QCOMPARE(ui->RescanBtn->isEnabled(), selected);
            QCOMPARE(ui->ShowInExpBtn->isEnabled(), selected);
            // Without a row it lists the scanned folder's largest files.
            QVERIFY(LargestFiles1()->isEnabled());
            QCOMPARE(LargestFiles1()->text(),
                     selected ? QStringLiteral("Largest Files")
                              : QStringLiteral("Largest Files of the Scanned Folder"));
        }
        for (bool selected : {false, true}) {
            if (selected) SelectFile(".doc", Path("Docs/report.doc"));
            open(ui->PopupMenu2, ui->ExtInstancesList);
            QCOMPARE(ui->ShowInFolder2->isEnabled(), selected);
            QCOMPARE(ui->CopyPath2->isEnabled(), selected);
        }
    }

    void copyFolderPath() {
        const int row = FolderRow(Path("Docs/2010"));
        QVERIFY(row >= 0);
        ClickRow(ui->FoldersListView, row);
        ui->Copypath1->trigger();
        QCOMPARE(Clipboard(), QString::fromStdString(Path("Docs/2010")));
    }

    void copyFilePath_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("file");
        QTest::newRow("in the scanned folder") << ".txt"
                                               << "top.txt";
        QTest::newRow("two levels down") << ".doc"
                                         << "Docs/2010/old.doc";
    }

    void copyFilePath() {
        QFETCH(QString, ext);
        QFETCH(QString, file);
        SelectFile(ext.toStdString(), Path(file.toStdString()));
        ui->CopyPath2->trigger();
        QCOMPARE(Clipboard(), QString::fromStdString(Path(file.toStdString())));
        std::string selected;
        // The method is called by its name through the meta-object. A return value needs a direct
        // connection, as a queued call would come back before the method had run.
        QVERIFY(QMetaObject::invokeMethod(form.get(), "SelectedFilePath", Qt::DirectConnection,
                                          Q_RETURN_ARG(std::string, selected)));
        QCOMPARE(selected, Path(file.toStdString()));
    }

    // The clipboard holds the row's path as text and as a file URI, whose
    // bytes survive where the text cannot show them; Ctrl+C in a list does
    // what "Copy path" does.
    void copyPathBytes_data() {
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<QString>("rel");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("utf8");
        // The two parts are encoded already; this joins them with the slash, which stays unescaped
        // in a URI.
        const QString oddFile = QString::fromLatin1("%1/%2").arg(kOddDirUri, kOddFileUri);
        for (bool keyboard : {false, true}) {
            const char* how = keyboard ? "Ctrl+C" : "menu";
            QTest::addRow("folder, %s", how) << false << keyboard << "Docs/2010"
                                             << "Docs/2010" << true;
            // An empty rel stands for the odd names: a QString column could not carry the byte FF.
            // The test then takes the path from the constants, and utf8 is false because the
            // clipboard's text cannot equal such a path.
            QTest::addRow("odd folder, %s", how)
                << false << keyboard << "" << QString::fromLatin1(kOddDirUri) << false;
            QTest::addRow("file, %s", how) << true << keyboard << "Docs/2010/old.doc"
                                           << "Docs/2010/old.doc" << true;
            QTest::addRow("odd file, %s", how) << true << keyboard << "" << oddFile << false;
        }
    }

    void copyPathBytes() {
        QFETCH(bool, file);
        QFETCH(bool, keyboard);
        QFETCH(QString, rel);
        QFETCH(QString, uri);
        QFETCH(bool, utf8);
        const std::string path = rel.isEmpty() ? Path(file ? kOddDir + "/" + kOddFile : kOddDir)
                                               : Path(rel.toStdString());
        QAbstractItemView* view =
            file ? static_cast<QAbstractItemView*>(ui->ExtInstancesList) : ui->FoldersListView;
        // The extension runs from the last dot, ".doc" or ".txt" here, and chooses the row of the
        // extension list that holds the file.
        if (file)
            SelectFile(path.substr(path.rfind('.')), path);
        else
            ClickRow(view, FolderRow(path));
        // Emptied first, so that a path left by an earlier row cannot pass for this one's.
        QGuiApplication::clipboard()->clear();
        if (keyboard) {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        } else {
            (file ? ui->CopyPath2 : ui->Copypath1)->trigger();
        }
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data != nullptr);
        // In text/uri-list a line ends with CR LF, even when it is the only one. Percent-encoding
        // leaves plain ASCII, so reading it as Latin-1 loses nothing.
        QCOMPARE(QString::fromLatin1(data->data(QStringLiteral("text/uri-list"))),
                 Uri(uri) + QStringLiteral("\r\n"));
        if (utf8) QCOMPARE(data->text(), QString::fromStdString(path));
    }

    // Shift+F10 opens the focused list's menu, as the Menu key does.
    void shiftF10OpensTheMenu_data() {
        QTest::addColumn<bool>("file");
        QTest::newRow("folder list") << false;
        QTest::newRow("file list") << true;
    }

    void shiftF10OpensTheMenu() {
        QFETCH(bool, file);
        QAbstractItemView* view =
            file ? static_cast<QAbstractItemView*>(ui->ExtInstancesList) : ui->FoldersListView;
        QMenu* menu = file ? ui->PopupMenu2 : ui->PopupMenu1;
        if (file)
            SelectFile(".doc", Path("Docs/report.doc"));
        else
            ClickRow(view, 0);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(menu->isVisible());
        // Closed before F10 is sent alone, otherwise the check below would see this menu and not a
        // new one.
        menu->close();
        // F10 alone is not the menu's key.
        QTest::keyClick(view, Qt::Key_F10);
        // That something does not happen cannot be polled for, so the event loop gets a short time
        // in which a menu could appear.
        QTest::qWait(20);
        QVERIFY(!menu->isVisible());
    }

    // The About link is reached with Tab and opened with Enter or Space.
    void aboutByKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void aboutByKeyboard() {
        QFETCH(int, key);
        TQuorvixAboutForm about;
        form->SetAboutForm(&about);
        ui->ExtInstancesList->setFocus();
        // Tab goes to whichever widget has the focus now, as it does for a user. The limit of 20
        // ends the loop when the link is not in the tab order, and the check below then fails.
        for (int i = 0; i < 20 && !ui->AboutText->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(ui->AboutText->hasFocus());
        bool shown = false;
        // Queued before the key press because the press does not return while the dialog is open.
        // The timer fires in the dialog's own event loop, notes that it is visible and accepts it,
        // which lets keyClick return.
        QTimer::singleShot(0, &about, [&] {
            shown = about.isVisible();
            about.accept();
        });
        QTest::keyClick(ui->AboutText, static_cast<Qt::Key>(key));
        QVERIFY(shown);
        // The dialog is a local of this test, so the form must let go of its pointer before it is
        // destroyed.
        form->SetAboutForm(nullptr);
    }

    // Enter on a folder row scans it in its turn; on a file row it shows the
    // file in its folder (here no file manager answers, so the folder opens).
    void enterOnARow_data() {
        QTest::addColumn<bool>("file");
        QTest::addColumn<int>("key");
        QTest::newRow("folder, Return") << false << int(Qt::Key_Return);
        QTest::newRow("folder, keypad Enter") << false << int(Qt::Key_Enter);
        QTest::newRow("file, Return") << true << int(Qt::Key_Return);
    }

    void enterOnARow() {
        QFETCH(bool, file);
        QFETCH(int, key);
        // Qt reports the keypad's Enter with KeypadModifier set. That one must not count as a
        // modifier, while the Shift further down must.
        const auto keypad = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        if (file) {
            SelectFile(".doc", Path("Docs/2010/old.doc"));
            // The spy is attached before the key press so that the signal cannot slip by. The
            // expected folder is Docs/2010, the one that holds the file, not the scanned one.
            QSignalSpy done(ui->FileManager, &TFileManager::ShowItemsDone);
            QTest::keyClick(ui->ExtInstancesList, static_cast<Qt::Key>(key), keypad);
            QTRY_COMPARE(done.size(), 1);
            QCOMPARE(opened, QStringList{Uri(QStringLiteral("Docs/2010"))});
        } else {
            ClickRow(ui->FoldersListView, FolderRow(Path("Docs")));
            QTest::keyClick(ui->FoldersListView, static_cast<Qt::Key>(key), keypad);
            QCOMPARE(form->Engine().RootPath(), Path("Docs") + "/");
            QCOMPARE(ui->DiskTreeView->SelectedPath(), Path("Docs") + "/");
        }
        // With a modifier Enter is not the row's action.
        const std::string before = form->Engine().RootPath();
        ClickRow(ui->FoldersListView, 0);
        QTest::keyClick(ui->FoldersListView, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(form->Engine().RootPath(), before);
    }

    // The menu items show the keys that do the same in the lists; Return in
    // an open menu still takes the highlighted item, not the item whose key
    // it is.
    void menuItemsShowTheirKeys() {
        const struct {
            QAction* action;
            const char* keys;
        } cases[] = {
            {ui->Collect1, "Return"},  {ui->Copypath1, "Ctrl+C"},    {ui->ShowInFolder2, "Return"},
            {ui->CopyPath2, "Ctrl+C"}, {ui->ShowTreemap1, "Ctrl+T"},
        };
        for (const auto& c : cases) {
            QCOMPARE(c.action->shortcut().toString(), QString::fromLatin1(c.keys));
            QVERIFY(c.action->isShortcutVisibleInContextMenu());
        }
        const int row = FolderRow(Path("Docs"));
        ClickRow(ui->FoldersListView, row);
        Q_EMIT ui->FoldersListView->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(ui->PopupMenu1->isVisible());
        // Copypath1 is highlighted while Return is the shortcut of Collect1. The clipboard below
        // shows that the highlighted item ran, and the unchanged root that the other did not scan
        // Docs.
        ui->PopupMenu1->setActiveAction(ui->Copypath1);
        QTest::keyClick(ui->PopupMenu1, Qt::Key_Return);
        QTRY_VERIFY(!ui->PopupMenu1->isVisible());
        QCOMPARE(Clipboard(), QString::fromStdString(Path("Docs")));
        QCOMPARE(form->Engine().RootPath(), root + "/");
    }

    // "Largest Files" lists the files below the folder whatever their type,
    // largest first; without a selected row, those of the scanned folder.
    // The rows are files as any other: their paths are copied whole.
    void largestFiles_data() {
        QTest::addColumn<QString>("folder");   // empty: no row selected
        QTest::addColumn<QStringList>("rows"); // below the scanned folder
        const auto p = [](const std::string& rel, const char* size) {
            return QString::fromStdString(rel) + QLatin1Char(' ') + QLatin1String(size);
        };
        QTest::newRow("scanned folder")
            << QString()
            << QStringList{p("Docs/report.doc", "1,000"), p("Docs/2010/old.doc", "200"),
                           p(kOddDir + "/" + kOddFile, "50"), p("top.txt", "10")};
        QTest::newRow("a folder row")
            << QStringLiteral("Docs")
            << QStringList{p("Docs/report.doc", "1,000"), p("Docs/2010/old.doc", "200")};
    }

    void largestFiles() {
        QFETCH(QString, folder);
        QFETCH(QStringList, rows);
        // The root is added here and not in the table, because Qt Test calls the _data slot before
        // init() has made this test's tree.
        for (QString& r : rows)
            r.prepend(QString::fromStdString(root + "/"));
        if (!folder.isEmpty()) ClickRow(ui->FoldersListView, FolderRow(Path(folder.toStdString())));
        Q_EMIT ui->FoldersListView->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(ui->PopupMenu1->isVisible());
        ui->PopupMenu1->close();
        LargestFiles1()->trigger();
        QCOMPARE(FileRows(), rows);
        ClickRow(ui->ExtInstancesList, 1);
        ui->CopyPath2->trigger();
        // Drops the last blank-separated field, the size: "/.../old.doc 200" leaves
        // "/.../old.doc". Counting from the end keeps blanks within a path.
        QCOMPARE(Clipboard(), rows[1].section(QLatin1Char(' '), 0, -2));
        // A new scan drops the list before it frees the records.
        Scan(Path("Docs"));
        QCOMPARE(ui->FileList->rowCount(), 0);
    }

    void nothingSelectedDoesNothing() {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Called by name, since the buttons and menu items are disabled without a row and would
        // not reach their handlers.
        for (const char* handler : {"Copypath1Click", "CopyPath2Click", "ShowInExpBtnClick",
                                    "ShowInFolder2Click", "RescanBtnClick"})
            QVERIFY(QMetaObject::invokeMethod(form.get(), handler));
        QCOMPARE(Clipboard(), QStringLiteral("before"));
        QVERIFY(opened.isEmpty());
        // Docs, Docs/2010 and the odd folder, as after init(): no new scan has replaced them. The
        // scanned folder itself has no row.
        QCOMPARE(ui->FoldersListView->model()->rowCount(), 3);
    }

    void scanSelected_data() { ButtonOrMenuItem(); }

    void scanSelected() {
        QFETCH(bool, menu);
        ClickRow(ui->FoldersListView, FolderRow(Path("Docs")));
        if (menu)
            ui->Collect1->trigger();
        else
            QTest::mouseClick(ui->RescanBtn, Qt::LeftButton);
        // Scanned paths end with a slash, in the tree's selection and in the engine, while the
        // rows of the folder list do not.
        QCOMPARE(ui->DiskTreeView->SelectedPath(), Path("Docs") + "/");
        QCOMPARE(form->Engine().RootPath(), Path("Docs") + "/");
        QCOMPARE(ui->FolderList->rowCount(), 1);
        QCOMPARE(std::string(ui->FolderList->PathAt(0)), Path("Docs/2010"));
        // 1,000 bytes of report.doc and 200 of old.doc, followed by the scanned folder in
        // brackets.
        QCOMPARE(ui->StatusPanels[1]->FullText(),
                 QStringLiteral(" 1,200  [%1/]").arg(QString::fromStdString(Path("Docs"))));
    }

    void showFolder_data() { ButtonOrMenuItem(); }

    void showFolder() {
        QFETCH(bool, menu);
        ClickRow(ui->FoldersListView, FolderRow(Path(kOddDir)));
        if (menu)
            ui->OpeninExplorer1->trigger();
        else
            QTest::mouseClick(ui->ShowInExpBtn, Qt::LeftButton);
        // With no file manager on the bus the folder goes to the recorder. It may arrive after the
        // click has returned, hence the polling.
        QTRY_COMPARE(opened, QStringList{Uri(kOddDirUri)});
    }

    void showInFolder() {
        TBusPeer peer{QStringLiteral("fake-file-manager")};
        if (!peer.Bus.isConnected()) QSKIP("no session bus");
        TFakeFileManager fake;
        // The object comes before the name: whoever sees the name on the bus finds the object
        // ready. Both appear after init() has made the form, so the form must look for a file
        // manager when the action runs, not at its start.
        QVERIFY(peer.Bus.registerObject(kFileManagerPath, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(peer.Bus.registerService(kFileManager));

        QSignalSpy done(ui->FileManager, &TFileManager::ShowItemsDone);
        SelectFile(".txt", Path(kOddDir + "/" + kOddFile));
        ui->ShowInFolder2->trigger();
        // The fake lives in this thread, so its slot runs when the event loop does, which the
        // polling provides.
        QTRY_COMPARE(fake.Calls.size(), 1);
        QCOMPARE(fake.Calls.first(),
                 QStringList{Uri(QStringLiteral("%1/%2").arg(kOddDirUri, kOddFileUri))});
        QCOMPARE(fake.StartupId, QString());
        QTRY_COMPARE(done.size(), 1);
        // True means that the file manager took the request; the recorder must then stay empty, or
        // the user would get two windows.
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY(opened.isEmpty());
    }

    // A file manager on the bus shows the folder; nothing else is started.
    void showFolderAsksTheFileManager() {
        TBusPeer peer{QStringLiteral("folder-file-manager")};
        if (!peer.Bus.isConnected()) QSKIP("no session bus");
        TFakeFileManager fake;
        QVERIFY(peer.Bus.registerObject(kFileManagerPath, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(peer.Bus.registerService(kFileManager));

        QSignalSpy done(ui->FileManager, &TFileManager::OpenFolderDone);
        ClickRow(ui->FoldersListView, FolderRow(Path(kOddDir)));
        QTest::mouseClick(ui->ShowInExpBtn, Qt::LeftButton);
        QTRY_COMPARE(fake.FolderCalls.size(), 1);
        // ShowFolders gets the folder's own URI, without a closing slash. ShowItems must stay
        // unused, as it would select the folder within its parent.
        QCOMPARE(fake.FolderCalls.first(), QStringList{Uri(kOddDirUri)});
        QCOMPARE(fake.StartupId, QString());
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY(fake.Calls.isEmpty());
        QVERIFY(opened.isEmpty());
    }

    // Neither a file manager nor another handler: the window says so, without
    // waiting for the user.
    void noFileManagerIsTold() {
        // Replaces the recorder by an opener that reports failure, so both ways of showing the
        // folder fail.
        ui->FileManager->Opener = [](std::string_view) { return false; };
        ClickRow(ui->FoldersListView, FolderRow(Path(kOddDir)));
        QTest::mouseClick(ui->ShowInExpBtn, Qt::LeftButton);
        QMessageBox* box = nullptr;
        // The box is looked up by object name until it exists; the extra parentheses keep the
        // assignment inside the macro's condition. That this line is reached shows that the box
        // does not hold up the click.
        QTRY_VERIFY((box = form->findChild<QMessageBox*>(QStringLiteral("NoFileManagerBox"))));
        QVERIFY(box->isVisible());
        // The byte FF cannot be shown as text and appears as U+FFFD in the message.
        QVERIFY2(box->text().contains(QStringLiteral("odd #\uFFFD name")), qPrintable(box->text()));
        box->accept();
        // Accepting the box must also delete it, or closed boxes would pile up as children of the
        // form.
        QTRY_VERIFY(!form->findChild<QMessageBox*>(QStringLiteral("NoFileManagerBox")));
    }

    void showInFolderFallback_data() {
        QTest::addColumn<bool>("owner");
        QTest::newRow("no owner of the name") << false;
        QTest::newRow("an owner without the object: error reply") << true;
    }

    void showInFolderFallback() {
        QFETCH(bool, owner);
        TBusPeer peer{QStringLiteral("no-file-manager")};
        if (!peer.Bus.isConnected()) QSKIP("no session bus");
        // The name is taken but no object is registered behind it, so the call is answered with an
        // error, whereas without an owner there is nobody to answer. Both have to end in the same
        // fallback.
        if (owner) QVERIFY(peer.Bus.registerService(kFileManager));
        // Checks the bus itself first, so that a service left over from an earlier test cannot
        // blur the two cases.
        QCOMPARE(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(kFileManager).value(),
            owner);

        QSignalSpy done(ui->FileManager, &TFileManager::ShowItemsDone);
        SelectFile(".txt", Path(kOddDir + "/" + kOddFile));
        ui->ShowInFolder2->trigger();
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toBool(), false);
        // Compared without waiting: the folder has been opened by the time ShowItemsDone reports
        // false. It is the folder that holds the file, as a plain opener cannot select a file.
        QCOMPARE(opened, QStringList{Uri(kOddDirUri)});
    }

    void aboutPausesTheScan() {
        t->Dir("disk/many");
        for (int i = 0; i < 300; ++i)
            t->Dir("disk/many/f" + std::to_string(i));
        TQuorvixAboutForm about;
        form->SetAboutForm(&about);
        bool shown = false;
        // The click comes from the event loop that the scan's progress runs;
        // the dialog's own loop then runs while the scan waits under it.
        QTimer::singleShot(0, form.get(), [&] {
            QTimer::singleShot(0, &about, [&] {
                QVERIFY(about.isVisible());
                QVERIFY(form->Engine().Busy());
                // The scan's progress text must be the same after 100 ms in which the event loop
                // runs; a scan that went on would change it.
                const QString entered = ui->StatusPanels[0]->FullText();
                QTest::qWait(100);
                QCOMPARE(ui->StatusPanels[0]->FullText(), entered);
                // Set after the checks, since a failed QVERIFY leaves this lambda alone. The check
                // of shown after the scan also catches the case that the dialog did not open.
                shown = true;
                QTest::mouseClick(about.Button1, Qt::LeftButton);
            });
            QTest::mouseClick(ui->AboutText, Qt::LeftButton);
            QVERIFY(!about.isVisible());
        });
        form->ScanPath(t->Path("disk/many"));
        QVERIFY(shown);
        // The scan must finish after the pause with a row for each of the 300 folders, so nothing
        // was dropped while it waited.
        QCOMPARE(ui->FolderList->rowCount(), 300);
        form->SetAboutForm(nullptr);
    }
};

// Written out instead of QTEST_MAIN, which would leave no place for a call ahead of the
// application object. The private bus has to be in place before Qt first connects to a session
// bus; otherwise the tests would talk to the file manager of the user's desktop.
int main(int argc, char** argv) {
    RunOnPrivateSessionBus(argc, argv);
    QApplication app(argc, argv);
    TMainFormActionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFormActions_test.moc"
