// The About box offscreen: its layout and texts, "Ok" and a second showing,
// and the link starting the desktop's http handler, which is a script of the
// test that records its arguments (XDG folders of the test's own).
#include "../core/TempTree.h"
#include "QuorvixAboutSettings.h"
#include "ui/QuorvixAboutForm.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <sys/stat.h>

namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

struct TContent {
    QString Title, Credit, Description, Link, Ok;
    bool operator==(const TContent&) const = default;
};

TContent ContentOf(const TQuorvixAboutForm& f) {
    return {f.windowTitle(), f.Label2->text(), f.Memo1->toPlainText(), f.Label1->text(),
            f.Button1->text()};
}

// The desktop's configuration and applications are the tree's config/ and
// data/ alone.
void UseXdgFoldersOf(const TempTree& tree) {
    for (const auto& [name, value] : {std::pair{"XDG_CONFIG_HOME", tree.Path("config")},
                                      {"XDG_CONFIG_DIRS", tree.Path("config")},
                                      {"XDG_DATA_HOME", tree.Path("data")},
                                      {"XDG_DATA_DIRS", tree.Path("data")},
                                      {"XDG_CURRENT_DESKTOP", std::string()}})
        qputenv(name, QByteArray::fromStdString(value));
}

// Runs check once the dialog's own event loop shows it, then exec's it.
int ExecWith(TQuorvixAboutForm& about, const std::function<void()>& check) {
    QTimer::singleShot(0, &about, check);
    return about.exec();
}

} // namespace

class TQuorvixAboutFormTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layout() {
        TQuorvixAboutForm about;
        QVERIFY(!about.isVisible());
        ExecWith(about, [&] {
            QCOMPARE(about.size(), Scaled(QSize(314, 235)));
            QCOMPARE(about.minimumSize(), about.maximumSize());
            QCOMPARE(about.windowTitle(), QStringLiteral("About Quorvix"));
            QCOMPARE(about.Panel2->height(), ScaledY(34));
            QCOMPARE(about.Panel2->y() + ScaledY(34) + 4, about.height());
            QCOMPARE(about.Panel3->width(), ScaledX(185));
            QCOMPARE(about.Panel3->geometry().right(), about.Panel2->width() - 1);
            QCOMPARE(about.Button1->geometry(),
                     QRect(QPoint(ScaledX(104), ScaledY(6)), Scaled(QSize(75, 25))));
            QCOMPARE(about.Bevel1->height(), ScaledY(3));
            QCOMPARE(about.Panel7->height(), ScaledY(39));
            QCOMPARE(about.Panel5->height(), ScaledY(29));
            QVERIFY(about.Panel7->y() < about.Panel6->y());
            QVERIFY(about.Panel6->y() < about.Panel5->y());
            QVERIFY(about.Panel6->height() > 50);

            QCOMPARE(about.Label2->text(), QString::fromUtf8(AboutCredit));
            QVERIFY(about.Label2->font().bold());
            QVERIFY(about.Label2->wordWrap());
            QVERIFY(about.Memo1->isReadOnly());
            QCOMPARE(about.Memo1->document()->blockCount(), 7);
            QCOMPARE(about.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(about.Label1->text(), QString::fromUtf8(AboutSiteCaption));
            QVERIFY(about.Label1->font().bold() && about.Label1->font().underline());
            QCOMPARE(about.Label1->palette().color(QPalette::WindowText),
                     about.Label1->palette().color(QPalette::Link));
            QCOMPARE(about.Label1->cursor().shape(), Qt::PointingHandCursor);
            about.reject();
        });
    }

    void okClosesAndTheSecondShowingIsTheSame() {
        TQuorvixAboutForm about;
        const TContent before = ContentOf(about);
        for (int showing = 0; showing < 2; ++showing) {
            bool seen = false;
            const int result = ExecWith(about, [&] {
                QVERIFY(about.isVisible());
                QCOMPARE(ContentOf(about), before);
                seen = true;
                QTest::mouseClick(about.Button1, Qt::LeftButton);
            });
            QVERIFY(seen);
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(!about.isVisible());
        }
    }

    void linkOpensTheSiteInTheBrowser() {
        TempTree tree;
        for (const char* d : {"config", "data", "data/applications", "bin"})
            tree.Dir(d);
        const std::string script = tree.Path("bin/browser"), record = tree.Path("args");
        Write(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record +
                          ".tmp\"\nmv \"" + record + ".tmp\" \"" + record + "\"\n");
        ::chmod(script.c_str(), 0755);
        Write(tree.Path("data/applications/browser.desktop"),
              "[Desktop Entry]\nType=Application\nExec=" + script + " --new %u\n");
        Write(tree.Path("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/http=browser.desktop\n");
        UseXdgFoldersOf(tree);

        TQuorvixAboutForm about;
        ExecWith(about, [&] {
            QTest::mouseClick(about.Label1, Qt::LeftButton);
            QFile out(QString::fromStdString(record));
            QTRY_VERIFY(out.exists());
            QVERIFY(out.open(QIODevice::ReadOnly));
            QCOMPARE(out.readAll(), QByteArray("--new\n") + AboutSiteUrl + '\n');
            // The dialog stays open.
            QVERIFY(about.isVisible());
            QVERIFY(about.findChild<QMessageBox*>(QStringLiteral("NoBrowserMessage")) == nullptr);
            about.accept();
        });
    }

    void linkWithoutABrowserSaysSo() {
        TempTree tree;
        for (const char* d : {"config", "data", "data/applications"})
            tree.Dir(d);
        UseXdgFoldersOf(tree);

        TQuorvixAboutForm about;
        ExecWith(about, [&] {
            QTest::keyClick(about.Label1, Qt::Key_Return);
            auto* box = about.findChild<QMessageBox*>(QStringLiteral("NoBrowserMessage"));
            QVERIFY(box != nullptr);
            QVERIFY(box->text().contains(QString::fromUtf8(AboutSiteUrl)));
            box->accept();
            QVERIFY(about.isVisible());
            about.accept();
        });
    }
};

QTEST_MAIN(TQuorvixAboutFormTest)
#include "QuorvixAboutForm_test.moc"
