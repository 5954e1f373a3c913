#include "ui/QuorvixAboutForm.h"

#include "ui/MainFormLayout.h"

TQuorvixAboutForm::TQuorvixAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("About Quorvix"));
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(314, 235);
}
