// The system's own folders, with some entries reported the way a real Windows reports reparse
// points that neither Linux nor Wine can make: a cloud or deduplicated file or folder keeps its
// kind and carries its tag; a junction or symbolic link is a link of its tag. Everything else, and
// every removal, is the system's.
#pragma once

#include "platform/folder_walk.hpp"

#include <cstdint>
#include <map>
#include <optional>

namespace torvane::test {

inline constexpr std::uint32_t cloud_tag = 0x9000701A;      // IO_REPARSE_TAG_CLOUD_7, as OneDrive's
inline constexpr std::uint32_t dedup_tag = 0x80000013;      // IO_REPARSE_TAG_DEDUP
inline constexpr std::uint32_t compressed_tag = 0x80000017; // IO_REPARSE_TAG_WOF
inline constexpr std::uint32_t junction_tag = 0xA0000003;   // IO_REPARSE_TAG_MOUNT_POINT
inline constexpr std::uint32_t symlink_tag = 0xA000000C;    // IO_REPARSE_TAG_SYMLINK

class TaggedFolders : public platform::FolderSystem {
public:
    // The entry at the path, as the system shows it, is a reparse point of the tag.
    void tag(const std::filesystem::path& path, std::uint32_t reparse_tag) { reported_[key(path)] = {{}, reparse_tag}; }
    // The entry at the path is a link of the tag (a junction, a symbolic link, Wine's tag 0).
    void link(const std::filesystem::path& path, std::uint32_t reparse_tag)
    {
        reported_[key(path)] = {platform::FileKind::SymbolicLink, reparse_tag};
    }

    Result<std::vector<platform::FolderEntry>> list(const std::filesystem::path& folder) const override
    {
        auto entries = FolderSystem::list(folder);
        if (entries) {
            for (platform::FolderEntry& entry : *entries) {
                if (const Reported* reported = find(folder / entry.name)) {
                    entry.kind = reported->kind.value_or(entry.kind);
                    entry.reparse_tag = reported->tag;
                }
            }
        }
        return entries;
    }
    Result<platform::FileInfo> metadata(const std::filesystem::path& path) const override
    {
        auto info = FolderSystem::metadata(path);
        const Reported* reported = find(path);
        if (info && reported) {
            info->kind = reported->kind.value_or(info->kind);
            info->reparse_tag = reported->tag;
        }
        return info;
    }

private:
    struct Reported {
        std::optional<platform::FileKind> kind; // none: the kind the system shows
        std::uint32_t tag = 0;
    };
    static std::filesystem::path key(const std::filesystem::path& path) { return path.lexically_normal(); }
    const Reported* find(const std::filesystem::path& path) const
    {
        auto found = reported_.find(key(path));
        return found == reported_.end() ? nullptr : &found->second;
    }

    std::map<std::filesystem::path, Reported> reported_;
};

} // namespace torvane::test
