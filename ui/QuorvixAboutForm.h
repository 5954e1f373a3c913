// The About box: a fixed dialog that the main window shows modally from its
// "About" link. One instance, made hidden at start-up and kept until the
// program ends; its content comes with the About box's own change.
#pragma once

#include <QDialog>

class TQuorvixAboutForm final : public QDialog {
    Q_OBJECT

public:
    explicit TQuorvixAboutForm(QWidget* parent = nullptr);
};
