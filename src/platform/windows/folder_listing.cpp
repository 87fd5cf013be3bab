/*
 * Lists a folder's entries as they stand, without following links, and removes one listed entry.
 * list_folder skips "." and ".." and classifies each entry from its attributes and reparse tag.
 * remove_folder_entry passes anything but a folder to remove_file, and retries a folder removal
 * while another program holds it.
 */
#include "platform/folder_listing.hpp"

#include "platform/windows/extended_path.hpp"
#include "platform/windows/held_files.hpp"
#include "platform/windows/reparse_points.hpp"

#include <string>

namespace torvane::platform {

namespace {

// Closes the search handle on every return of list_folder, failures included.
struct FindHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~FindHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            ::FindClose(handle);
    }
};

std::wstring every_entry_of(const fs::path& folder)
{
    std::wstring pattern = extended_path(folder.empty() ? fs::path(L".") : folder);
    // An empty folder means the current one, and the pattern always ends in a separator followed
    // by "*".
    if (pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    return pattern + L'*';
}

} // namespace

Result<std::vector<FolderEntry>> list_folder(const fs::path& folder)
{
    WIN32_FIND_DATAW data {};
    FindHandle find {::FindFirstFileExW(every_entry_of(folder).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                        nullptr, FIND_FIRST_EX_LARGE_FETCH)};
    std::vector<FolderEntry> entries;
    if (find.handle == INVALID_HANDLE_VALUE) {
        // Only a drive's empty root has no entry at all, not even "." and "..".
        if (::GetLastError() == ERROR_FILE_NOT_FOUND)
            return entries;
        return failure(last_os_error_text());
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back(folder_entry_from_find_data(data));
    } while (::FindNextFileW(find.handle, &data));
    // A finished listing ends with ERROR_NO_MORE_FILES; any other error means entries were missed,
    // so the whole listing fails.
    if (::GetLastError() != ERROR_NO_MORE_FILES)
        return failure(last_os_error_text());
    return entries;
}

Status remove_folder_entry(const fs::path& path, const FolderEntry& entry)
{
    if (entry.kind != FileKind::Directory)
        return remove_file(path);
    const std::wstring name = extended_path(path);
    // An indexer or a backup tool may hold the folder for a moment, sharing no deletion.
    return status_of(retry_while_held([&]() -> DWORD {
        if (::RemoveDirectoryW(name.c_str()))
            return ERROR_SUCCESS;
        const DWORD error = ::GetLastError();
        // A folder already gone counts as removed, so removing the same entry twice succeeds.
        return is_missing_path_error(error) ? ERROR_SUCCESS : error;
    }));
}

} // namespace torvane::platform
