#include "ui/QuorvixAboutForm.h"

#include "QuorvixAboutSettings.h"
#include "ui/FormPieces.h"
#include "util/BrowserLaunch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QVBoxLayout* Column(QWidget* w, int border) {
    return Column(w, border, border, border, border);
}

// A panel of fixed height filled by one label.
template <class TLabelType = QLabel>
TLabelType* LabelPanel(QWidget*& panel, int height, TLabelType* label, QWidget* parent) {
    panel = new QWidget(parent);
    panel->setFixedHeight(ScaledY(height));
    label->setParent(panel);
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
    setFixedSize(Scaled(QSize(314, 235)));

    Panel1 = new QWidget(this);
    Column(this, 0)->addWidget(Panel1);
    auto* panel1Layout = Column(Panel1, 4);

    Panel4 = new QWidget(Panel1);
    auto* panel4Layout = Column(Panel4, 4);
    QFont credit = LayoutFont(QStringLiteral("Arial"), 12);
    credit.setBold(true);
    auto* creditLabel = new QLabel;
    creditLabel->setFont(credit);
    Label2 = LabelPanel(Panel7, 39, creditLabel, Panel4);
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
    Label1 = LabelPanel(Panel5, 29,
                        new TLinkLabel(QString::fromUtf8(AboutSiteCaption), link, nullptr), Panel4);
    connect(Label1, &TLinkLabel::Activated, this, &TQuorvixAboutForm::Label1Click);
    panel4Layout->addWidget(Panel5);
    panel1Layout->addWidget(Panel4, 1);

    // A single line along the top of its 3 pixels.
    Bevel1 = new QFrame(Panel1);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Plain);
    Bevel1->setLineWidth(1);
    Bevel1->setFixedHeight(ScaledY(3));
    Bevel1->setContentsMargins(0, 0, 0, 2);
    panel1Layout->addWidget(Bevel1);

    Panel2 = new QWidget(Panel1);
    Panel2->setFixedHeight(ScaledY(34));
    auto* band = new QHBoxLayout(Panel2);
    band->setContentsMargins(0, 0, 0, 0);
    band->addStretch(1);
    Panel3 = new QWidget(Panel2);
    Panel3->setFixedWidth(ScaledX(185));
    band->addWidget(Panel3);
    Button1 = new QPushButton(QStringLiteral("Ok"), Panel3);
    Button1->setGeometry(QRect(QPoint(ScaledX(104), ScaledY(6)), Scaled(QSize(75, 25))));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    panel1Layout->addWidget(Panel2);
}

void TQuorvixAboutForm::Label1Click() {
    if (OpenURLInBrowser(AboutSiteUrl)) return;
    // Not modal over the modal box: the user may still copy the address.
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(),
                                tr("No web browser is set up to open %1.")
                                    .arg(QString::fromUtf8(AboutSiteUrl)),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("NoBrowserMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
