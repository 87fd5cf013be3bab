/*
 * Walks and deletes recurse through a FolderSystem's list, metadata and remove, so a test's own
 * system meets the same calls as the system's. A delete empties each folder depth first before
 * removing it, and tries every entry.
 */
#include "platform/folder_walk.hpp"

namespace torvane::platform {

namespace {

void walk_below(const fs::path& folder, int depth, const std::function<Descend(const WalkEntry&)>& visit,
                const FolderSystem& system)
{
    auto entries = system.list(folder);
    if (!entries)
        return;
    for (const FolderEntry& entry : *entries) {
        const fs::path path = folder / entry.name;
        // The WalkEntry holds references to this loop's path and entry, so a visitor must copy
        // whatever it keeps past the call.
        const Descend descend = visit(WalkEntry {path, entry, depth});
        if (descend == Descend::Yes && entry.kind == FileKind::Directory)
            walk_below(path, depth + 1, visit, system);
    }
}

void keep_first(Status& first, Status next)
{
    // Only the earliest failure survives; later failures are dropped.
    if (first && !next)
        first = std::move(next);
}

Status remove_entry_tree(const fs::path& path, const FolderEntry& entry, const FolderSystem& system)
{
    Status result;
    // Only a folder is emptied; a link (kind SymbolicLink) is removed as an entry.
    if (entry.kind == FileKind::Directory) {
        auto entries = system.list(path);
        if (!entries)
            return failure(entries.error());
        for (const FolderEntry& inner : *entries)
            keep_first(result, remove_entry_tree(path / inner.name, inner, system));
    }
    // The remove is tried even after a child failed. A folder left with entries then fails here
    // too, yet the child's earlier error is the one kept.
    keep_first(result, system.remove(path, entry));
    return result;
}

} // namespace

const FolderSystem& system_folders()
{
    static const FolderSystem system;
    return system;
}

void walk_folder(const fs::path& folder, const std::function<Descend(const WalkEntry&)>& visit,
                 const FolderSystem& system)
{
    walk_below(folder, 0, visit, system);
}

Status remove_tree(const fs::path& path, const FolderSystem& system)
{
    // The path's metadata is read without following links, so a link at the path is removed as
    // itself.
    FileInfo info = TRY(system.metadata(path));
    if (info.kind == FileKind::Missing)
        return {};
    const FolderEntry entry {.name = path.filename(), .kind = info.kind, .reparse_tag = info.reparse_tag};
    return remove_entry_tree(path, entry, system);
}

} // namespace torvane::platform
