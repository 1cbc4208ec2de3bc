#include "shell/TAboutBox.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "base/ProgramInfo.h"

// The logo is compiled into the library; a static library must register it by hand.
static void InitResources() { Q_INIT_RESOURCE(orbiqa); }

namespace orbiqa {

namespace {

// The logo at half size. The picture's name runs off its right edge ("Orbiq" and half an "a"),
// so the name and the line below it are drawn anew on the picture's own background, which
// widens to hold them; the emblem on the left is the picture's.
QPixmap LogoPixmap() {
    const QImage source = QImage(":/logo.jpg").convertToFormat(QImage::Format_RGB32);
    if (source.isNull()) return {};
    const int textLeft = 250;  // where the name begins in the 702 x 160 picture
    QFont title("DejaVu Sans");
    title.setBold(true);
    title.setPixelSize(60);
    QFont subtitle("DejaVu Sans");
    subtitle.setPixelSize(22);
    const QString name = "Tarvex Orbiqa", line = "Wafer-handling robot workbench";
    const int textWidth = std::max(QFontMetrics(title).horizontalAdvance(name), QFontMetrics(subtitle).horizontalAdvance(line));
    QImage canvas(std::max(source.width(), textLeft + textWidth + 40), source.height(), QImage::Format_RGB32);
    // The background runs from dark on the left to lighter on the right: across the text it
    // goes from the colour beside the emblem to that of the right edge, row by row.
    const int from = textLeft - 4, to = source.width() - 1;
    for (int y = 0; y < canvas.height(); ++y) {
        const QColor left = source.pixelColor(from, y), right = source.pixelColor(to, y);
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        const auto* picture = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if (x < from) {
                row[x] = picture[x];
                continue;
            }
            const double t = std::min(1.0, double(x - from) / (to - from));
            row[x] = qRgb(int(left.red() + t * (right.red() - left.red())),
                          int(left.green() + t * (right.green() - left.green())),
                          int(left.blue() + t * (right.blue() - left.blue())));
        }
    }
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(textLeft, 80, name);
    painter.setFont(subtitle);
    painter.setPen(QColor(0xCC, 0xEA, 0xFF));
    painter.drawText(textLeft + 2, 121, line);
    painter.end();
    return QPixmap::fromImage(canvas.scaledToHeight(80, Qt::SmoothTransformation));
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
    imgLogo->setPixmap(LogoPixmap());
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
