#pragma once
// The rules of the streaming dialog and of the destination editor without
// widgets: which camera keeps which destination when the dialog opens, the
// choices each camera row offers, what choosing and deleting a destination
// change, and the editor's automatic name and checks.

#include <QString>
#include <utility>
#include <vector>

#include "common/CameraList.h"
#include "platform/WinTypes.h"
#include "setup/MpegTsReceiverStore.h"

namespace mpegts {

// ---- The camera grid ------------------------------------------------------------------------

// At the opening of the dialog, for each camera in list order with X its
// destination id (0: none): a listed X gets the table entry X = the camera
// (a later camera replacing an earlier one); an unlisted X gets the entry of
// the first camera that names it, unless it has one from an earlier run of
// the dialog. Every camera keeps its X: only the operator's choice in the
// grid, or his deletion of the destination, changes a camera's destination
// (the recorder's value is no edit of his).
void AssignCameras(CameraList& cameras, CMPEGTSStreamReceiverStore& store);

// The destination choices of a camera row: (0, none text) first, then every
// destination whose id is the camera's current one or that no camera holds.
using Choices = std::vector<std::pair<LONG, QString>>;
Choices DestinationChoices(const CMPEGTSStreamReceiverStore& store, LONG current, const QString& noneText);

// The stream choices of a camera: stream s from 0 while s is at most the
// camera's number of secondary streams or at most its current stream. With
// exactly one secondary stream, choice 1 shows only the first word of its
// name. `names` are the stream names by number.
Choices StreamChoices(const CCameraInfo& camera, const std::vector<QString>& names);

// The camera's destination becomes `id`: the table entry of the old one
// goes, and a non-zero `id` gets the camera as its entry.
void ChooseDestination(CCameraInfo& camera, LONG id, CMPEGTSStreamReceiverStore& store);

// Removes the destination at `index`; every camera that names it gets 0.
// False (nothing changed) for an index outside the list.
bool DeleteDestination(int index, CameraList& cameras, CMPEGTSStreamReceiverStore& store);

// ---- The destination editor --------------------------------------------------------------------

// The automatic name: "address:port".
QString FormatDestinationName(const QString& address, const QString& port);
QString FormatDestinationName(const QString& address, int port);
// Whether a destination's name is still the automatic one (empty or equal to
// the automatic name of its address and port).
bool IsAutomaticName(const CMPEGTSStreamReceiver& receiver);

// The checks at OK. Errors: bits in the order the message lists them.
inline constexpr int kErrorAddress = 1;
inline constexpr int kErrorPort = 2;
inline constexpr int kErrorName = 4;
struct EditorFields {
    int errors = 0;
    CMPEGTSStreamReceiver receiver;  // valid when errors is 0 (id left 0)
};
// The address must be longer than 2 characters and a dotted IPv4 address or
// a host name, the port a decimal number of 1 to 65535 (digits only), as
// netinput reads them; a name of at most 2 characters is the name
// error when another error exists, else the automatic name replaces it.
EditorFields ReadEditorFields(const QString& name, const QString& address, const QString& port);
// The error box's text: " -field;\n" for each error in the order address,
// port, name (field texts from the language), the last two characters cut,
// in the language's fill_check_failed text. Cut at 255 characters.
QString EditorErrorMessage(int errors);
QString EditorErrorCaption();

// A new destination's id: the time in seconds since 1970 (32 bits) exclusive-or
// the 32-bit seed; never 0 and never an id the store lists.
LONG NewReceiverId(const CMPEGTSStreamReceiverStore& store, quint32 seed, qint64 secondsSince1970);

}  // namespace mpegts
