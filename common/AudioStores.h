#pragma once
// The three lists of the client's audio set-up with their XML forms:
//   - wave files: named audio files on this computer that can be played to
//     cameras (`WaveFile`, `CAudioFileStore`, element wave_files);
//   - camera groups: named, ordered sets of cameras by camera key
//     (`CameraGroup`, `CCameraGroupStore`, element camera_groups);
//   - scheduled file-play sessions: one wave file played to one camera group
//     on one general schedule, enabled or not (`FilePlaySession`,
//     `CFilePlaySessionStore`, element file_play_sessions).
// A list is a vector of records by value in display order, which is the
// order of the XML elements both ways. The lists travel inside audio_setup.
//
// Ids: -1 is "none yet" or "nothing chosen". A new record's id is the time in
// seconds since 1970 combined by exclusive or with an address (NewRecordId).
// Ids are only compared for equality; a session names its group, file and
// schedule by id, and nothing keeps those references consistent.
//
// Forms (texts escaped, numbers signed decimal):
//   <wave_files><wave_file id="1"><name>..</name><file_path>..</file_path></wave_file></wave_files>
//   <camera_groups><camera_group id="2"><name>..</name><cameras><camera id="7"/></cameras>
//     </camera_group></camera_groups>                  (cameras always present)
//   <file_play_sessions><file_play_session id="3" enabled="1"><name>..</name><group>2</group>
//     <file>1</file><schedule>5</schedule></file_play_session></file_play_sessions>
// wave_files may also hold bare file_path elements (a path each, no id or
// name), which the reader takes as files with new ids and default names.
//
// Numbers are read as "%ld" reads them: leading blanks, a sign, digits up to
// the first other character; no digits, or a value outside 32 bits, does not
// read. Texts longer than their record's field are cut to it (wave-file
// names and paths 259 characters, group and session names 255).
//
// Results: S_OK, S_FALSE for "nothing there" (an empty list read), a negative
// HRESULT when a record fails: the reading then stops, the records read
// before stay in the list and the rest are lost.
//
// No locks: the user-interface thread only.

#include <QString>
#include <cstdint>
#include <set>
#include <vector>

#include "common/XmlHelpers.h"
#include "platform/WinTypes.h"

// Field sizes in characters (the text kept is one shorter).
inline constexpr int kWaveFileTextSize = 260;
inline constexpr int kAudioNameSize = 256;

struct WaveFile {
    std::int32_t id = -1;
    QString name;
    QString filePath;
    friend bool operator==(const WaveFile&, const WaveFile&) = default;
};

struct CameraGroup {
    CameraGroup() = default;
    std::int32_t id = -1;
    QString name;
    std::vector<DWORD> cameras;  // camera keys, in order
    friend bool operator==(const CameraGroup&, const CameraGroup&) = default;
};

struct FilePlaySession {
    FilePlaySession() = default;
    std::int32_t id = -1;
    QString name;
    std::int32_t group = -1;     // a CameraGroup's id
    std::int32_t file = -1;      // a WaveFile's id
    std::int32_t schedule = -1;  // a general schedule's id
    std::int32_t enabled = 0;    // 1 enabled
    friend bool operator==(const FilePlaySession&, const FilePlaySession&) = default;
};

using WaveFileList = std::vector<WaveFile>;
using CameraGroupList = std::vector<CameraGroup>;
using FilePlaySessionList = std::vector<FilePlaySession>;

// The id of a new record: the current time in seconds since 1970 (32 bits)
// exclusive-or the low 32 bits of the address.
std::int32_t NewRecordId(const void* address);

class CAudioFileStore {
public:
    // Appends wave_files with one wave_file per record to the parent.
    static HRESULT GetXML(const WaveFileList& list, XmlNode& parent);
    static HRESULT GetRecordXML(const WaveFile& record, XmlNode& waveFiles);
    // Replaces the list by the wave_file and bare file_path children of the
    // node, in document order; the n-th (from 1) has the default name
    // "<baseName> <n>". S_FALSE when there is none.
    static HRESULT ParseFiles(const XmlNode& node, WaveFileList* list, const QString& baseName);
    // One record from a wave_file or bare file_path element: E_INVALIDARG
    // without a path; an id that does not read gets a new one; no name takes
    // the default name.
    static HRESULT SetXML(const XmlNode& node, const QString& defaultName, WaveFile* record);
};

class CCameraGroupStore {
public:
    static HRESULT GetXML(const CameraGroupList& list, XmlNode& parent);
    static HRESULT GetRecordXML(const CameraGroup& record, XmlNode& cameraGroups);
    // Replaces the list by the camera_group children. S_FALSE when there is none.
    static HRESULT ParseGroups(const XmlNode& node, CameraGroupList* list);
    // E_INVALIDARG when the id does not read; a camera whose id does not
    // read is skipped. A group without a name is kept with an empty name.
    static HRESULT SetXML(const XmlNode& node, CameraGroup* record);
    // Every key not in `existing` leaves every group (all its occurrences);
    // the kept keys keep their order. S_OK when a key was removed, else S_FALSE.
    static HRESULT RemoveCameras(CameraGroupList& list, const std::set<DWORD>& existing);
};

class CFilePlaySessionStore {
public:
    // The file_play_sessions element of the list, in a document of its own.
    static HRESULT BuildXML(const FilePlaySessionList& list, XmlNode* out);
    // BuildXML, appended to the parent.
    static HRESULT AppendXML(const FilePlaySessionList& list, XmlNode& parent);
    static HRESULT GetRecordXML(const FilePlaySession& record, XmlNode& sessions);
    // Replaces the list by the file_play_session children. S_FALSE when there is none.
    static HRESULT ParseSessions(const XmlNode& node, FilePlaySessionList* list);
    // E_INVALIDARG unless id, enabled, group, file and schedule all read (in
    // that order); a session without a name is kept with an empty name.
    static HRESULT SetXML(const XmlNode& node, FilePlaySession* record);
};
