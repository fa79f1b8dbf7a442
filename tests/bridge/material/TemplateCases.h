#pragma once
// The ten material templates as the renderer knows them, written out from the template list
// rather than taken from the bridge's table, so that a wrong table entry shows.
#include <cstdint>

#include "bridge/base/ZelkEnums.h"

struct TemplateCase {
  std::int32_t type;
  const char16_t* path;
  const char* name;
};

inline const TemplateCase kTemplates[] = {
    {MT_CUSTOM, u"/Game/MatLib2/Base/Base/Base_9/m.m", "template_custom"},
    {MT_OPACITY, u"/Game/MatLib2/Base/Base/Base_2/m.m", "template_transparent"},
    {MT_WATER, u"/Game/MatLib2/Base/Base/Base_5/m.m", "template_water"},
    {MT_CAR_PAINT, u"/Game/MatLib2/Base/Base/Base_11/m.m", "template_car_paint"},
    {MT_BUMP, u"/Game/MatLib2/Base/Base/Base_6/m.m", "template_displacement"},
    {MT_CLOTH, u"/Game/MatLib2/Base/Base/Base_12/m.m", "template_cloth"},
    {MT_UV, u"/Game/MatLib2/Base/Base/Base_13/m.m", "template_custom_alpha"},
    {MT_FOLIAGE, u"/Game/MatLib2/Base/Base/Base_15/m.m", "template_foliage"},
    {MT_MP4, u"/Game/MatLib2/Base/Base/Base_17/m.m", "template_video"},
    {MT_LANDSCAPE, u"/Game/MatLib2/Base/Base/Base_18/m.m", "template_grass"},
};
