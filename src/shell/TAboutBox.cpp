#include "shell/TAboutBox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/ProgramInfo.h"

// The logo is compiled into the library; a static library must register it by hand.
static void InitResources() { Q_INIT_RESOURCE(orbiqa); }

namespace orbiqa {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About");
    // A fixed box in front of the main window, without minimise and maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
    InitResources();
    imgLogo = new QLabel;
    imgLogo->setPixmap(QPixmap(":/logo.jpg").scaled(351, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(imgLogo, 0, Qt::AlignHCenter);
    ProductName = new QLabel;
    QFont bold = ProductName->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    ProductName->setFont(bold);
    Version = new QLabel;
    Copyright = new QLabel;
    Copyright2 = new QLabel;
    for (QLabel* label : {ProductName, Version, Copyright, Copyright2}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    Link = new QLabel(QString("<a href=\"%1\">%1</a>").arg(MakerAddress));
    Link->setToolTip(MakerAddress);
    Link->setAlignment(Qt::AlignHCenter);
    Link->setCursor(Qt::PointingHandCursor);
    Link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The address opens in the desktop's default handler.
    connect(Link, &QLabel::linkActivated, this, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    layout->addWidget(Link);
    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    const VersionInfo info = ReadVersionInfo();
    ProductName->setText(QString::fromStdString(info.ProductName));
    Version->setText(QString::fromStdString(info.Version));
    Copyright->setText(QString::fromStdString(info.Copyright));
    Copyright2->setText(QString::fromStdString(info.Trademarks));
}

}  // namespace orbiqa
