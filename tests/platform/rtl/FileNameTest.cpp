// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/FileName.h"

#include <gtest/gtest.h>

namespace {

// Fixes the rules for two kinds of path text: splitting a DOS file name with ExtractFilePath and
// ExtractFileName, and asking with IsAtOrBelow whether a slash-separated path lies within a root.
// Each test runs a table of literals through the functions and creates none of the paths it names.
TEST(FileName, NameAndPathSplitAfterTheLastBackslashOrColon)
{
    const struct {
        const char* fileName;
        const char* path;
        const char* name;
    } cases[] = {
        {"c:\\dir\\file.txt", "c:\\dir\\", "file.txt"},
        {"c:\\file", "c:\\", "file"},
        {"c:file", "c:", "file"},
        {"c:", "c:", ""},
        {"c:\\dir\\", "c:\\dir\\", ""},
        {"file.txt", "", "file.txt"},
        {"", "", ""},
        {"c:\\a:b\\c", "c:\\a:b\\", "c"},  // the last of either counts
        {"c:\\a\\b:c", "c:\\a\\b:", "c"},
        {"c:\\dir/file", "c:\\", "dir/file"}, // "/" is no delimiter here
        {"c:\\Grüße\\Übersicht.txt", "c:\\Grüße\\", "Übersicht.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const QString fileName = QString::fromUtf8(c.fileName);
        EXPECT_EQ(ExtractFilePath(fileName), QString::fromUtf8(c.path));
        EXPECT_EQ(ExtractFileName(fileName), QString::fromUtf8(c.name));
        // The delimiter stays with the path, so the two parts join to the input again: "c:" and
        // "file" give "c:file".
        EXPECT_EQ(ExtractFilePath(fileName) + ExtractFileName(fileName), fileName);
    }
}

// "/ab" begins with "/a" yet lies outside it, so comparing the beginning is not enough. The root
// "/" already ends in its separator and must not need a second one.
TEST(FileName, AtOrBelowARootIsDecidedByWholeComponents)
{
    const struct {
        const char* path;
        const char* root;
        bool inside;
    } cases[] = {
        {"/a", "/a", true},
        {"/a/b", "/a", true},
        {"/a/b/c", "/a/b", true},
        {"/ab", "/a", false},
        {"/a", "/a/b", false},
        {"/", "/a", false},
        {"/b/a", "/a", false},
        {"/", "/", true},
        {"/anything/at/all", "/", true},
        {"/media", "/media", true},
        {"/media2/x", "/media", false},
        {"relative", "/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.root);
        EXPECT_EQ(IsAtOrBelow(c.path, c.root), c.inside);
    }
}

} // namespace
