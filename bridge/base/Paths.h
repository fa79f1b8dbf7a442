#pragma once
// Path texts: UTF-16, '/' the only separator ('\' is an ordinary file-name character here).
#include <string>
#include <string_view>

// The current user's local application-data folder + "/" + `relative`; "" when there is no
// such folder (never a path below the filesystem root).
std::u16string appDataSubfolder(std::u16string_view relative);

// The text after the last '/'; the whole path when it has none ("/a/" gives "").
std::u16string fileNameOf(const std::u16string& path);

// The path with one trailing '/' removed, then cut before its last '/'; the trimmed path when
// no '/' is left. "/a/b/" and "/a/b.txt" give "/a"; "/" gives ""; "abc" gives "abc".
std::u16string parentFolderOf(const std::u16string& path);
