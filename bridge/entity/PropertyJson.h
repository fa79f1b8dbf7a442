#pragma once
// The JSON form of typed properties, shared by the entity records and the camera animations,
// and the one way their documents are printed for the renderer.
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/entity/ZelkEntity.h"

// The property's name as a JSON key: UTF-8 of the name up to its first zero unit.
std::string propertyKeyText(const ZelkProperty& property);

// Sets one member of `object` per property of `entity` (a null `object` becomes an object
// with the first member): PT_INT, PT_FLOAT and PT_DOUBLE give a number for one value and an
// array of numbers for several (floats widened to double); PT_TEXT gives the text up to its
// first zero unit as a string (also when no unit is stored). A property without values, or
// with any other tag, gives no member. An existing member of the same key is replaced.
void setPropertyMembers(const ZelkEntity& entity, nlohmann::json& object);

// `document` printed compactly (no blanks or line breaks, keys in ascending byte order,
// non-ASCII text as raw UTF-8, non-finite numbers as null), converted to UTF-16.
std::u16string compactJsonText(const nlohmann::json& document);
