// The connection settings dialogs and the flow of Connection > New and Edit/Delete.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orbiqa {

// Name and buttons: the base of the connection dialogs. The data string is name "|" value.
class TBaseSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TBaseSettingsDlg(QWidget* parent = nullptr);

    enum Result { ResultOk = 1, ResultCancel = 2, ResultDelete = 3 };

    virtual void SetData(const std::string& data);
    // The name must be one the store can hold and the program can tell apart, and taking
    // the name of another connection replaces it only when the user says so.
    virtual bool Validate();
    // name "|" connection string, as the last OK or Delete built it.
    std::string ResultString;

    QLineEdit* eName;
    QPushButton *btDelete, *OKBtn, *CancelBtn;

protected:
    void done(int result) override;
    virtual std::string BuildResult() { return ""; }
    bool Cancelled = false;
    QVBoxLayout* Body;
    std::string OriginalName;  // the name of the record being edited; empty for a new one
};

// Serial settings: type, port, rate and the three stored-only fields.
class TRS232SettingsDlg : public TBaseSettingsDlg {
    Q_OBJECT
public:
    explicit TRS232SettingsDlg(const std::string& typeName, QWidget* parent = nullptr);

    void SetData(const std::string& data) override;
    // The name's checks, and a port and a rate chosen.
    bool Validate() override;
    std::string BuildResult() override;
    // The connection string of the settings as they stand.
    std::string ConnectionValue() const;
    void OKBtnClick();
    void btDeleteClick();
    // Opens the port with the settings as they stand in the dialog (nothing is saved),
    // identifies the target and shows in lblTest what answered, or why nothing did.
    void btTestClick();
    // The port chosen: "COMn", or the device path of a device entry.
    std::string PortValue() const;
    // Fills cbPort and cbDevice from a scan of devRoot (normally "/dev"); the COM ports come
    // first and stay as they are.
    void ListDevices(const std::string& devRoot);

    std::string TypeName;
    QComboBox *cbPort, *cbBaud, *cbDataBits, *cbParity, *cbStopBits;
    // Beyond the record: which device the chosen COMn maps to, and the devices present.
    QComboBox* cbDevice;
    QLabel* lblDevice;
    QPushButton* btTest;
    QLabel* lblTest;  // what the last test found
    static constexpr int ComPorts = 20;

    ~TRS232SettingsDlg() override;

private:
    void ShowDevice();
    // The hint below the Device box: what it maps the COM port to, and that OK changes that for
    // every connection on the port.
    void ShowMapping();
    // The connection the running test opens, apart from the configured ones.
    std::shared_ptr<class TConnectionObject> Probe;
};

// Runs the connection dialog flow for a type (isNew) or a configured connection; true when
// a dialog was shown (the caller then refreshes the connection list, the windows and the
// Edit/Delete menu). renameHint is the main window's.
bool RunConnectionDialog(const std::string& name, bool isNew, std::string& renameHint, QWidget* parent);

// Serial devices present on this machine, for mapping a COMn: by-id paths where the device
// has one, else the device.
std::vector<std::string> SerialDevicesPresent(const std::string& devRoot = "/dev");

// How the flow shows the dialog; tests replace it to fill and press buttons.
extern int (*ShowSettingsDialog)(TBaseSettingsDlg& dialog);

}  // namespace orbiqa
