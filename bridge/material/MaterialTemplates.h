#pragma once
// The renderer's ten material templates, indexed by ZelkMaterialType: the path written into a
// template material's XML and the name used for its scene-sync form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/base/ZelkEnums.h"

inline constexpr std::size_t kMaterialTemplateCount = 10;

inline constexpr std::u16string_view materialTemplatePaths[kMaterialTemplateCount] = {
    u"/Game/MatLib2/Base/Base/Base_9/m.m",   // MT_CUSTOM
    u"/Game/MatLib2/Base/Base/Base_2/m.m",   // MT_OPACITY
    u"/Game/MatLib2/Base/Base/Base_5/m.m",   // MT_WATER
    u"/Game/MatLib2/Base/Base/Base_11/m.m",  // MT_CAR_PAINT
    u"/Game/MatLib2/Base/Base/Base_6/m.m",   // MT_BUMP
    u"/Game/MatLib2/Base/Base/Base_12/m.m",  // MT_CLOTH
    u"/Game/MatLib2/Base/Base/Base_13/m.m",  // MT_UV
    u"/Game/MatLib2/Base/Base/Base_15/m.m",  // MT_FOLIAGE
    u"/Game/MatLib2/Base/Base/Base_17/m.m",  // MT_MP4
    u"/Game/MatLib2/Base/Base/Base_18/m.m",  // MT_LANDSCAPE
};

inline constexpr std::string_view materialTemplateNames[kMaterialTemplateCount] = {
    "template_custom",        // MT_CUSTOM
    "template_transparent",   // MT_OPACITY
    "template_water",         // MT_WATER
    "template_car_paint",     // MT_CAR_PAINT
    "template_displacement",  // MT_BUMP
    "template_cloth",         // MT_CLOTH
    "template_custom_alpha",  // MT_UV
    "template_foliage",       // MT_FOLIAGE
    "template_video",         // MT_MP4
    "template_grass",         // MT_LANDSCAPE
};

// Whether `value` is a ZelkMaterialType, i.e. an index into the tables above.
constexpr bool isMaterialType(std::int32_t value) {
  return value >= MT_CUSTOM && value <= MT_LANDSCAPE;
}
static_assert(MT_LANDSCAPE + 1 == kMaterialTemplateCount, "one template per material type");
