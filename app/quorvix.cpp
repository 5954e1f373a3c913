// quorvix: the window program. An optional FOLDER is selected in the tree and
// scanned at once; a scan file (--open FILE, or a file given for FOLDER) is
// shown as the scan of the folder it names. Without either the window starts
// with nothing scanned.
#include "ui/MainForm.h"
#include "ui/QuorvixAboutForm.h"
#include "ui/QuorvixApplication.h"
#include "ui/SessionSignals.h"
#include "util/UVerInfo.h"

#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The desktop entry's name without ".desktop", the icon's name too.
const char* kApplicationId = QUORVIX_APP_ID;

struct TCommandLine {
    int Exit = -1; // the status to end with at once, or -1 to open the window
    bool HasFolder = false;
    std::string Folder; // the argument's own bytes, not a decoded text
    std::string ScanFile; // --open's value, when given
};

// Qt's own options (QGuiApplication, QApplication and the xcb platform's),
// with one or two dashes; those of the first list take the next argument
// as their value unless given as -option=value.
constexpr std::string_view kQtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "qwindowstyle", "style", "stylesheet", "session",
    "display", "geometry", "title", "icon", "name", "qmljsdebugger"};
constexpr std::string_view kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb",
                                               "sync"};

// argv without Qt's options and their values, for the parse made before Qt
// has taken them out: "-reverse" is no bundle of short options.
QStringList WithoutQtOptions(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        std::string_view a = argv[i];
        if (i > 0 && a == "--") {
            for (; i < argc; ++i)
                args << QString::fromLocal8Bit(argv[i]);
            break;
        }
        if (i > 0 && a.size() > 1 && a[0] == '-') {
            std::string_view name = a.substr(a.starts_with("--") ? 2 : 1);
            const size_t eq = name.find('=');
            const bool inlineValue = eq != std::string_view::npos;
            name = name.substr(0, eq);
            const auto is = [name](std::string_view o) { return o == name; };
            if (std::any_of(std::begin(kQtValueOptions), std::end(kQtValueOptions), is)) {
                if (!inlineValue) ++i;
                continue;
            }
            if (!inlineValue &&
                std::any_of(std::begin(kQtFlagOptions), std::end(kQtFlagOptions), is))
                continue;
        }
        args << QString::fromLocal8Bit(argv[i]);
    }
    return args;
}

// Early, before Qt has taken its own options out of argv, only --help and
// --version are answered.
TCommandLine ParseCommandLine(int argc, char** argv, bool early) {
    const QStringList args = WithoutQtOptions(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quorvix: see which folders and file types take the space."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption open(
        QStringLiteral("open"),
        QStringLiteral("Show the scan file FILE, written by quorvix-scan, ncdu or gdu."),
        QStringLiteral("FILE"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(open);
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("The folder to select and scan at once, or a "
                                                "scan file to show."),
                                 QStringLiteral("[FOLDER]"));

    TCommandLine r;
    const bool parsed = parser.parse(args);
    if (parser.isSet(help)) {
        // Without an application object Qt cannot name the program.
        std::fputs(parser.helpText()
                       .replace(QStringLiteral("<executable_name>"), QStringLiteral("quorvix"))
                       .toLocal8Bit()
                       .constData(),
                   stdout);
        r.Exit = 0;
    } else if (parser.isSet(version)) {
        std::printf("quorvix %s\n", GetExeFileVersion().c_str());
        r.Exit = 0;
    } else if (early) {
        return r;
    } else if (!parsed) {
        std::fprintf(stderr, "quorvix: %s\nTry 'quorvix --help' for more information.\n",
                     parser.errorText().toLocal8Bit().constData());
        r.Exit = 2;
    } else if (parser.isSet(open) &&
               (!parser.positionalArguments().isEmpty() || parser.value(open).isEmpty())) {
        std::fputs(parser.value(open).isEmpty()
                       ? "quorvix: the scan file's name is empty\n"
                         "Try 'quorvix --help' for more information.\n"
                       : "quorvix: --open and a FOLDER cannot both be given\n"
                         "Try 'quorvix --help' for more information.\n",
                   stderr);
        r.Exit = 2;
    } else if (parser.positionalArguments().size() > 1) {
        std::fputs("quorvix: only one folder can be opened\n"
                   "Try 'quorvix --help' for more information.\n",
                   stderr);
        r.Exit = 2;
    } else if (parser.isSet(open)) {
        // From argv, for the bytes: the value after the last --open.
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--") == 0) break;
            if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc)
                r.ScanFile = argv[++i];
            else if (std::strncmp(argv[i], "--open=", 7) == 0)
                r.ScanFile = argv[i] + 7;
        }
    } else if (parser.positionalArguments().size() == 1) {
        // The same argument from argv, so that a name that is not valid
        // UTF-8 keeps its bytes: the first one that is no option.
        bool optionsEnded = false;
        for (int i = 1; i < argc; ++i) {
            const bool option = !optionsEnded && argv[i][0] == '-' && argv[i][1] != '\0';
            if (!optionsEnded && std::strcmp(argv[i], "--") == 0) {
                optionsEnded = true;
                continue;
            }
            if (option) continue;
            r.Folder = argv[i];
            break;
        }
        r.HasFolder = true;
    }
    if (r.Exit == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::fprintf(stderr, "quorvix: write error: %s\n", std::strerror(errno));
        r.Exit = 1;
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version need no display: they are answered before the
    // application object connects to one. Other faults wait until Qt has
    // taken its own options (-platform, -style ...) out of argv.
    if (const TCommandLine early = ParseCommandLine(argc, argv, true); early.Exit >= 0)
        return early.Exit;
    TQuorvixApplication app(argc, argv);
    // The name, not the display name: Qt would append a display name to
    // every window title.
    TQuorvixApplication::setApplicationName(QStringLiteral("Quorvix"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(
            QStringLiteral(":/icons/%1/%2.png").arg(size).arg(QLatin1String(kApplicationId)));
    QApplication::setWindowIcon(icon);

    const TCommandLine command = ParseCommandLine(argc, argv, false);
    if (command.Exit >= 0) return command.Exit;

    // From here on the end of the session closes the windows as their close
    // buttons do, instead of killing a scan half-way.
    TSessionSignals sessionSignals;
    TMainForm MainForm;
    TQuorvixAboutForm QuorvixAboutForm;
    MainForm.SetAboutForm(&QuorvixAboutForm);
    MainForm.show();
    if (!command.ScanFile.empty())
        QTimer::singleShot(0, &MainForm, [&MainForm, file = command.ScanFile] {
            MainForm.OpenScanFile(file);
        });
    else if (command.HasFolder)
        QTimer::singleShot(0, &MainForm, [&MainForm, folder = command.Folder] {
            MainForm.OpenFolderAtStart(folder);
        });
    return sessionSignals.ExitStatus(TQuorvixApplication::exec());
}
