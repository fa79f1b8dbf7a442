#pragma once
// Names under which materials are stored in the scene model.
#include <string>

// Name of the fallback material of a node that names none.
inline constexpr char16_t kNoMaterialName[] = u"No Material";

// `name` with each '/' replaced by '@': the form every material name takes before it is
// stored or looked up, so "a/b" and "a@b" name one material.
std::u16string materialStoreName(std::u16string name);
