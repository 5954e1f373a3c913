#include "ui/QuorvixAboutForm.h"

#include "QuorvixAboutSettings.h"
#include "ui/MainFormLayout.h"
#include "util/BrowserLaunch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QVBoxLayout* Column(QWidget* w, int border) {
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(border, border, border, border);
    layout->setSpacing(0);
    return layout;
}

// A panel of fixed height filled by one label.
QLabel* LabelPanel(QWidget*& panel, int height, const QFont& font, QWidget* parent) {
    panel = new QWidget(parent);
    panel->setFixedHeight(height);
    auto* label = new QLabel(panel);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    Column(panel, 0)->addWidget(label);
    return label;
}

} // namespace

TQuorvixAboutForm::TQuorvixAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("About Quorvix"));
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(314, 235);

    Panel1 = new QWidget(this);
    Column(this, 0)->addWidget(Panel1);
    auto* panel1Layout = Column(Panel1, 4);

    Panel4 = new QWidget(Panel1);
    auto* panel4Layout = Column(Panel4, 4);
    QFont credit = LayoutFont(QStringLiteral("Arial"), 12);
    credit.setBold(true);
    Label2 = LabelPanel(Panel7, 39, credit, Panel4);
    Label2->setWordWrap(true);
    Label2->setText(QString::fromUtf8(AboutCredit));
    panel4Layout->addWidget(Panel7);

    Panel6 = new QWidget(Panel4);
    Memo1 = new QPlainTextEdit(Panel6);
    Memo1->setReadOnly(true);
    Memo1->setFont(LayoutFont(QStringLiteral("Arial"), 13));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo1->setPalette(memoPalette);
    Memo1->setPlainText(QString::fromUtf8(AboutDescription));
    Column(Panel6, 0)->addWidget(Memo1);
    panel4Layout->addWidget(Panel6, 1);

    QFont link = LayoutFont(QStringLiteral("Arial"), 15);
    link.setBold(true);
    link.setUnderline(true);
    Label1 = LabelPanel(Panel5, 29, link, Panel4);
    Label1->setText(QString::fromUtf8(AboutSiteCaption));
    QPalette linkPalette = Label1->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(linkPalette);
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->installEventFilter(this);
    panel4Layout->addWidget(Panel5);
    panel1Layout->addWidget(Panel4, 1);

    // A single line along the top of its 3 pixels.
    Bevel1 = new QFrame(Panel1);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Plain);
    Bevel1->setLineWidth(1);
    Bevel1->setFixedHeight(3);
    Bevel1->setContentsMargins(0, 0, 0, 2);
    panel1Layout->addWidget(Bevel1);

    Panel2 = new QWidget(Panel1);
    Panel2->setFixedHeight(34);
    auto* band = new QHBoxLayout(Panel2);
    band->setContentsMargins(0, 0, 0, 0);
    band->addStretch(1);
    Panel3 = new QWidget(Panel2);
    Panel3->setFixedWidth(185);
    band->addWidget(Panel3);
    Button1 = new QPushButton(QStringLiteral("Ok"), Panel3);
    Button1->setGeometry(104, 6, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    panel1Layout->addWidget(Panel2);
}

void TQuorvixAboutForm::Label1Click() {
    OpenURLInBrowser(AboutSiteUrl);
}

bool TQuorvixAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && Label1->rect().contains(mouse->pos()))
            Label1Click();
    }
    return QDialog::eventFilter(watched, event);
}
