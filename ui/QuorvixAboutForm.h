// The About box: a fixed dialog with a credit line, a description and a link
// to the maker's site, shown modally from the main window's "About" link. One
// instance, made hidden at start-up and kept until the program ends; it owns
// its widgets, and its texts are settings of the build.
#pragma once

#include "ui/FormPieces.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TQuorvixAboutForm final : public QDialog {
    Q_OBJECT

public:
    explicit TQuorvixAboutForm(QWidget* parent = nullptr);

    // Opens the site in the browser; the dialog stays open.
    void Label1Click();

    // Components, named as the dialog's layout names them.
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QPushButton* Button1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QWidget* Panel4 = nullptr;
    QWidget* Panel7 = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* Panel6 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Panel5 = nullptr;
    TLinkLabel* Label1 = nullptr;
};
