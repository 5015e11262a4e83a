#include "host/shell/desktop_entry.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>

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
    // The format writes a literal % as %%, but GLib looks for the program
    // under the Exec text before it expands field codes, finds no "%%"
    // folder and drops the entry: no launcher built on GLib would show it.
    if (exe.find('%') != std::string::npos) {
        return std::unexpected("the path \"" + exe +
                               "\" holds a '%', which desktop launchers cannot start a program from; "
                               "move the Quavrix folder to a path without '%' and install again");
    }
    // Inside double quotes only " ` $ and \ need a backslash.
    std::string quoted = "\"";
    for (char c : exe) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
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

}  // namespace quavrix::shell
