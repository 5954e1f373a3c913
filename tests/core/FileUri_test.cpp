/*
 * Checks FileUri against a table of paths and the URIs they must give: slashes, letters, digits
 * and the marks - . _ ~ stay, and every other byte in the table becomes a percent sign and two
 * upper-case hex digits.
 */
#include "platform/FileUri.h"

#include <gtest/gtest.h>

#include <string>

TEST(FileUri, Table) {
    const struct {
        // A std::string, so that a path holding a NUL byte keeps what follows it.
        std::string path;
        const char* uri;
    } cases[] = {
        {"/", "file:///"},
        {"/home/a/Docs", "file:///home/a/Docs"},
        {"/a/b-c.d_e~f/", "file:///a/b-c.d_e~f/"},
        {"/a b/c  d", "file:///a%20b/c%20%20d"},
        {"/x#y?z", "file:///x%23y%3Fz"},
        // An encoded-looking name stays the name it is.
        {"/100%/%41", "file:///100%25/%2541"},
        {"/odd\xff\xfe name", "file:///odd%FF%FE%20name"},
        {"/caf\xc3\xa9", "file:///caf%C3%A9"},
        {"/q\"'`$;&|<>\\*", "file:///q%22%27%60%24%3B%26%7C%3C%3E%5C%2A"},
        {"/sub!$&'()*+,;=:@", "file:///sub%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A%40"},
        {"/ctl\x01\n\t\x7f", "file:///ctl%01%0A%09%7F"},
        {std::string("/nul\0x", 6), "file:///nul%00x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUri(c.path), c.uri) << c.path;
}
