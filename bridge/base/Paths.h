#pragma once
// Path texts: UTF-16, '/' the only separator ('\' is an ordinary file-name character here).
#include <string>

// The current user's local application-data folder without a trailing separator; "" when it
// cannot be determined (never the filesystem root).
std::u16string localAppDataFolder();

// The text after the last '/'; the whole path when it has none ("/a/" gives "").
std::u16string fileNameOf(const std::u16string& path);

// The path with one trailing '/' removed, then cut before its last '/'; the trimmed path when
// no '/' is left. "/a/b/" and "/a/b.txt" give "/a"; "/" gives ""; "abc" gives "abc".
std::u16string parentFolderOf(const std::u16string& path);
