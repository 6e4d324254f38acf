#pragma once
// The stand-in record control (libRAVELCTL.so): accepts every operation of
// IRavelRecordCtl.
//
//   9  SetServerListXML: the camera list (server_list with server elements:
//      attribute unique_id, children name, address, port, chnl); a text that
//      is not XML is refused with E_INVALIDARG and the list stays.
//   13 GetProperty(id): the value set with slot 12; the panels 8, 9 and 10
//      answer bit 0 available (always) and bit 1 shown (set with 3, hidden
//      with 1; shown until set); 11 (record-tree height) is 300 until set;
//      other ids never set: E_INVALIDARG.

#include <map>

#include "platform/controls/RavelRecordCtl.h"
#include "siblings/controls/StandInObject.h"

namespace standin {

class RecordStandIn : public StandInObject<IRavelRecordCtl> {
public:
    RecordStandIn();

    HRESULT SetRecordStateXML(const QString& xml) override;
    HRESULT SetTimelineXML(const QString& xml) override;
    HRESULT SetServerListXML(const QString& xml, LONG flag) override;
    HRESULT SetStorageState(const QString& state) override;
    HRESULT SetPrivilegesXML(const VARIANT& xml) override;
    HRESULT SetProperty(LONG id, const VARIANT& value) override;
    HRESULT GetProperty(LONG id, VARIANT* value) override;
    HRESULT SetLanguageXML(const QString& xml) override;
    HRESULT SetContextAnswers(const QString& first, const QString& second) override;
    HRESULT SetOption(LONG id, const VARIANT& value) override;
    HRESULT SetControlData(const QString& data) override;

protected:
    ~RecordStandIn() override = default;

private:
    std::map<LONG, platform::Variant> properties_;  // slot 12 by id
};

}  // namespace standin
