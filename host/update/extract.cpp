#include "host/update/extract.h"

#include "host/update/entry_path.h"

#include <archive.h>
#include <archive_entry.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace quavrix::update {
namespace {

struct reader_deleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct writer_deleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

std::string archive_error(archive* a, const std::string& what) {
    const char* msg = archive_error_string(a);
    return what + (msg ? std::string(": ") + msg : std::string());
}

std::expected<void, std::string> copy_data(archive* in, archive* out) {
    const void* buf;
    size_t size;
    la_int64_t offset;
    for (;;) {
        int r = archive_read_data_block(in, &buf, &size, &offset);
        if (r == ARCHIVE_EOF) return {};
        if (r != ARCHIVE_OK) return std::unexpected(archive_error(in, "could not read the update archive"));
        if (archive_write_data_block(out, buf, size, offset) != ARCHIVE_OK)
            return std::unexpected(archive_error(out, "could not write an update file"));
    }
}

}  // namespace

std::expected<void, std::string> extract_archive(std::span<const std::uint8_t> data, const std::filesystem::path& dest,
                                                 const std::function<void()>& after_entry) {
    // SECURE_SYMLINKS refuses any path through a symlink, including one in the
    // destination itself (/tmp may be a link), so resolve it first.
    char real[PATH_MAX];
    if (!realpath(dest.c_str(), real)) return std::unexpected("cannot resolve the extraction folder " + dest.string());
    const std::string root = real;

    std::unique_ptr<archive, reader_deleter> in(archive_read_new());
    std::unique_ptr<archive, writer_deleter> out(archive_write_disk_new());
    if (!in || !out) return std::unexpected(std::string("could not start unpacking the update"));
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    // No ARCHIVE_EXTRACT_PERM/OWNER: modes pass through the umask and set-id bits are dropped.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    if (archive_read_open_memory(in.get(), data.data(), data.size()) != ARCHIVE_OK)
        return std::unexpected(archive_error(in.get(), "the update is not a gzip'd tar archive"));

    bool wrote_any = false;
    std::string top;  // the one top-level folder every entry must sit in
    for (;;) {
        archive_entry* entry;
        int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return std::unexpected(archive_error(in.get(), "the update archive is damaged"));

        const char* raw = archive_entry_pathname(entry);
        auto rel = strip_first_component(raw ? raw : "");
        if (!rel) return std::unexpected(rel.error());
        auto type = archive_entry_filetype(entry);
        // Several top-level folders would be merged into one bundle, and a loose
        // file beside the folder silently dropped: neither is a release we made.
        const std::string_view first = first_component(raw);
        if (top.empty()) top = first;
        else if (first != top) return std::unexpected("the update archive holds more than one top-level folder");
        if (!*rel) {
            if (type != AE_IFDIR || archive_entry_hardlink(entry))
                return std::unexpected("the update archive holds a file beside its top-level folder: " + top);
            continue;
        }

        const char* link = archive_entry_hardlink(entry);
        if (!link && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return std::unexpected("the update archive holds a special file: " + **rel);
        archive_entry_set_pathname(entry, (root + "/" + **rel).c_str());

        // A hard link names another entry by its archive path: move it the same way.
        if (link) {
            auto target = strip_first_component(link);
            if (!target) return std::unexpected(target.error());
            if (!*target) return std::unexpected("the update archive links to its top-level folder: " + **rel);
            archive_entry_set_hardlink(entry, (root + "/" + **target).c_str());
        }

        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return std::unexpected(archive_error(out.get(), "refused update archive entry " + **rel));
        if (archive_entry_size(entry) > 0 || type == AE_IFREG) {
            if (auto copied = copy_data(in.get(), out.get()); !copied) return copied;
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return std::unexpected(archive_error(out.get(), "could not finish update file " + **rel));
        wrote_any = true;
        if (after_entry) after_entry();
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return std::unexpected(archive_error(out.get(), "could not finish unpacking the update"));
    // An empty bundle would replace the application with nothing.
    if (!wrote_any) return std::unexpected(std::string("the update archive holds no files"));
    return {};
}

}  // namespace quavrix::update
