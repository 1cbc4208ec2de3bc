// Connecting as the windows see it: the connecting display with its Cancel, the messages
// after a failure, the connection dialog's Test button and its list of serial devices; real
// widgets offscreen against the simulator on a pty.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "ControllerSim.h"
#include "../support/ShellSupport.h"
#include "base/ScopedOverride.h"
#include "connections/ConnectionSpec.h"
#include "connections/SerialDevices.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "connections/ui/TRS232SettingsDlg.h"
#include "shell/TBaseConnectionForm.h"
#include "shell/TProgForm.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

// A main window with a bare connection window kind and the program's progress window.
struct ConnectShell : TestShell {
    ConnectShell() : Before(SetProgress(&Progress)) {
        Kinds.Register(ktDiagnostics, [] { return new TBaseConnectionForm(ktDiagnostics); });
    }
    ~ConnectShell() { SetProgress(Before); }

    // A connection "robot" on COM5, which this machine maps to the simulator's pty.
    void ConnectionOn(const ControllerSim& sim, int baud) {
        Settings()->RegisterPort(5, sim.DevicePath());
        Settings()->WriteString("Connections", "robot", "RS-232,COM5," + std::to_string(baud) + ",8,,");
        Preferences::SetDefaultConnection(*Settings(), "robot");
        ConnectionList()->RefreshConnections();
    }
    TConnectionObject* Robot() const { return ConnectionList()->Object(ConnectionList()->IndexOf("robot")); }

    TProgForm Progress{&Main};
    IProgress* Before;
};

// Runs check once, from the event loop, as soon as ready holds (polled every 10 ms).
void WhenReady(QObject* context, std::function<bool()> ready, std::function<void()> check) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, ready, check] {
        if (!ready()) return;
        timer->stop();
        timer->deleteLater();
        check();
    });
    timer->start(10);
}

}  // namespace

TEST(Connecting, ASilentTargetShowsWhereAndCancelClosesTheLink) {
    ConnectShell s;
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    sim.SetSilent(true);
    s.ConnectionOn(sim, 9600);  // identification's first CR alone would wait 5.2 s

    QString shown;
    bool modal = false;
    WhenReady(&s.Main, [&] { return s.Progress.isVisible(); }, [&] {
        shown = s.Progress.Label1->text();
        modal = s.Progress.isModal();
        s.Progress.bCancel->click();
    });
    auto* w = static_cast<TBaseConnectionForm*>(Bound(s.Main.NewChild(ktDiagnostics)));

    const std::string where = "COM5 (" + sim.DevicePath() + ")";
    EXPECT_EQ(shown.toStdString(), "Connecting to " + where + "...");
    EXPECT_TRUE(modal);
    EXPECT_FALSE(s.Progress.isVisible());
    // Identification stopped at its first question, the link is closed and the port free.
    EXPECT_EQ(sim.Received().find(".ver"), std::string::npos);
    EXPECT_FALSE(s.Robot()->IsOpen());
    EXPECT_EQ(s.Robot()->Link, nullptr);
    ASSERT_FALSE(s.Prompts.Messages.empty());
    EXPECT_EQ(s.Prompts.Messages.front(), "Connecting to " + where + " was cancelled; the port is closed.");
    EXPECT_EQ(w->cbConnections->currentText(), "[none]");

    // The port can be taken again: a second attempt gets as far as the target's silence.
    sim.SetSilent(false);
    s.Prompts.Messages.clear();
    w->cbConnections->setCurrentIndex(w->cbConnections->findText("robot"));
    w->ConnectionChanged();
    Bound(w);
    EXPECT_TRUE(s.Robot()->IsOpen());
    EXPECT_EQ(s.Robot()->TargetKind, tkKorvexia);
    EXPECT_TRUE(s.Prompts.Messages.empty());
}

TEST(Connecting, AFailureSaysWhatWasTried) {
    ConnectShell s;
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    sim.SetSilent(true);
    s.ConnectionOn(sim, 115200);
    Bound(s.Main.NewChild(ktDiagnostics));
    ASSERT_FALSE(s.Prompts.Messages.empty());
    EXPECT_EQ(s.Prompts.Messages.front(),
              "Nothing answered on COM5 (" + sim.DevicePath() +
                  ") at 115200 bit/s.\r\nSent: CR, CR, .ver, CR; no reply came.\r\n"
                  "Check that the controller is on, the cable, the port and the line rate.");

    // A port that is not there: the port, the device and the system's reason.
    Settings()->RegisterPort(5, "/dev/orbiqa-no-such-adapter");
    s.Prompts.Messages.clear();
    Bound(s.Main.NewChild(ktDiagnostics));
    ASSERT_FALSE(s.Prompts.Messages.empty());
    EXPECT_EQ(s.Prompts.Messages.front(),
              "Port does not exist, or already in use. (COM5 = /dev/orbiqa-no-such-adapter)\r\n"
              "/dev/orbiqa-no-such-adapter: No such file or directory");
}

