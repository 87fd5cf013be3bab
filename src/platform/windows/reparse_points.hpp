// How the Windows layer reads a reparse point: only those that redirect by name are links; every
// other one (a file or folder kept by a cloud service, a deduplicated or compressed file) is the
// file or folder it appears to be.
#pragma once

#include "platform/folder_listing.hpp"
#include "platform/windows/win32.hpp"

namespace torvane::platform {

// Whether a reparse point of this tag redirects by name: a name surrogate (a symbolic link, a
// junction, a mount point, any other surrogate tag), or tag 0. No reparse point of a real Windows
// carries tag 0: Wine shows a Unix symbolic link that way (attributes 0x410, tag 0), and a tag
// that cannot be read is taken as 0, so a reparse point of unknown tag counts as a link.
inline bool redirects_by_name(DWORD reparse_tag) { return reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag); }

// Whether an entry of these attributes and reparse tag (as a listing or FileAttributeTagInfo gives
// them, the entry itself and not followed) redirects by name.
inline bool is_redirection(DWORD attributes, DWORD reparse_tag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && redirects_by_name(reparse_tag);
}

// Whether the entry at the path, whose own attributes these are, redirects by name; its tag is read
// from a listing of the entry (0 when it cannot be read).
bool redirects_at(const fs::path& path, DWORD attributes);

// The kind of an entry seen without following, from its attributes and its reparse tag (read only
// when FILE_ATTRIBUTE_REPARSE_POINT is set).
inline FileKind kind_of_attributes(DWORD attributes, DWORD reparse_tag)
{
    if (is_redirection(attributes, reparse_tag))
        return FileKind::SymbolicLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return FileKind::Other;
    return FileKind::Regular;
}

// One entry of a FindFirstFileExW / FindNextFileW listing: dwReserved0 holds the reparse tag when
// the attributes carry FILE_ATTRIBUTE_REPARSE_POINT.
inline FolderEntry folder_entry_from_find_data(const WIN32_FIND_DATAW& data)
{
    const DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
    return FolderEntry {.name = std::filesystem::path(data.cFileName),
                        .kind = kind_of_attributes(data.dwFileAttributes, tag),
                        .reparse_tag = tag};
}

} // namespace torvane::platform
