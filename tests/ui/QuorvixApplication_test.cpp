// An exception that escapes an event handler: the application object shows
// its message in a message box and the program goes on with the next event.
#include "ui/QuorvixApplication.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

class TThrower : public QObject {
public:
    int Handled = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++Handled;
        if (Handled == 1) throw std::runtime_error("Out of memory while scanning");
        if (Handled == 2) throw 42;
        return true;
    }
};

} // namespace

class TQuorvixApplicationTest : public QObject {
    Q_OBJECT

    // Closes the message box that the next exception opens, keeping its text.
    void ExpectMessageBox(QString& text) {
        QTimer::singleShot(0, this, [this, &text] { CloseMessageBox(text); });
    }
    void CloseMessageBox(QString& text) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            QTimer::singleShot(10, this, [this, &text] { CloseMessageBox(text); });
            return;
        }
        text = box->text();
        box->accept();
    }

private Q_SLOTS:
    void exceptionsShowTheirMessageAndTheProgramGoesOn() {
        TThrower thrower;
        const struct {
            const char* message;
        } cases[] = {{"Out of memory while scanning"}, {"Unknown error."}};
        for (const auto& c : cases) {
            QString shown;
            ExpectMessageBox(shown);
            QEvent e(QEvent::User);
            QCoreApplication::sendEvent(&thrower, &e);
            QCOMPARE(shown, QString::fromLatin1(c.message));
        }
        // The next event is handled as usual.
        QEvent ok(QEvent::User);
        QVERIFY(QCoreApplication::sendEvent(&thrower, &ok));
        QCOMPARE(thrower.Handled, 3);
    }
};

int main(int argc, char** argv) {
    TQuorvixApplication app(argc, argv);
    TQuorvixApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "QuorvixApplication_test.moc"
