#pragma once
// A property entity the renderer receives as JSON: the camera, the metadata, the solar
// position, one light or one scene view.
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/entity/ZelkEntity.h"

struct ZelkEntityRecord {
  ZelkEntity entity;
  // Sent as "model_file_path" when not empty; only the camera and metadata records get one.
  std::u16string modelFilePath;

  // The properties as members (see setPropertyMembers), then "model_file_path" (the path up
  // to its first zero unit) when the path is not empty, replacing a property of that name.
  // A record that yields no member stays null.
  nlohmann::json toJson() const;

  // toJson printed compactly, as UTF-16 (see compactJsonText); "null" for an empty record.
  std::u16string toJsonString() const;
};
