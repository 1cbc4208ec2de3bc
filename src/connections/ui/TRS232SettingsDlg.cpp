/*
 * Connection settings dialogs and the flow that runs them. TBaseSettingsDlg holds the name field
 * and the Delete/OK/Cancel buttons, and routes every close through done, which runs Validate
 * unless the dialog was cancelled. TRS232SettingsDlg adds the serial fields, a COM-port-to-device
 * mapping and a test connection. Its port box lists COM1 to COM20 first, then scanned device
 * entries that carry their path as item data. RunConnectionDialog reads a type code or a record
 * from the store and shows the dialog through the replaceable ShowSettingsDialog. From the
 * "name|value" ResultString it then writes, renames or deletes the "Connections" key.
 */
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
#include "connections/SerialDevices.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "base/TextUtils.h"

namespace orbiqa {

// By default the dialog runs modally and its result code is returned; tests put their own function
// here.
int (*ShowSettingsDialog)(TBaseSettingsDlg& dialog) = [](TBaseSettingsDlg& dialog) { return dialog.exec(); };

namespace {

// The match is exact and case-sensitive; with no match the box keeps its current selection, so
// SetData clears the box first to leave it unselected.
void Select(QComboBox* box, const std::string& value) {
    const int index = box->findText(QString::fromStdString(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) box->setCurrentIndex(index);
}

// A device entry of the port list: its label shown, its path kept as the item's data.
void SelectDevicePort(QComboBox* box, const std::string& path) {
    const QString p = QString::fromStdString(path);
    // Matched on the item's data, which is the path, not on the shown label.
    int index = box->findData(p);
    if (index < 0) {
        // A device that is not here now (an adapter unplugged) stays the record's choice.
        box->addItem(p, p);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// The lowest COM port that no configured connection names.
int FirstFreePort() {
    // Collects the port of every configured connection; device paths among them never equal a
    // "COMn" name.
    std::vector<std::string> used;
    if (SettingsStore* st = Settings())
        for (const std::string& key : st->SectionKeys("Connections"))
            used.push_back(ConnectionSpec::Parse(st->ReadString("Connections", key, "")).Port);
    // Tries COM1 to COM19 and returns the first unused one, for example 3 when connections use
    // COM1 and COM2; when all nineteen are taken it returns 20 without checking it.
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
    // Cancelled is set before done, so done skips validation.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        Cancelled = true;
        done(ResultCancel);
    });
}

void TBaseSettingsDlg::SetData(const std::string& data) {
    // Everything before the first '|' is the name; with no '|' the whole string is.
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
    // Rejected in any letter case.
    if (SameNameIgnoringCase(name, "[none]")) {
        Prompts().Message(MsgKind::Error, "The name [none] stands for no connection; choose another name.");
        return false;
    }
    // Other names are checked only when the name changed other than in letter case, so saving a
    // record under its own name asks nothing. LoadSectionKeys refreshes ConnectionNames from the
    // store first. A confirmed replacement is carried out later, when the flow writes over that
    // key.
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
    // Returning without calling QDialog::done keeps the dialog open and its result() unchanged.
    if (!Cancelled && !Validate()) return;
    QDialog::done(result);
}

TRS232SettingsDlg::TRS232SettingsDlg(const std::string& typeName, QWidget* parent)
    : TBaseSettingsDlg(parent), TypeName(typeName) {
    setWindowTitle("RS232 Communication Settings");
    auto* form = new QFormLayout;
    cbPort = new QComboBox;
    // The first ComPorts items are COM1..COM20, so index n-1 is COMn; ShowDevice, ShowMapping,
    // OKBtnClick and btTestClick all rely on this.
    for (int n = 1; n <= 20; ++n) cbPort->addItem("COM" + QString::number(n));
    cbBaud = new QComboBox;
    for (const char* rate : {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}) cbBaud->addItem(rate);
    cbDataBits = new QComboBox;
    cbDataBits->addItem("8");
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
    // The line always runs 8 data bits, no parity and 1 stop bit: the boxes show what the
    // connection was written with, and say so, but offer no choice that would not hold.
    for (QComboBox* fixed : {cbDataBits, cbParity, cbStopBits}) {
        fixed->setEnabled(false);
        fixed->setToolTip("The line always runs 8 data bits, no parity and 1 stop bit; the connection keeps "
                          "what it was written with");
    }
    lblDevice = new QLabel;
    cbDevice = new QComboBox;
    cbDevice->setEditable(true);
    cbDevice->setToolTip("The device of this machine that the COM port stands for");
    form->addRow("Device", cbDevice);
    form->addRow("", lblDevice);
    Body->addLayout(form);
    auto* testRow = new QHBoxLayout;
    btTest = new QPushButton("Test");
    btTest->setToolTip("Open the port with these settings and ask the controller who it is; nothing is saved");
    lblTest = new QLabel;
    lblTest->setObjectName("lblTest");
    lblTest->setWordWrap(true);
    lblTest->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testRow->addWidget(btTest, 0, Qt::AlignTop);
    testRow->addWidget(lblTest, 1);
    Body->addLayout(testRow);
    // Scanned device entries are appended after the twenty COM items.
    ListDevices("/dev");
    connect(cbPort, &QComboBox::currentIndexChanged, this, [this] { ShowDevice(); });
    connect(cbDevice, &QComboBox::currentTextChanged, this, [this] { ShowMapping(); });
    connect(OKBtn, &QPushButton::clicked, this, &TRS232SettingsDlg::OKBtnClick);
    connect(btDelete, &QPushButton::clicked, this, &TRS232SettingsDlg::btDeleteClick);
    connect(btTest, &QPushButton::clicked, this, &TRS232SettingsDlg::btTestClick);
    ShowDevice();
}

void TRS232SettingsDlg::ListDevices(const std::string& devRoot) {
    // The current port is remembered before the device entries go, but it is re-selected only when
    // it is a device path (starting with "/"); a COMn choice survives because the COM items stay.
    const std::string port = PortValue();
    const bool hadPort = cbPort->currentIndex() >= 0;
    while (cbPort->count() > ComPorts) cbPort->removeItem(cbPort->count() - 1);
    const std::string mapped = cbDevice->currentText().toStdString();
    cbDevice->clear();
    for (const SerialDevice& d : ScanSerialDevices(devRoot)) {
        cbPort->addItem(QString::fromStdString(d.Label()), QString::fromStdString(d.Path()));
        cbDevice->addItem(QString::fromStdString(d.Path()));
    }
    // cbDevice is editable, so the typed or mapped text is put back after the list is rebuilt.
    cbDevice->setCurrentText(QString::fromStdString(mapped));
    if (hadPort && port.rfind("/", 0) == 0) SelectDevicePort(cbPort, port);
}

std::string TRS232SettingsDlg::PortValue() const {
    // Device entries carry their path as data; COM items were added with text only, so their data
    // is invalid and the text "COMn" is used.
    const QVariant path = cbPort->currentData();
    return path.isValid() ? path.toString().toStdString() : cbPort->currentText().toStdString();
}

void TRS232SettingsDlg::ShowDevice() {
    // n is 1-based; no selection (index -1) gives 0.
    const int n = cbPort->currentIndex() + 1;
    // A device entry is its own device: there is no COM port to map.
    const bool comPort = n > 0 && n <= ComPorts;
    cbDevice->setEnabled(comPort);
    if (n > ComPorts) {
        lblDevice->setText(QString("The connection uses %1 itself").arg(QString::fromStdString(PortValue())));
        return;
    }
    // With no selection or no store the hint is cleared.
    if (n <= 0 || !Settings()) {
        lblDevice->setText("");
        return;
    }
    const std::string device = Settings()->PortDevice(n);
    // This can fire currentTextChanged, which also runs ShowMapping; the explicit call covers the
    // case where the text did not change.
    cbDevice->setCurrentText(QString::fromStdString(device));
    ShowMapping();
}

void TRS232SettingsDlg::ShowMapping() {
    const int n = cbPort->currentIndex() + 1;
    if (n <= 0 || n > ComPorts || !Settings()) return;
    // What the Device box says, and that OK changes it for every connection on the port.
    const QString device = cbDevice->currentText();
    const QString stored = QString::fromStdString(Settings()->PortDevice(n));
    QString text = QString("COM%1 is %2 on this computer").arg(n).arg(device);
    // For example, with stored device A and typed B the hint reads "COM3 is B on this computer. OK
    // makes COM3 B for every connection on COM3 (it is A now)".
    if (device != stored)
        text += QString(". OK makes COM%1 %2 for every connection on COM%1 (it is %3 now)").arg(n).arg(device, stored);
    lblDevice->setText(text);
}

void TRS232SettingsDlg::SetData(const std::string& data) {
    TBaseSettingsDlg::SetData(data);
    const size_t bar = data.find('|');
    // The value after the first '|' is split into fields; field 0 is the type, which is ignored
    // because TypeName comes from the constructor. For "RS-232,COM3,9600,8,None,1", fields 1 to 5
    // go to the port, baud, data-bit, parity and stop-bit boxes.
    const std::string conn = bar == std::string::npos ? "" : data.substr(bar + 1);
    const std::vector<std::string> f = SplitFields(conn);
    QComboBox* boxes[] = {cbPort, cbBaud, cbDataBits, cbParity, cbStopBits};
    for (size_t i = 0; i < 5; ++i) {
        boxes[i]->setCurrentIndex(-1);  // what the record does not name stays unselected
        // A missing field leaves its box unselected; for the port or the baud, Validate then
        // blocks OK.
        if (i + 1 >= f.size()) continue;
        if (i == 0 && f[1].rfind("/", 0) == 0) {
            SelectDevicePort(cbPort, f[1]);
            continue;
        }
        Select(boxes[i], f[i + 1]);
        // A stored value the box does not offer (7 data bits written by hand) is kept as it
        // is: an OK that changed nothing writes back what was there.
        if (boxes[i]->currentIndex() < 0 && !f[i + 1].empty() && i >= 2) {
            // Only the three fixed fields (i >= 2) get an item added; an unknown port or baud
            // stays unselected and Validate stops OK.
            boxes[i]->addItem(QString::fromStdString(f[i + 1]));
            boxes[i]->setCurrentIndex(boxes[i]->count() - 1);
        }
    }
    ShowDevice();
}

// The name is taken as typed, so a rename travels to the flow through ResultString.
std::string TRS232SettingsDlg::BuildResult() { return eName->text().toStdString() + "|" + ConnectionValue(); }

std::string TRS232SettingsDlg::ConnectionValue() const {
    // The field order is the one SetData parses: type, port, baud, data bits, parity, stop bits.
    return TypeName + "," + PortValue() + "," +
           cbBaud->currentText().toStdString() + "," + cbDataBits->currentText().toStdString() + "," +
           cbParity->currentText().toStdString() + "," + cbStopBits->currentText().toStdString();
}

bool TRS232SettingsDlg::Validate() {
    if (!TBaseSettingsDlg::Validate()) return false;
    // SetData can leave these boxes at -1 when a record lacks the field or names one not offered.
    if (cbPort->currentIndex() < 0 || cbBaud->currentIndex() < 0) {
        Prompts().Message(MsgKind::Error, "Choose the COM port and the baud rate of the connection.");
        return false;
    }
    return true;
}

void TRS232SettingsDlg::OKBtnClick() {
    // ResultString is built even if validation then fails; the flow acts only on the result code.
    ResultString = BuildResult();
    done(ResultOk);
    // When Validate fails, done returns before QDialog::done, so result() is not ResultOk.
    if (result() != ResultOk) return;  // still open: nothing is written
    // Map the COM port to the device chosen here, when one is.
    const int n = cbPort->currentIndex() + 1;
    const std::string device = cbDevice->currentText().trimmed().toStdString();
    // The mapping is written only after an accepted OK, only for a COM item, and only when the
    // typed device is non-empty and differs from the stored one; it applies to COMn as a whole,
    // not to this record.
    if (n > 0 && n <= ComPorts && !device.empty() && Settings() && device != Settings()->PortDevice(n)) Settings()->RegisterPort(n, device);
}

void TRS232SettingsDlg::btDeleteClick() {
    // Asks only when the DeleteConfirm preference is on; with no store, nothing is asked.
    if (Settings() && Preferences::Load(*Settings()).DeleteConfirm &&
        Prompts().Ask(MsgKind::Confirmation, "Delete connection " + eName->text().toStdString(), {Answer::Yes, Answer::No}) !=
            Answer::Yes)
        return;
    ResultString = BuildResult();
    // Delete also passes through done, so the name checks run before the dialog closes.
    done(ResultDelete);
}

void TRS232SettingsDlg::btTestClick() {
    // Same precondition as Validate, but reported in the label rather than in a message box.
    if (cbPort->currentIndex() < 0 || cbBaud->currentIndex() < 0) {
        lblTest->setText("Choose the COM port and the baud rate to test.");
        return;
    }
    // The settings as they stand here: a COM port stands for the device entered for it.
    const std::string device = cbDevice->currentText().trimmed().toStdString();
    const int n = cbPort->currentIndex() + 1;
    // Each click makes a new probe with an empty name and keeps it in Probe for the callback.
    Probe = std::make_shared<TConnectionObject>("");
    TConnectionObject& probe = *Probe;
    // For a COM port with a device typed, the resolver returns that device whatever port number it
    // is asked for, so the test uses the unsaved mapping; a device entry needs none.
    if (n <= ComPorts && !device.empty()) probe.PortResolver = [device](int) { return device; };
    probe.ConnectionString = ConnectionValue();
    // The place and rate are described before connecting, so the label can name them while the
    // test runs.
    const ConnectReport target = probe.DescribeTarget();
    const std::string where = target.Where() + " at " + target.Rate + " bit/s";
    // Stays disabled until the callback reports.
    btTest->setEnabled(false);
    lblTest->setText(QString::fromStdString("Testing " + where + "..."));
    probe.Connect(this, [this, where](const ConnectReport& r) {
        // The probe is read through Probe when the callback runs, not through the reference taken
        // at the click.
        TConnectionObject* tested = Probe.get();
        btTest->setEnabled(true);
        std::string text;
        if (r.Answered) {
            text = "Answered on " + where + ".\nKind: " + TConnectionObject::KindName(tested->TargetKind) +
                   "\nVersion: " + (tested->Version().empty() ? "none given" : tested->Version()) +
                   "\nDescription: " + tested->Description();
        } else {
            text = r.FailureText();
            // Each CRLF becomes LF for the label.
            for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
        }
        lblTest->setText(QString::fromStdString(text));
        tested->Close();
    }, false);
}

// A test still running ends with the dialog: its connection closes the port.
TRS232SettingsDlg::~TRS232SettingsDlg() = default;

// Only the path of each scanned device is kept; labels are dropped.
std::vector<std::string> SerialDevicesPresent(const std::string& devRoot) {
    std::vector<std::string> devices;
    for (const SerialDevice& d : ScanSerialDevices(devRoot)) devices.push_back(d.Path());
    return devices;
}

bool RunConnectionDialog(const std::string& name, bool isNew, std::string& renameHint, QWidget* parent) {
    SettingsStore* st = Settings();
    if (!st) return false;
    int code;
    std::string data;
    if (isNew) {
        // For a new connection, name is a type name looked up in "ConnectionTypes"; a missing key
        // gives -1.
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
        // Known type names map to codes 1 to 4; any other type is treated as code 1 (RS-232).
        code = type == "RS-232" ? 1 : type == "RS-485" ? 2 : type == "TCP/IP" ? 3 : type == "LOCAL" ? 4 : 1;
        data = name + "|" + value;
    }
    // Only codes 1 and 2 open a dialog; for an existing record the message shows its whole
    // name|value string.
    if (code != 1 && code != 2) {
        // No settings dialog exists for these types.
        Prompts().Message(MsgKind::Error, FormatText("Can't edit connection %s.", isNew ? name : data));
        return false;
    }
    // RS-485 uses the same dialog, under its own type name.
    TRS232SettingsDlg dialog(code == 1 ? "RS-232" : "RS-485", parent);
    if (!isNew) dialog.SetData(data);
    dialog.btDelete->setVisible(!isNew);
    // Cleared before showing, so a cancelled or unchanged run leaves it empty.
    renameHint.clear();
    const int result = ShowSettingsDialog(dialog);
    const std::string& r = dialog.ResultString;
    const std::string newName = r.substr(0, r.find('|'));
    // With no '|', as when Cancel left ResultString empty, the name is empty and nothing is
    // written.
    const std::string newValue = r.find('|') == std::string::npos ? "" : r.substr(r.find('|') + 1);
    if (result == TBaseSettingsDlg::ResultOk && !newName.empty()) {
        // A rename deletes the old key and moves the default connection along with it; renameHint
        // is set only when the value is unchanged, that is, a rename alone.
        if (!isNew && newName != name) {
            if (data.substr(data.find('|') + 1) == newValue) renameHint = newName;
            st->DeleteKey("Connections", name);
            if (Preferences::Load(*st).DefaultConnection == name) Preferences::SetDefaultConnection(*st, newName);
        }
        // This also overwrites another connection whose name the user agreed to replace in
        // Validate.
        st->WriteString("Connections", newName, newValue);
    } else if (result == TBaseSettingsDlg::ResultDelete && !newName.empty()) {
        // The key deleted is the one named in the name field when Delete was pressed.
        st->DeleteKey("Connections", newName);
    }
    // True whenever a dialog was shown, including when it was cancelled.
    return true;
}

}  // namespace orbiqa
