#include "connections/ui/TRS232SettingsDlg.h"

#include <algorithm>

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "connections/ConnectionSpec.h"
#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "base/TextUtils.h"

namespace orbiqa {

int (*ShowSettingsDialog)(TBaseSettingsDlg& dialog) = [](TBaseSettingsDlg& dialog) { return dialog.exec(); };

namespace {

void Select(QComboBox* box, const std::string& value) {
    const int index = box->findText(QString::fromStdString(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) box->setCurrentIndex(index);
}

// The lowest COM port that no configured connection names.
int FirstFreePort() {
    std::vector<std::string> used;
    if (SettingsStore* st = Settings())
        for (const std::string& key : st->SectionKeys("Connections"))
            used.push_back(ConnectionSpec::Parse(st->ReadString("Connections", key, "")).Port);
    for (int n = 1; n < 20; ++n)
        if (std::find(used.begin(), used.end(), "COM" + std::to_string(n)) == used.end()) return n;
    return 20;
}

}  // namespace

TBaseSettingsDlg::TBaseSettingsDlg(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QFormLayout;
    eName = new QLineEdit;
    nameRow->addRow("Name", eName);
    layout->addLayout(nameRow);
    Body = new QVBoxLayout;
    layout->addLayout(Body);
    auto* buttons = new QHBoxLayout;
    btDelete = new QPushButton("Delete");
    OKBtn = new QPushButton("OK");
    CancelBtn = new QPushButton("Cancel");
    OKBtn->setDefault(true);
    buttons->addWidget(btDelete);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        Cancelled = true;
        done(ResultCancel);
    });
}

void TBaseSettingsDlg::SetData(const std::string& data) {
    OriginalName = data.substr(0, data.find('|'));
    eName->setText(QString::fromStdString(OriginalName));
}

bool TBaseSettingsDlg::Validate() {
    const std::string name = eName->text().toStdString();
    if (name.empty()) {
        Prompts().Message(MsgKind::Error, "Field Name is empty");
        return false;
    }
    // "/" and "\" separate groups in the store, "|" separates a name from its settings here.
    if (name.find_first_of("/\\|") != std::string::npos) {
        Prompts().Message(MsgKind::Error, "A connection name cannot contain \"/\", \"\\\" or \"|\".");
        return false;
    }
    if (SameNameIgnoringCase(name, "[none]")) {
        Prompts().Message(MsgKind::Error, "The name [none] stands for no connection; choose another name.");
        return false;
    }
    if (!SameNameIgnoringCase(name, OriginalName)) {
        LoadSectionKeys("Connections");
        const std::vector<std::string>& names = ConnectionNames();
        const bool taken = std::any_of(names.begin(), names.end(),
                                       [&](const std::string& other) { return SameNameIgnoringCase(other, name); });
        if (taken && Prompts().Ask(MsgKind::Confirmation, "A connection named " + name + " exists already. Replace it?",
                                   {Answer::Yes, Answer::No}) != Answer::Yes)
            return false;
    }
    return true;
}

void TBaseSettingsDlg::done(int result) {
    // Closing is allowed when cancelled or when the fields are valid.
    if (result == ResultCancel || result == QDialog::Rejected) Cancelled = true;
    if (!Cancelled && !Validate()) return;
    QDialog::done(result);
}

TRS232SettingsDlg::TRS232SettingsDlg(const std::string& typeName, QWidget* parent)
    : TBaseSettingsDlg(parent), TypeName(typeName) {
    setWindowTitle("RS232 Communication Settings");
    auto* form = new QFormLayout;
    cbPort = new QComboBox;
    for (int n = 1; n <= 20; ++n) cbPort->addItem("COM" + QString::number(n));
    cbBaud = new QComboBox;
    for (const char* rate : {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}) cbBaud->addItem(rate);
    cbDataBits = new QComboBox;
    cbDataBits->addItem("8");  // the serial code speaks 8 data bits only
    cbParity = new QComboBox;
    for (const char* parity : {"Even", "Odd", "None"}) cbParity->addItem(parity);
    cbStopBits = new QComboBox;
    for (const char* stop : {"1", "1.5", "2"}) cbStopBits->addItem(stop);
    // A new connection starts from values that work: the first COM port no connection
    // uses, 9600 bit/s, 8 data bits, no parity, 1 stop bit.
    cbPort->setCurrentIndex(FirstFreePort() - 1);
    Select(cbBaud, "9600");
    Select(cbDataBits, "8");
    Select(cbParity, "None");
    Select(cbStopBits, "1");
    form->addRow("COM Port", cbPort);
    form->addRow("Baud", cbBaud);
    form->addRow("Data bits", cbDataBits);
    form->addRow("Parity", cbParity);
    form->addRow("Stop bits", cbStopBits);
    lblDevice = new QLabel;
    cbDevice = new QComboBox;
    cbDevice->setEditable(true);
    cbDevice->setToolTip("The device of this machine that the COM port stands for");
    form->addRow("Device", cbDevice);
    form->addRow("", lblDevice);
    Body->addLayout(form);
    for (const std::string& device : SerialDevicesPresent()) cbDevice->addItem(QString::fromStdString(device));
    connect(cbPort, &QComboBox::currentIndexChanged, this, [this] { ShowDevice(); });
    connect(OKBtn, &QPushButton::clicked, this, &TRS232SettingsDlg::OKBtnClick);
    connect(btDelete, &QPushButton::clicked, this, &TRS232SettingsDlg::btDeleteClick);
    ShowDevice();
}