TEST(ConnectionDialogs, TestShowsWhatAnsweredAndSavesNothing) {
    ConnectShell s;
    ControllerSim live("korvexia-dual"), silent("korvexia");
    ASSERT_TRUE(live.Start());
    ASSERT_TRUE(silent.Start());
    silent.SetSilent(true);
    const std::string storeBefore = ReadAll(s.Store.Path());
    const std::string com6Before = Settings()->PortDevice(6);
    struct Case {
        std::string device;
        std::vector<std::string> shown;
    } cases[] = {
        {live.DevicePath(),
         {"Answered on COM6 (" + live.DevicePath() + ") at 115200 bit/s.", "Kind: KORVEXIA",
          "Version: QRX-RBT", "Description: Dual-arm robot version QRX-RBT"}},
        {silent.DevicePath(), {"Nothing answered on COM6 (" + silent.DevicePath() + ") at 115200 bit/s."}},
        {"/dev/orbiqa-no-such-adapter", {"Port does not exist, or already in use.", "No such file or directory"}},
    };
    TRS232SettingsDlg d("RS-232", &s.Main);
    d.SetData("robot|RS-232,COM6,115200,8,,");
    for (const Case& c : cases) {
        d.cbDevice->setCurrentText(QString::fromStdString(c.device));
        // The line under the box follows it, and says what OK would change.
        EXPECT_EQ(d.lblDevice->text().toStdString(),
                  "COM6 is " + c.device + " on this computer. OK makes COM6 " + c.device +
                      " for every connection on COM6 (it is " + com6Before + " now)");
        d.btTest->click();
        EXPECT_TRUE(WaitUntil([&] { return d.btTest->isEnabled(); }, 10000));
        const std::string text = d.lblTest->text().toStdString();
        for (const std::string& part : c.shown) EXPECT_NE(text.find(part), std::string::npos) << text;
        // The dialog stays open and usable, and the port is free again.
        EXPECT_TRUE(d.btTest->isEnabled());
        EXPECT_EQ(d.result(), 0);
    }
    EXPECT_TRUE(s.Prompts.Messages.empty());
    EXPECT_EQ(Settings()->PortDevice(6), com6Before);
    EXPECT_EQ(Settings()->ReadString("Connections", "robot", "none"), "none");
    EXPECT_EQ(ReadAll(s.Store.Path()), storeBefore);
}

TEST(ConnectionDialogs, DevicesListedWithTheirByIdNames) {
    QTemporaryDir dev;
    const QString root = dev.path();
    for (const char* name : {"ttyS10", "ttyS2", "ttyUSB0", "ttyACM1", "null"}) ASSERT_TRUE(WriteAll(root + "/" + name, ""));
    ASSERT_TRUE(QDir(root).mkpath("serial/by-id"));
    const QString byId = root + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0";
    ASSERT_TRUE(QFile::link("../../ttyUSB0", byId));

    const std::string r = root.toStdString();
    std::vector<std::string> labels;
    for (const SerialDevice& d : ScanSerialDevices(r)) labels.push_back(d.Label());
    EXPECT_EQ(labels, (std::vector<std::string>{r + "/ttyACM1", r + "/ttyS2", r + "/ttyS10",
                                                r + "/ttyUSB0 \u2014 usb-FTDI_FT232R_USB_UART_A12345-if00-port0"}));

    // The dialog offers them after the COM ports; choosing the adapter stores its by-id path,
    // which selects it again, and COMn and its device mapping work as before.
    ConnectShell s;
    TRS232SettingsDlg d("RS-232", &s.Main);
    d.ListDevices(r);
    ASSERT_EQ(d.cbPort->count(), TRS232SettingsDlg::ComPorts + 4);
    EXPECT_EQ(d.cbPort->itemText(0), "COM1");
    const int adapter = d.cbPort->findText(QString::fromStdString(labels.back()));
    ASSERT_GE(adapter, 0);
    d.cbPort->setCurrentIndex(adapter);
    EXPECT_FALSE(d.cbDevice->isEnabled());
    EXPECT_EQ(d.BuildResult(), "|RS-232," + byId.toStdString() + ",9600,8,None,1");
    TRS232SettingsDlg again("RS-232", &s.Main);
    again.ListDevices(r);
    again.SetData("robot|RS-232," + byId.toStdString() + ",9600,8,,");
    EXPECT_EQ(again.cbPort->currentIndex(), adapter);
    again.SetData("robot|RS-232,COM4,9600,8,,");
    EXPECT_EQ(again.cbPort->currentText(), "COM4");
    EXPECT_TRUE(again.cbDevice->isEnabled());
    EXPECT_EQ(again.BuildResult(), "robot|RS-232,COM4,9600,8,,");
}
