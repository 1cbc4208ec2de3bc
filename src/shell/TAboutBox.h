// The about box: the logo, the four version strings and the maker's address.
#pragma once

#include <QDialog>

class QLabel;

namespace orbiqa {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    static constexpr const char* MakerAddress = "https://www.tarvex.example/orbiqa";

    QLabel *imgLogo, *ProductName, *Version, *Copyright, *Copyright2, *Link;
};

}  // namespace orbiqa