void TRS232SettingsDlg::ShowDevice() {
    const int n = cbPort->currentIndex() + 1;
    if (n <= 0 || !Settings()) {
        lblDevice->setText("");
        return;
    }
    const std::string device = Settings()->PortDevice(n);
    cbDevice->setCurrentText(QString::fromStdString(device));
    lblDevice->setText(QString("COM%1 is %2 on this computer").arg(n).arg(QString::fromStdString(device)));
}

void TRS232SettingsDlg::SetData(const std::string& data) {
    TBaseSettingsDlg::SetData(data);
    const size_t bar = data.find('|');
    const std::string conn = bar == std::string::npos ? "" : data.substr(bar + 1);
    const std::vector<std::string> f = SplitFields(conn);
    QComboBox* boxes[] = {cbPort, cbBaud, cbDataBits, cbParity, cbStopBits};
    for (size_t i = 0; i < 5; ++i) {
        boxes[i]->setCurrentIndex(-1);  // what the record does not name stays unselected
        if (i + 1 < f.size()) Select(boxes[i], f[i + 1]);
    }
    ShowDevice();
}

std::string TRS232SettingsDlg::BuildResult() {
    return eName->text().toStdString() + "|" + TypeName + "," + cbPort->currentText().toStdString() + "," +
           cbBaud->currentText().toStdString() + "," + cbDataBits->currentText().toStdString() + "," +
           cbParity->currentText().toStdString() + "," + cbStopBits->currentText().toStdString();
}

bool TRS232SettingsDlg::Validate() {
    if (!TBaseSettingsDlg::Validate()) return false;
    if (cbPort->currentIndex() < 0 || cbBaud->currentIndex() < 0) {
        Prompts().Message(MsgKind::Error, "Choose the COM port and the baud rate of the connection.");
        return false;
    }
    return true;
}

void TRS232SettingsDlg::OKBtnClick() {
    ResultString = BuildResult();
    done(ResultOk);
    if (result() != ResultOk) return;  // still open: nothing is written
    // Map the COM port to the device chosen here, when one is.
    const int n = cbPort->currentIndex() + 1;
    const std::string device = cbDevice->currentText().trimmed().toStdString();
    if (n > 0 && !device.empty() && Settings() && device != Settings()->PortDevice(n)) Settings()->RegisterPort(n, device);
}

void TRS232SettingsDlg::btDeleteClick() {
    if (Settings() && Preferences::Load(*Settings()).DeleteConfirm &&
        Prompts().Ask(MsgKind::Confirmation, "Delete connection " + eName->text().toStdString(), {Answer::Yes, Answer::No}) !=
            Answer::Yes)
        return;
    ResultString = BuildResult();
    done(ResultDelete);
}

std::vector<std::string> SerialDevicesPresent() {
    std::vector<std::string> devices;
    for (const char* pattern : {"ttyUSB*", "ttyACM*"})
        for (const QString& name : QDir("/dev").entryList({pattern}, QDir::System | QDir::Files, QDir::Name))
            devices.push_back("/dev/" + name.toStdString());
    for (const QString& name : QDir("/dev/serial/by-id").entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        devices.push_back("/dev/serial/by-id/" + name.toStdString());
    return devices;
}

bool RunConnectionDialog(const std::string& name, bool isNew, std::string& renameHint, QWidget* parent) {
    SettingsStore* st = Settings();
    if (!st) return false;
    int code;
    std::string data;
    if (isNew) {
        code = st->ReadInteger("ConnectionTypes", name, -1);
        if (code < 0) {
            Prompts().Message(MsgKind::Error, FormatText("Can't open connection type %s.", name));
            return false;
        }
    } else {
        const std::string value = st->ReadString("Connections", name, "");
        if (value.empty()) {
            Prompts().Message(MsgKind::Error, FormatText("Can't open connection %s.", name));
            return false;
        }
        const std::string type = ConnectionSpec::Parse(value).Type;
        code = type == "RS-232" ? 1 : type == "RS-485" ? 2 : type == "TCP/IP" ? 3 : type == "LOCAL" ? 4 : 1;
        data = name + "|" + value;
    }
    if (code != 1 && code != 2) {
        // No settings dialog exists for these types.
        Prompts().Message(MsgKind::Error, FormatText("Can't edit connection %s.", isNew ? name : data));
        return false;
    }
    TRS232SettingsDlg dialog(code == 1 ? "RS-232" : "RS-485", parent);
    if (!isNew) dialog.SetData(data);
    dialog.btDelete->setVisible(!isNew);
    renameHint.clear();
    const int result = ShowSettingsDialog(dialog);
    const std::string& r = dialog.ResultString;
    const std::string newName = r.substr(0, r.find('|'));
    const std::string newValue = r.find('|') == std::string::npos ? "" : r.substr(r.find('|') + 1);
    if (result == TBaseSettingsDlg::ResultOk && !newName.empty()) {
        if (!isNew && newName != name) {
            if (data.substr(data.find('|') + 1) == newValue) renameHint = newName;
            st->DeleteKey("Connections", name);
            if (Preferences::Load(*st).DefaultConnection == name) Preferences::SetDefaultConnection(*st, newName);
        }
        st->WriteString("Connections", newName, newValue);
    } else if (result == TBaseSettingsDlg::ResultDelete && !newName.empty()) {
        st->DeleteKey("Connections", newName);
    }
    return true;
}

}  // namespace orbiqa
