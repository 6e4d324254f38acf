/*
 * Keeps an ordered list of stream destinations and converts it to and from XML. Reading collects
 * complete entries first, then clears the store and passes them through AddOrUpdate, so a document
 * obeys the same id and address rules as a single edit. The assignment table shares the
 * destination ids, so SetXML and RemoveAt clear it along with the entries. Find and AddOrUpdate
 * answer 0 or 1, both success codes to SUCCEEDED, so callers must compare the value itself.
 */
#include "setup/MpegTsReceiverStore.h"

#include "platform/Format.h"

HRESULT CMPEGTSStreamReceiverStore::GetXML(XmlNode* out) const
{
    if (!out)
        return E_POINTER;
    // Built apart and handed over at the end, so a failure leaves the caller's node unchanged.
    XmlNode root;
    if (CreateNodeFromXmlText(u"<mpeg_ts_receiver_list />", &root) != S_OK || !root)
        return E_FAIL;
    for (const CMPEGTSStreamReceiver& r : list_) {
        XmlNode item = root.AppendElement(u"ts_receiver");
        if (!item)
            return E_FAIL;
        item.SetAttribute(u"id", QString::number(r.id));
        item.AppendElement(u"name").SetText(r.name);
        item.AppendElement(u"address").SetText(r.address);
        item.AppendElement(u"port").SetText(QString::number(r.port));
    }
    *out = root;
    return S_OK;
}

HRESULT CMPEGTSStreamReceiverStore::SetXML(const XmlNode& node)
{
    if (!node || !node.IsElement())
        return E_INVALIDARG;
    std::vector<CMPEGTSStreamReceiver> read;
    for (const XmlNode& child : node.ChildNodes()) {
        if (!child.IsElement() || child.Name() != QStringView(u"ts_receiver"))
            continue;
        const std::optional<QString> id = child.Attribute(u"id");
        std::optional<QString> name, address, port;
        for (const XmlNode& field : child.ChildNodes()) {
            if (!field.IsElement())
                continue;
            const QString tag = field.Name();
            if (tag == QStringView(u"name"))
                name = field.Text();
            else if (tag == QStringView(u"address"))
                address = field.Text();
            else if (tag == QStringView(u"port"))
                port = field.Text();
        }
        // Presence is what counts: an empty name element still sets its optional, so that entry is
        // kept with an empty name.
        if (!id || !name || !address || !port)
            continue;
        read.push_back({static_cast<LONG>(platform::LenientInt32(*id)), *name, *address,
                        platform::LenientInt32(*port)});
    }
    list_.clear();
    assignments_.clear();
    // Results are ignored: a refused entry is dropped and the call still returns S_OK. Of two
    // entries with the same id, the later one's values win.
    for (const CMPEGTSStreamReceiver& r : read)
        AddOrUpdate(r);
    return S_OK;
}

HRESULT CMPEGTSStreamReceiverStore::SetXMLText(const QString& text)
{
    XmlNode root;
    if (CreateNodeFromXmlText(text, &root) != S_OK || !root)
        return E_FAIL;
    return SetXML(root);
}

HRESULT CMPEGTSStreamReceiverStore::AddOrUpdate(const CMPEGTSStreamReceiver& receiver)
{
    // One pass tests both rules on each entry, so position matters: giving id 2 the address and
    // port of an earlier id 1 is refused before id 2 is reached.
    for (CMPEGTSStreamReceiver& r : list_) {
        if (r.id == receiver.id) {
            r = receiver;
            return 0;
        }
        if (r.address == receiver.address && r.port == receiver.port)
            return E_FAIL;
    }
    list_.push_back(receiver);
    return 1;
}

HRESULT CMPEGTSStreamReceiverStore::Find(LONG id, CMPEGTSStreamReceiver* out) const
{
    for (const CMPEGTSStreamReceiver& r : list_) {
        if (r.id == id) {
            // A null out turns the call into a plain existence test.
            if (out)
                *out = r;
            return 0;
        }
    }
    return 1;
}

HRESULT CMPEGTSStreamReceiverStore::GetAt(int index, CMPEGTSStreamReceiver* out) const
{
    if (index < 0 || index >= GetCount())
        return E_INVALIDARG;
    if (out)
        *out = list_[static_cast<std::size_t>(index)];
    return 0;
}

HRESULT CMPEGTSStreamReceiverStore::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return E_INVALIDARG;
    // The id is read from the list entry, so the assignment has to go before the entry does. An id
    // without an assignment is no error.
    assignments_.erase(list_[static_cast<std::size_t>(index)].id);
    list_.erase(list_.begin() + index);
    return 0;
}
