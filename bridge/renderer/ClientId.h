#pragma once
// The client id: 32 hexadecimal digits that identify this user to the renderer, kept in
// "cid.dat" in the launcher's data folder so that the plug-in and the launcher share it.
#include <string>

// The process-wide cached client id (narrow text), empty until `getClientId` fills it.
std::string& cachedClientId();

// The application-data folder + "/zelk_launcher"; "" when there is no application-data folder.
std::u16string launcherDataFolder();

// `launcherDataFolder()` + "/cid.dat"; "" when there is no application-data folder.
std::u16string clientIdFilePath();

// Fills `cachedClientId()`:
// - from the first line of the client-id file (line end, a trailing '\r' and surrounding
//   blanks dropped; at most the first 4 KiB are read) when that line is not empty;
// - otherwise with a new GUID text, which is written to the file (creating the launcher data
//   folder): a missing file is created, an empty one is rewritten. When another process
//   creates the file first, its id is taken instead, so both agree.
// Without an application-data folder, or when the file cannot be written, the new id lives in
// this process only. When no GUID can be made the id stays "" and nothing is written.
void getClientId();

// Writes `cachedClientId()` without a line end to the file `path`, creating its folder when
// missing. The file is replaced in one step (temporary file and rename), so readers never see
// half an id. An empty id is never written. True when the file holds the id afterwards.
[[nodiscard]] bool writeClientId(const std::u16string& path);
