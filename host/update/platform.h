#pragma once
// The manifest's platform keys for this build, most specific first:
// "<os>-<arch>-app", then "<os>-<arch>". Derived from the compiler's target macros
// so a cross build looks up its own entry.
#include <array>
#include <string_view>

namespace quavrix::update {

#if defined(__linux__)
inline constexpr std::string_view platform_os = "linux";
#elif defined(__APPLE__)
inline constexpr std::string_view platform_os = "darwin";
#elif defined(_WIN32)
inline constexpr std::string_view platform_os = "windows";
#else
#error "no update platform name for this operating system"
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view platform_arch = "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr std::string_view platform_arch = "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view platform_arch = "aarch64";
#elif defined(__arm__) || defined(_M_ARM)
inline constexpr std::string_view platform_arch = "arm";
#else
#error "no update platform name for this architecture"
#endif

namespace detail {
template <std::size_t N>
struct fixed {
    char text[N + 1]{};
};
inline constexpr std::size_t base_len = platform_os.size() + 1 + platform_arch.size();
inline constexpr auto base_key = [] {
    fixed<base_len> f;
    std::size_t i = 0;
    for (char c : platform_os) f.text[i++] = c;
    f.text[i++] = '-';
    for (char c : platform_arch) f.text[i++] = c;
    return f;
}();
inline constexpr auto app_key = [] {
    fixed<base_len + 4> f;
    std::size_t i = 0;
    for (char c : std::string_view(base_key.text, base_len)) f.text[i++] = c;
    for (char c : std::string_view("-app")) f.text[i++] = c;
    return f;
}();
}  // namespace detail

inline constexpr std::array<std::string_view, 2> platform_keys = {
    std::string_view(detail::app_key.text, detail::base_len + 4),
    std::string_view(detail::base_key.text, detail::base_len),
};

}  // namespace quavrix::update
