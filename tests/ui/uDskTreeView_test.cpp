#include "../core/TempTree.h"
#include "ui/uDskTreeView.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Escaped(const std::string& path) {
    std::string r;
    for (char c : path) {
        if (c == ' ' || c == '\\' || c == '\t' || c == '\n') {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned char>(c));
            r += buf;
        } else {
            r += c;
        }
    }
    return r;
}

// A tree of drives made in a temporary folder, each "drive" a folder named in
// a mount table written for the test, and a view that reads that table.
struct Fixture {
    TempTree t;
    std::unique_ptr<TDiskTreeView> view;
    std::vector<TDiskTreeViewEvent> events;
    int selectionChanges = 0;

    explicit Fixture(std::vector<std::string> extraMounts = {}) {
        for (const char* d :
             {"drv", "drv/banana", "drv/Apple", "drv/Apple/x", "drv/Apple/x/y", "drv/cherry",
              "drv/cherry/real", "drv/.hidden", "drv/\xff\xfe", "drv/linksonly", "empty", "vol",
              "vol/inner", "vol/inner/x", "my drive", "my drive/sub"})
            t.Dir(d);
        t.File("drv/banana/only-a-file", 5);
        t.File("empty/file", 1);
        t.Link("../Apple", "drv/linksonly/to-apple");
        t.Link("/", "drv/linksonly/to-root");
        t.Link("Apple", "drv/link-to-apple");

        std::string table;
        int id = 50;
        std::vector<std::string> mounts{t.Path("drv"), t.Path("empty"), t.Path("vol"),
                                        t.Path("vol/inner"), t.Path("my drive")};
        mounts.insert(mounts.end(), extraMounts.begin(), extraMounts.end());
        for (const auto& m : mounts) {
            const std::string n = std::to_string(id++);
            table += n + " 1 0:" + n + " / " + Escaped(m) +
                     " rw,relatime shared:1 - ext4 /dev/test" + n + " rw\n";
        }
        table += "90 1 0:90 / /proc rw - proc proc rw\n";
        std::ofstream(t.Path("mountinfo")) << table;

        view = std::make_unique<TDiskTreeView>();
        view->SetMountTable(t.Path("mountinfo"), "");
        QObject::connect(view.get(), &TDiskTreeView::OnTreeEvent, view.get(),
                         [this](TDiskTreeView* sender, TDiskTreeViewEvent e) {
                             QCOMPARE(sender, view.get());
                             events.push_back(e);
                         });
        QObject::connect(view.get(), &TDiskTreeView::OnSelectionChanged, view.get(),
                         [this](TDiskTreeView*) { ++selectionChanges; });
    }

    void Show() {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    QTreeWidgetItem* Drive(const std::string& rel) const {
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (TDiskTreeView::NodePath(view->topLevelItem(i)) == t.Path(rel) + "/")
                return view->topLevelItem(i);
        return nullptr;
    }

    static QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& text) {
        for (int i = 0; i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text) return node->child(i);
        return nullptr;
    }

    std::string Selected(const std::string& rel) const {
        return rel.empty() ? "" : t.Path(rel) + "/";
    }
};

bool CanOpen(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

QStringList ChildTexts(const QTreeWidgetItem* node) {
    QStringList r;
    for (int i = 0; i < node->childCount(); ++i)
        r << node->child(i)->text(0);
    return r;
}

bool HasButton(const QTreeWidgetItem* node) {
    return node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || node->childCount() > 0;
}

const std::vector<TDiskTreeViewEvent> kOneRead{dteBeginLoad, dteEndLoad};

} // namespace

class TDiskTreeViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drivesAreBuiltWhenFirstShownAndReadNothing() {
        Fixture f;
        QCOMPARE(f.view->topLevelItemCount(), 0);
        QVERIFY(!f.view->DrivesLoaded());
        QCOMPARE(f.view->SelectedPath(), std::string());
        f.Show();
        QVERIFY(f.view->DrivesLoaded());
        QCOMPARE(f.view->topLevelItemCount(), 5); // /proc is left out
        const std::vector<std::string> order{"drv", "empty", "my drive", "vol", "vol/inner"};
        for (int i = 0; i < 5; ++i) {
            QTreeWidgetItem* d = f.view->topLevelItem(i);
            QCOMPARE(TDiskTreeView::NodePath(d), f.t.Path(order[i]) + "/");
            QVERIFY(HasButton(d));
            QCOMPARE(d->childCount(), 0);
            QVERIFY(!d->icon(0).isNull());
        }
        // The mount point, a blank, the display name; the blank inside the
        // escaped mount point is decoded.
        QCOMPARE(f.Drive("my drive")->text(0), QString::fromStdString(f.t.Path("my drive")) +
                                                   QStringLiteral(" /dev/test54 (ext4)"));
        QVERIFY(f.events.empty());
        QVERIFY(f.selectionChanges >= 1);
        f.view->hide();
        f.view->show();
        QCOMPARE(f.view->topLevelItemCount(), 5);
    }

    void openingReadsOneLevelSortedAndProbesChildren() {
        Fixture f;
        f.Show();
        QTreeWidgetItem* drv = f.Drive("drv");
        f.view->setCurrentItem(drv);
        f.events.clear();
        QTest::keyClick(f.view.get(), Qt::Key_Right); // open it as a user would
        QVERIFY(drv->isExpanded());
        QCOMPARE(f.events, kOneRead);
        // Locale order ignoring case; hidden folders listed, links not.
        const QString odd = QFile::decodeName(QByteArray("\xff\xfe"));
        QStringList expected{QStringLiteral(".hidden"), QStringLiteral("Apple"),
                             QStringLiteral("banana"), QStringLiteral("cherry"),
                             QStringLiteral("linksonly")};
        QStringList got = ChildTexts(drv);
        QCOMPARE(got.size(), 6);
        QVERIFY(got.removeOne(odd));
        QCOMPARE(got, expected);

        QTreeWidgetItem* apple = Fixture::Child(drv, QStringLiteral("Apple"));
        QVERIFY(HasButton(apple));
        QCOMPARE(apple->childCount(), 0); // probed, not listed
        QVERIFY(!HasButton(Fixture::Child(drv, QStringLiteral("banana"))));
        QVERIFY(!HasButton(Fixture::Child(drv, QStringLiteral("linksonly"))));
        QVERIFY(!HasButton(Fixture::Child(drv, QStringLiteral(".hidden"))));

        // Closing and opening again reads nothing.
        f.events.clear();
        drv->setExpanded(false);
        drv->setExpanded(true);
        QVERIFY(f.events.empty());

        apple->setExpanded(true);
        QCOMPARE(f.events, kOneRead);
        QCOMPARE(ChildTexts(apple), QStringList{QStringLiteral("x")});
        QVERIFY(HasButton(apple->child(0)));
    }

    // Letter case does not order the folders under any locale, the C ones
    // included, whose collation is the code points': there "Foo" and "foo"
    // would come before "banana". Names equal but for case keep byte order.
    void orderIgnoresCaseUnderEveryLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("C.UTF-8") << "C.UTF-8";
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("de_DE") << "de_DE";
    }

    void orderIgnoresCaseUnderEveryLocale() {
        QFETCH(QString, locale);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        Fixture f;
        for (const char* d : {"drv/foo", "drv/Foo", "drv/Zebra", "drv/apple2"})
            f.t.Dir(d);
        f.Show();
        QTreeWidgetItem* drv = f.Drive("drv");
        drv->setExpanded(true);
        QStringList got = ChildTexts(drv);
        QLocale::setDefault(before);
        QVERIFY(got.removeOne(QFile::decodeName(QByteArray("\xff\xfe"))));
        QCOMPARE(got, (QStringList{".hidden", "Apple", "apple2", "banana", "cherry", "Foo", "foo",
                                   "linksonly", "Zebra"}));
    }

    void nodesThatTurnOutEmptyLoseTheirButton() {
        Fixture f;
        f.Show();
        QTreeWidgetItem* empty = f.Drive("empty");
        empty->setExpanded(true);
        QCOMPARE(f.events, kOneRead);
        QVERIFY(!HasButton(empty));
        QVERIFY(!empty->isExpanded());

        // Sub-folders removed, or the folder itself gone, after the node was
        // made; and a folder that cannot be read.
        QTreeWidgetItem* drv = f.Drive("drv");
        drv->setExpanded(true);
        QTreeWidgetItem* apple = Fixture::Child(drv, QStringLiteral("Apple"));
        QTreeWidgetItem* cherry = Fixture::Child(drv, QStringLiteral("cherry"));
        QVERIFY(HasButton(apple) && HasButton(cherry));
        QCOMPARE(::rmdir(f.t.Path("drv/cherry/real").c_str()), 0);
        QCOMPARE(::rmdir(f.t.Path("drv/cherry").c_str()), 0);
        QCOMPARE(::chmod(f.t.Path("drv/Apple").c_str(), 0), 0);
        WithoutReadOverride noOverride;
        for (QTreeWidgetItem* node : {apple, cherry}) {
            // Privileges that override permissions could still read Apple.
            if (node == apple && CanOpen(f.t.Path("drv/Apple"))) continue;
            f.events.clear();
            node->setExpanded(true);
            QCOMPARE(f.events, kOneRead);
            QCOMPARE(node->childCount(), 0);
            QVERIFY(!HasButton(node));
            // Not read again before the next rebuild.
            f.events.clear();
            node->setExpanded(true);
            QVERIFY(f.events.empty());
        }
    }

    void selectPath_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("selected"); // relative to the fixture; "-" for none
        // Whether the selected node was read: only when a further name followed.
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("drive"); // the drive node it is found under
        QTest::newRow("folder") << QByteArray("drv/Apple") << QByteArray("drv/Apple") << false
                                << QByteArray("drv");
        QTest::newRow("trailing separator")
            << QByteArray("drv/Apple/") << QByteArray("drv/Apple") << false << QByteArray("drv");
        QTest::newRow("drive") << QByteArray("drv") << QByteArray("drv") << false
                               << QByteArray("drv");
        QTest::newRow("deeper than exists") << QByteArray("drv/Apple/NoSuchFolder/Deeper")
                                            << QByteArray("drv/Apple") << true << QByteArray("drv");
        QTest::newRow("leading part of a name")
            << QByteArray("drv/App") << QByteArray("drv") << true << QByteArray("drv");
        QTest::newRow("other case is another name")
            << QByteArray("drv/apple") << QByteArray("drv") << true << QByteArray("drv");
        QTest::newRow("doubled separator")
            << QByteArray("drv//Apple") << QByteArray("drv") << true << QByteArray("drv");
        QTest::newRow("link is no node")
            << QByteArray("drv/link-to-apple/x") << QByteArray("drv") << true << QByteArray("drv");
        QTest::newRow("longest mount point")
            << QByteArray("vol/inner/x") << QByteArray("vol/inner/x") << false
            << QByteArray("vol/inner");
        QTest::newRow("mount point on whole names")
            << QByteArray("vol/innerx") << QByteArray("vol") << true << QByteArray("vol");
        QTest::newRow("blank in the mount point")
            << QByteArray("my drive/sub") << QByteArray("my drive/sub") << false
            << QByteArray("my drive");
        QTest::newRow("name not UTF-8") << QByteArray("drv/\xff\xfe") << QByteArray("drv/\xff\xfe")
                                        << false << QByteArray("drv");
        QTest::newRow("no such drive")
            << QByteArray("nodrive/x") << QByteArray("-") << false << QByteArray("-");
    }

    void selectPath() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, selected);
        QFETCH(bool, read);
        QFETCH(QByteArray, drive);
        Fixture f;
        f.Show();
        f.view->SelectPath(f.t.Path(path.toStdString()));
        QCOMPARE(f.view->SelectedPath(),
                 selected == "-" ? std::string() : f.t.Path(selected.toStdString()) + "/");
        if (selected == "-") return;
        QTreeWidgetItem* node = f.view->selectedItems().value(0);
        QVERIFY(node != nullptr);
        QCOMPARE(f.view->currentItem(), node);
        // A node at the end of the path is not read; its ancestors are open.
        QCOMPARE(node->childCount() > 0, read);
        QTreeWidgetItem* top = node;
        while (top->parent())
            top = top->parent();
        QCOMPARE(top, f.Drive(drive.toStdString()));
        for (QTreeWidgetItem* a = node->parent(); a; a = a->parent())
            QVERIFY(a->isExpanded());
    }

    void selectPathThatMatchesNoDriveKeepsTheSelection() {
        Fixture f;
        f.Show();
        f.view->SelectPath(f.t.Path("drv/Apple"));
        const std::string kept = f.view->SelectedPath();
        QCOMPARE(kept, f.t.Path("drv/Apple") + "/");
        for (const char* p : {"", "relative/drv", "/"}) {
            f.view->SelectPath(p);
            QCOMPARE(f.view->SelectedPath(), kept);
        }
    }

    void selectPathBeforeShowBuildsTheDrives() {
        Fixture f;
        f.view->SelectPath(f.t.Path("drv/cherry"));
        QVERIFY(f.view->DrivesLoaded());
        QCOMPARE(f.view->SelectedPath(), f.t.Path("drv/cherry") + "/");
        QCOMPARE(f.events, kOneRead); // drv only
    }

    void rootDriveAndLongestMatch() {
        Fixture f({"/"});
        f.Show();
        QCOMPARE(TDiskTreeView::NodePath(f.view->topLevelItem(0)), std::string("/"));
        f.view->SelectPath("/");
        QCOMPARE(f.view->SelectedPath(), std::string("/"));
        QVERIFY(f.events.empty());
        f.view->SelectPath(f.t.Path("drv/Apple"));
        QCOMPARE(f.view->SelectedPath(), f.t.Path("drv/Apple") + "/");
        QCOMPARE(f.events, kOneRead); // drv, not "/"
    }

    void refreshTreeKeepsTheSelectionAndReadsAgain() {
        Fixture f;
        f.Show();
        f.view->SelectPath(f.t.Path("drv/Apple"));
        f.Drive("vol")->setExpanded(true);
        f.t.Dir("drv/date");
        f.events.clear();
        f.view->RefreshTree();
        QCOMPARE(f.view->SelectedPath(), f.t.Path("drv/Apple") + "/");
        QCOMPARE(f.events, kOneRead); // only drv was read again
        QTreeWidgetItem* drv = f.Drive("drv");
        QVERIFY(Fixture::Child(drv, QStringLiteral("date")) != nullptr);
        QCOMPARE(Fixture::Child(drv, QStringLiteral("Apple"))->childCount(), 0);
        QCOMPARE(f.Drive("vol")->childCount(), 0);
        QVERIFY(!f.Drive("vol")->isExpanded());

        f.view->clearSelection();
        QCOMPARE(f.view->SelectedPath(), std::string());
        f.events.clear();
        f.view->RefreshTree();
        QCOMPARE(f.view->SelectedPath(), std::string());
        QVERIFY(f.events.empty());
    }

    void selectionChangesAreReportedAndPathsAreBytes() {
        Fixture f;
        f.Show();
        f.view->SelectPath(f.t.Path("drv/banana"));
        const int before = f.selectionChanges;
        // Up from banana passes over Apple to reach the name that is not UTF-8
        // only if it sorts there; walk the list by keys until it is selected.
        QTreeWidgetItem* drv = f.Drive("drv");
        QTreeWidgetItem* odd = nullptr;
        for (int i = 0; i < drv->childCount(); ++i)
            if (drv->child(i)->data(0, Qt::UserRole).toByteArray() == "\xff\xfe")
                odd = drv->child(i);
        QVERIFY(odd != nullptr);
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {},
                          f.view->visualItemRect(odd).center());
        QVERIFY(f.selectionChanges > before);
        QCOMPARE(f.view->SelectedPath(), f.t.Path("drv/\xff\xfe") + "/");
        const int afterClick = f.selectionChanges;
        QTest::keyClick(f.view.get(), Qt::Key_Home);
        QVERIFY(f.selectionChanges > afterClick);
        QCOMPARE(f.view->SelectedPath(), f.t.Path("drv") + "/");
    }

    void namesCannotBeEdited() {
        Fixture f;
        f.Show();
        QTreeWidgetItem* drv = f.Drive("drv");
        const QString text = drv->text(0);
        f.view->setCurrentItem(drv);
        QTest::keyClick(f.view.get(), Qt::Key_F2);
        QTest::keyClicks(f.view.get(), QStringLiteral("zz"));
        QTest::keyClick(f.view.get(), Qt::Key_Return);
        QTest::mouseDClick(f.view->viewport(), Qt::LeftButton, {},
                           f.view->visualItemRect(drv).center());
        QCOMPARE(drv->text(0), text);
    }
};

QTEST_MAIN(TDiskTreeViewTest)
#include "uDskTreeView_test.moc"
