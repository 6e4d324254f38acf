#pragma once
// The frame's link to the central view: the view operations that the frame's
// commands, its creation and its worker call, forwarded to CNvrAppView.
// Commands whose window the program did not give the view stay disabled (Offers).

#include <QString>
#include <cstdint>

#include "app/FrameCommands.h"
#include "app/FrameWorker.h"

class CNvrAppView;

class CFrameViewLink : public IFrameView, public IFrameWorkerSource {
public:
    explicit CFrameViewLink(CNvrAppView& view);

    // ---- IFrameView -------------------------------------------------------------
    ViewState& State() override;
    bool Offers(int command) const override;
    void MarkCommandSeen() override;
    int SaveLocalXMLFile(int monitor) override;
    void SetLiveSettingsXML(int monitor) override;
    void SetSearchSettingsXML(int sections) override;
    void CallLiveControls(int monitor, int operation, LONG a, LONG b, LONG c, LONG d, const QString& text,
                          bool includeMonitor0) override;
    void CloseSecondaryMonitor(int monitor) override;
    bool OpenSecondaryMonitor(int monitor, const platform::LiveControl& live, const QString& caption) override;
    void Relayout() override;
    void ShowRelayStatus() override;
    void ShowSetupPages(int pageMask, int remote) override;
    void OnSetupCommand() override;
    void ShowSetupPage(int page) override;
    void ShowHolidaySetup() override;
    void ShowEventHandlerSheet() override;
    void ShowEventLog() override;
    void ShowEventSearch() override;
    void ShowScheduleSetup() override;
    void ShowTimeEventSetup() override;
    int ShowNvrRegistration() override;

    // ---- the frame's creation and close ------------------------------------------------
    // The registered recorders into State().recorders: 0 read, 1 not.
    int LoadNVRXMLFile();
    int LoadServerXMLFile();
    int LoadLocalXMLFile(int monitor);
    // The servers document to the live control(s): kind, monitor (-1 all), flag.
    void SetLiveServersXML(int kind, int monitor, int flag);
    void SetSearchLocalization();
    void SetMonitorNvrConfigXML();
    void StartReconnectRoutine();
    // The connection routine hears of a recorder chosen (code 4, UID halves)
    // or of none (code 3).
    void OnNvrConnectionState(int code, DWORD high, DWORD low);
    // The operator confirms the exit; true when confirmed.
    bool ConfirmExit();

    // ---- IFrameWorkerSource (worker threads) ---------------------------------------------
    bool HasCameras() const override;
    bool GetRecordInfoXML(QString* document, QString* missing, bool* changed) override;
    void SendRecordStateToLiveControls(const QString& document) override;
    void PushLiveServers() override;
    bool GetServerListXML(QString* document) override;
    void SyncRecorderTime(int what) override;
    bool GetStorageStatus(QString* text) override;
    void RefreshStorageList(const QString& text) override;
    int ConnectionState() const override;
    bool RequestControlData(QString* text) override;
    int CameraSyncPeriod() const override;
    bool SyncNvrFromPc() const override;
    void GetVideoSettings() override;

private:
    // Runs fn on the GUI thread later (dropped once the view is gone).
    void PostToGui(std::function<void()> fn);

    CNvrAppView& view_;
};
