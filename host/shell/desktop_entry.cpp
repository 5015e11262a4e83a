#include "host/shell/desktop_entry.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quavrix::shell {

namespace fs = std::filesystem;

namespace {

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// A value of type "string": backslash starts an escape, so it is doubled.
std::string string_value(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::expected<std::string, std::string> usable_path(const std::string& path) {
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F) return std::unexpected("the path \"" + path + "\" holds a control character");
    }
    if (!valid_utf8(path)) return std::unexpected("the path \"" + path + "\" is not valid UTF-8");
    return path;
}

std::expected<void, std::string> write_atomically(const fs::path& target, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected("cannot create " + target.parent_path().string() + ": " + ec.message());
    const fs::path temp = target.string() + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return std::unexpected("cannot write " + target.string());
        }
    }
    fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read, ec);
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return std::unexpected("cannot write " + target.string() + ": " + ec.message());
    }
    return {};
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path entry_path(const fs::path& data, const std::string& identifier) {
    return data / "applications" / (identifier + ".desktop");
}

}  // namespace

std::expected<fs::path, std::string> user_data_home() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
        return fs::path(xdg);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) {
        return fs::path(home) / ".local" / "share";
    }
    return std::unexpected(std::string("neither XDG_DATA_HOME nor HOME names a folder"));
}

std::expected<std::string, std::string> exec_argument(const std::string& exe) {
    auto usable = usable_path(exe);
    if (!usable) return usable;
    // Inside double quotes only " ` $ and \ need a backslash; % starts a
    // field code anywhere and is doubled.
    std::string quoted = "\"";
    for (char c : exe) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return string_value(quoted);
}

std::expected<std::string, std::string> entry_for(std::string_view template_text, const std::string& exe) {
    auto exec = exec_argument(exe);
    if (!exec) return std::unexpected(exec.error());
    std::istringstream in{std::string(template_text)};
    std::string out, line, group;
    bool placed = false;
    while (std::getline(in, line)) {
        if (line.starts_with('[')) group = line;
        const bool main_group = group == "[Desktop Entry]";
        if (main_group && line.starts_with("TryExec=")) continue;
        if (main_group && line.starts_with("Exec=")) {
            out += "Exec=" + *exec + "\n";
            out += "TryExec=" + string_value(exe) + "\n";
            placed = true;
            continue;
        }
        out += line + "\n";
    }
    if (!placed) return std::unexpected(std::string("the desktop entry template has no Exec key"));
    return out;
}

std::expected<std::vector<fs::path>, std::string> install_registration(const fs::path& bundle,
                                                                       const std::string& identifier,
                                                                       const fs::path& data) {
    const fs::path exe = bundle / "quavrix";
    const fs::path source = bundle / "share" / "applications" / (identifier + ".desktop");
    auto text = read_file(source);
    if (!text) return std::unexpected(text.error());
    auto entry = entry_for(*text, exe.string());
    if (!entry) return std::unexpected(entry.error());

    std::vector<fs::path> written;
    std::error_code ec;
    const fs::path icons = bundle / "share" / "icons" / "hicolor";
    for (const auto& size : fs::directory_iterator(icons, ec)) {
        for (const char* ext : {".png", ".svg"}) {
            const fs::path icon = size.path() / "apps" / (identifier + ext);
            if (!fs::is_regular_file(icon)) continue;
            auto bytes = read_file(icon);
            if (!bytes) return std::unexpected(bytes.error());
            const fs::path target = data / "icons" / "hicolor" / size.path().filename() / "apps" / icon.filename();
            if (auto ok = write_atomically(target, *bytes); !ok) return std::unexpected(ok.error());
            written.push_back(target);
        }
    }
    if (ec) return std::unexpected("cannot list " + icons.string() + ": " + ec.message());
    // The entry last: a launcher never shows an entry whose icon is missing.
    const fs::path target = entry_path(data, identifier);
    if (auto ok = write_atomically(target, *entry); !ok) return std::unexpected(ok.error());
    written.push_back(target);
    return written;
}

std::expected<std::vector<fs::path>, std::string> uninstall_registration(const std::string& identifier,
                                                                         const fs::path& data) {
    std::vector<fs::path> ours;
    std::error_code ec;
    if (fs::is_regular_file(entry_path(data, identifier))) ours.push_back(entry_path(data, identifier));
    const fs::path hicolor = data / "icons" / "hicolor";
    if (fs::is_directory(hicolor)) {
        for (const auto& size : fs::directory_iterator(hicolor, ec)) {
            for (const char* ext : {".png", ".svg"}) {
                const fs::path icon = size.path() / "apps" / (identifier + ext);
                if (fs::is_regular_file(icon)) ours.push_back(icon);
            }
        }
        if (ec) return std::unexpected("cannot list " + hicolor.string() + ": " + ec.message());
    }
    std::vector<fs::path> removed;
    for (const auto& file : ours) {
        if (!fs::remove(file, ec) && ec) return std::unexpected("cannot remove " + file.string() + ": " + ec.message());
        removed.push_back(file);
        // Folders that held only our files go too; the data folder stays.
        for (fs::path dir = file.parent_path(); dir != data && dir.string().starts_with(data.string());
             dir = dir.parent_path()) {
            if (!fs::is_empty(dir, ec) || ec || !fs::remove(dir, ec)) break;
        }
        ec.clear();
    }
    return removed;
}

}  // namespace quavrix::shell
