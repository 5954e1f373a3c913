// quorvix: the window program. It takes no arguments: the folder to scan is
// picked in the window's tree.
#include "ui/MainForm.h"
#include "ui/QuorvixAboutForm.h"
#include "ui/QuorvixApplication.h"

int main(int argc, char** argv) {
    TQuorvixApplication app(argc, argv);
    // The name, not the display name: Qt would append a display name to
    // every window title.
    TQuorvixApplication::setApplicationName(QStringLiteral("Quorvix"));

    TMainForm MainForm;
    TQuorvixAboutForm QuorvixAboutForm;
    MainForm.SetAboutForm(&QuorvixAboutForm);
    MainForm.show();
    return TQuorvixApplication::exec();
}
