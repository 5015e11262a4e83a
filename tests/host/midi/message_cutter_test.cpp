/*
 * Checks message_length's table for every byte, and the heads message_cutter::next reports from
 * one buffer, each with up to three leading bytes and the message's full length.
 */
#include "host/midi/message_cutter.h"

#include <gtest/gtest.h>

#include <vector>

namespace quavrix::midi {
namespace {

TEST(message_cutter, status_byte_lengths) {
    // {first status, last status, length}
    const std::vector<std::tuple<int, int, std::size_t>> ranges{
        {0x00, 0x7F, 0}, {0x80, 0xBF, 3}, {0xC0, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF0, 0},
        {0xF1, 0xF1, 2}, {0xF2, 0xF2, 3}, {0xF3, 0xF3, 2}, {0xF4, 0xFF, 1},
    };
    int expected_next = 0;
    for (const auto& [first, last, length] : ranges) {
        // Each range must start right after the last one, and the final one must end at 0xFF, so
        // every byte is tested exactly once.
        ASSERT_EQ(first, expected_next) << "ranges must cover every byte once";
        for (int status = first; status <= last; ++status)
            EXPECT_EQ(message_length(static_cast<std::uint8_t>(status)), length) << std::hex << status;
        expected_next = last + 1;
    }
    EXPECT_EQ(expected_next, 0x100);
}

TEST(message_cutter, reports_every_complete_message_with_its_length) {
    // The trailing 0x80 has no data, so it gets no head; the sysex counts all five bytes from F0
    // to F7 but keeps only three.
    const std::vector<std::uint8_t> buffer{0xC0, 0x05, 0xF8, 0xF0, 0x01, 0x02, 0x03, 0xF7, 0x90, 0x3C, 0x64, 0x80};
    message_cutter cutter;
    cutter.begin(buffer);
    std::vector<message_head> heads;
    while (auto head = cutter.next()) heads.push_back(*head);
    const std::vector<message_head> expected{
        {{0xC0, 0x05, 0}, 2}, {{0xF8, 0, 0}, 1}, {{0xF0, 0x01, 0x02}, 5}, {{0x90, 0x3C, 0x64}, 3}};
    EXPECT_EQ(heads, expected);
}

TEST(message_cutter, takes_real_time_bytes_out_where_they_stand) {
    // Real-time bytes are reported where they stand and left out of the length around them: the
    // note still counts 3, and the sysex F0 01 02 F7 counts 4.
    const std::vector<std::uint8_t> buffer{0x90, 0x41, 0xF8, 0x00, 0xF0, 0x01, 0xFE, 0x02, 0xF7};
    message_cutter cutter;
    cutter.begin(buffer);
    std::vector<message_head> heads;
    while (auto head = cutter.next()) heads.push_back(*head);
    const std::vector<message_head> expected{
        {{0xF8, 0, 0}, 1}, {{0x90, 0x41, 0x00}, 3}, {{0xFE, 0, 0}, 1}, {{0xF0, 0x01, 0x02}, 4}};
    EXPECT_EQ(heads, expected);
}

}  // namespace
}  // namespace quavrix::midi
