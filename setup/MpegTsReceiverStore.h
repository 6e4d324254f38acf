#pragma once
// The recorder's MPEG-TS stream destinations: where a camera's video goes as
// an MPEG transport stream (an address and a port), as the recorder lists
// them (kelm 2668) and takes them back inside the servers configuration:
//
//   <mpeg_ts_receiver_list>
//     <ts_receiver id="..."><name>...</name><address>...</address><port>...</port></ts_receiver>
//   </mpeg_ts_receiver_list>
//
// Besides the list the store keeps which camera uses which destination (an
// assignment table by destination id, not part of the document): the
// streaming dialog fills it, and it is copied with the store.
//
// Widget-free; one owner at a time.

#include <QString>
#include <map>
#include <vector>

#include "common/CameraAddress.h"
#include "common/XmlHelpers.h"
#include "platform/WinTypes.h"

// One destination.
struct CMPEGTSStreamReceiver {
    LONG id = 0;  // never 0 for a listed destination
    QString name;
    QString address;
    int port = 0;  // 0 to 65535

    friend bool operator==(const CMPEGTSStreamReceiver&, const CMPEGTSStreamReceiver&) = default;
};

class CMPEGTSStreamReceiverStore {
public:
    using Assignments = std::map<LONG, CameraAddress>;

    // The list element; S_OK, E_POINTER without an out node, E_FAIL when the
    // element cannot be made. Names and addresses are written as element
    // texts through the document, so every text reads back the same.
    HRESULT GetXML(XmlNode* out) const;
    // Takes the ts_receiver children of node (the last of each of name,
    // address and port counts; id and port read as leading numbers); one that
    // lacks one of the four is skipped, as is one AddOrUpdate refuses. Empties
    // the list and the table first. E_INVALIDARG for no element: the store
    // stays as it was.
    HRESULT SetXML(const XmlNode& node);
    // The same from a document's text; a text that does not parse leaves the
    // store as it was (E_FAIL).
    HRESULT SetXMLText(const QString& text);

    // The first entry with the same id is replaced (0); before that, one with
    // another id but the same address (exact) and port refuses it (E_FAIL,
    // nothing changes); else it is appended (1).
    HRESULT AddOrUpdate(const CMPEGTSStreamReceiver& receiver);
    // 0 and a copy when found, 1 when not.
    HRESULT Find(LONG id, CMPEGTSStreamReceiver* out) const;
    // 0, or E_INVALIDARG outside the list.
    HRESULT GetAt(int index, CMPEGTSStreamReceiver* out) const;
    // Removes the destination and its assignment; E_INVALIDARG outside the list.
    HRESULT RemoveAt(int index);
    int GetCount() const { return static_cast<int>(list_.size()); }
    const std::vector<CMPEGTSStreamReceiver>& List() const { return list_; }

    Assignments& GetAssignments() { return assignments_; }
    const Assignments& GetAssignments() const { return assignments_; }

    friend bool operator==(const CMPEGTSStreamReceiverStore& a, const CMPEGTSStreamReceiverStore& b)
    {
        return a.list_ == b.list_;
    }

private:
    std::vector<CMPEGTSStreamReceiver> list_;
    Assignments assignments_;
};
