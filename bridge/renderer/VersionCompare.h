#pragma once
// The dotted-version comparison host scripts call, and the renderer's "2.4" protocol gates.
#include <cstdint>
#include <string>
#include <vector>

// The parts of `version` between its dots, in order: "" gives none, a trailing "." adds no
// empty part, two dots in a row give an empty part between them.
std::vector<std::u16string> splitVersion(const std::u16string& version);

// A decimal int32 at the start of `part`: leading blanks (space, \t, \n, \v, \f, \r) and one
// sign allowed, digits up to the first other character ("4b" is 4).
// Throws std::invalid_argument("invalid stoi argument") when no digit follows, and
// std::out_of_range("stoi argument out of range") when the number does not fit in 32 bits.
std::int32_t parseVersionNumber(const std::u16string& part);

// True when `currentVersion` is equal to or higher than `version`, comparing the first n parts
// as numbers (n the smaller part count; current's part before version's, so its exception
// comes first). Parts beyond n are neither compared nor parsed: "2.4" >= "2.4.1" and "" >= "2.4"
// hold. Throws what parseVersionNumber throws for a compared part.
bool versionEqHigher(const std::u16string& currentVersion, const std::u16string& version);
