#include "shell/TAboutBox.h"

#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/ProgramInfo.h"

// The logo is compiled into the library; a static library must register it by hand.
static void InitResources() { Q_INIT_RESOURCE(orbiqa); }

namespace orbiqa {

namespace {

// The logo at half size, with a band of its own background on the right: its name runs close
// to the picture's edge, and the band gives it the room the emblem has on the left.
QPixmap PaddedLogo() {
    const QImage logo = QImage(":/logo.jpg").scaled(351, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (logo.isNull()) return {};
    const int band = 20;
    QImage padded(logo.width() + band, logo.height(), QImage::Format_RGB32);
    for (int y = 0; y < logo.height(); ++y) {
        const QRgb edge = logo.pixel(logo.width() - 1, y);
        for (int x = 0; x < padded.width(); ++x) padded.setPixel(x, y, x < logo.width() ? logo.pixel(x, y) : edge);
    }
    return QPixmap::fromImage(padded);
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About");
    // A fixed box in front of the main window, without minimise and maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
    InitResources();
    imgLogo = new QLabel;
    imgLogo->setPixmap(PaddedLogo());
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
