/*
 * Builds the About dialog with a picture drawn in code, the product name, the build line and a
 * link button. The constructor lays out the widgets and connects the clicks, then FormCreate fills
 * in what depends on the program file. A click on the link hands the button's own caption to
 * OpenAddress, so the address shown is the address opened.
 */
#include "scheduler/ui/TfrmAboutBox.h"

#include "common/RzBmpButton2.h"
#include "common/SkinForm.h"
#include "scheduler/AboutInfo.h"
#include "scheduler/ui/DialogButton.h"
#include "scheduler/ui/HomeSite.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

// The product picture: a quill over a page.
QPixmap ProductPicture() {
    // The shapes are painted from back to front: background, page, text lines, feather. A later
    // shape covers the earlier ones, so their order matters.
    QPixmap picture(120, 120);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 120);
    sky.setColorAt(0, QColor(40, 70, 130));
    sky.setColorAt(1, QColor(110, 150, 210));
    painter.setBrush(sky);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(0, 0, 120, 120, 12, 12);
    painter.setBrush(QColor(250, 248, 235));
    painter.drawRect(22, 58, 64, 46);
    painter.setPen(QPen(QColor(150, 150, 150), 2));
    // Draws lines at y = 68, 76, 84 and 92, all within the page, which spans 58 to 104.
    for (int y = 68; y < 100; y += 8)
        painter.drawLine(28, y, 80, y);
    QPainterPath feather;
    // The two curves run to the tip at (106, 12) and back to the start, which closes the outline
    // for filling.
    feather.moveTo(44, 96);
    feather.cubicTo(58, 60, 82, 26, 106, 12);
    feather.cubicTo(96, 40, 78, 70, 44, 96);
    painter.setPen(QPen(QColor(60, 60, 60), 1.5));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawPath(feather);
    painter.drawLine(QPointF(44, 96), QPointF(100, 20));
    return picture;
}

} // namespace

TfrmAboutBox::TfrmAboutBox(const std::filesystem::path& programFile, QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmAboutBox");
    setWindowTitle("About");
    // Only the default: the click handler below looks OpenAddress up at each click, so a
    // replacement set after construction takes effect.
    OpenAddress = [this](const std::string& address) { OpenWebAddress(address, this); };
    auto* rows = new QHBoxLayout(this);
    dxPageControl1 = new QTabWidget(this);
    dxPageControl1->setObjectName("dxPageControl1");
    auto* picture = new QLabel;
    picture->setObjectName("imgProduct");
    picture->setPixmap(ProductPicture());
    picture->setAlignment(Qt::AlignCenter);
    dxPageControl1->addTab(picture, "Picture");
    // 16 pixels more than the 120 pixel picture in each direction, which leaves room for the frame
    // around it.
    dxPageControl1->setFixedSize(136, 136);
    rows->addWidget(dxPageControl1, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    ProductName = new QLabel("Quillmark Scheduler", this);
    ProductName->setObjectName("ProductName");
    QFont big = ProductName->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    ProductName->setFont(big);
    Comments = new QLabel(this);
    Comments->setObjectName("Comments");
    Edithttp = new TRzBmpButton2(this);
    Edithttp->setObjectName("Edithttp");
    btnOK = DialogButton(this, "btnOK", "&OK");
    text->addWidget(ProductName);
    text->addWidget(Comments);
    text->addWidget(Edithttp, 0, Qt::AlignLeft);
    text->addStretch(1);
    text->addWidget(btnOK, 0, Qt::AlignRight);
    rows->addLayout(text, 1);
    connect(btnOK, &QAbstractButton::clicked, this, &TfrmAboutBox::btnOKClick);
    connect(Edithttp, &QAbstractButton::clicked, this,
            [this] { OpenAddress(Edithttp->text().toStdString()); });
    // Comes last because FormCreate uses the widgets made above.
    FormCreate(programFile);
}

void TfrmAboutBox::FormCreate(const std::filesystem::path& programFile) {
    ApplySkin(this);
    // With the tab bar hidden, the single page looks like a framed picture.
    dxPageControl1->tabBar()->hide();
    Comments->setText(QString::fromStdString(AboutBuildLine(programFile)));
    Edithttp->setText(
        QString::fromStdString(HomeSiteAddress(programFile.parent_path(), kHomeSite)));
    // Set after ApplySkin, so the link keeps its own colours over those of the skin.
    Edithttp->SetColor(clBtnFace);
    Edithttp->SetFontColor(clBlue);
    // Measured once the caption is set, since the width depends on the length of the address.
    Edithttp->setMinimumWidth(CaptionWidth(Edithttp->fontMetrics(), *Edithttp));
}

void TfrmAboutBox::btnOKClick() {
    accept();
}

} // namespace qm
