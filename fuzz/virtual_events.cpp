// The recorder's time-event document: read into the store, written back,
// and read again, which must give the same entries (addresses are attribute
// values, so any text must survive).

#include <cstdlib>

#include "common/VirtualEventScheduleStore.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    XmlDocument document;
    if (LoadXmlString(fuzz::Text(data, size), &document) != S_OK)
        return 0;
    CVirtualEventScheduleStore store;
    store.SetXML(document.DocumentElement());
    XmlNode root;
    if (store.GetXmlConfig(&root) != S_OK)
        std::abort();
    XmlDocument reread;
    if (LoadXmlString(root.Xml(), &reread) != S_OK)
        std::abort();
    CVirtualEventScheduleStore again;
    if (again.SetXML(reread.DocumentElement()) != S_OK || !(again == store))
        std::abort();
    return 0;
}
